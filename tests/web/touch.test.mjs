// Touch screens and soft keyboards, in chromium's phone emulation with touch on: a tap raises the keyboard by
// focusing the page's own editable element; the text of input events (an Android keyboard's key code 229 and
// insertText, a composition) becomes keys; soft Enter and Backspace are the physical keys; nothing is typed twice;
// whole games play typed only that way; physical keys give the same events as on a desktop.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as harness from './harness.mjs';
import * as screens from './screens.mjs';
import * as games from './games.mjs';

const shared = harness.site_and_browser();

const ENTER = [0x0D, 0x1C, 13, 0];
const BACKSPACE = [0x08, 0x0E, 8, 0];

// A fresh run on a Pixel 5 whose every key handed to the program is recorded.
async function phone_run(t) {
  const run = await games.fresh_run_on(shared.chromium.browser, shared.server.url, t, games.PIXEL_5);
  await games.record_handed_keys(run.page);
  return { ...run, session: await run.page.createCDPSession() };
}


// A key pressed and released as handed to the program.
const pressed = (key) => [['key', 1, ...key], ['key', 0, ...key]];

// Taps the middle of the console.
async function tap_console(page) {
  const box = await page.evaluate(() => {
    const rect = window.mammoth_hunt.terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
    return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
  });
  await page.touchscreen.tap(box.x, box.y);
}

// An Android keyboard's character: a key down of key code 229 with no code, the text through insertText, no key up.
async function android_text(session, text) {
  for (const character of text) {
    await session.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Unidentified', code: '',
      windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 });
    await session.send('Input.insertText', { text: character });
  }
}

// A soft keyboard's Enter sent as a key down with key Enter and an empty code (and the text it types), no key up.
function soft_enter_key(session) {
  return session.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Enter', code: '',
    windowsVirtualKeyCode: 13, nativeVirtualKeyCode: 13, text: '\r', unmodifiedText: '\r' });
}

// A composition of the text by an input method, then its commit.
async function compose(session, text) {
  for (let length = 1; length <= text.length; ++length) {
    const part = text.slice(0, length);
    await session.send('Input.imeSetComposition', { text: part, selectionStart: length, selectionEnd: length });
  }
  await session.send('Input.insertText', { text });
}

// Fires a beforeinput of the input type at the focused element, as a soft keyboard's edit; whether it was cancelled.
function soft_edit(page, input_type) {
  return page.evaluate((type) => {
    const event = new InputEvent('beforeinput', { inputType: type, bubbles: true, cancelable: true });
    document.activeElement.dispatchEvent(event);
    return event.defaultPrevented;
  }, input_type);
}

// Waits for the menu's prompt row to show the answer typed so far, the cursor behind it.
async function expect_menu_answer(page, answer) {
  const { rows } = await games.console_size(page);
  const view = games.shown(screens.answered(screens.menu(), answer), rows);
  await harness.expect_screen(page, view.rows, { x: screens.PROMPT.length + answer.length, y: view.cursor.y },
    `the menu with ${JSON.stringify(answer)}`);
}

test('a tap focuses the page\'s own editable element from inside the tap\'s handler, set up for a soft keyboard',
  async (t) => {
    const { page } = await phone_run(t);
    await page.evaluate(() => {
      window.focused_in = [];
      const focus = HTMLElement.prototype.focus;
      HTMLElement.prototype.focus = function (...args) {
        window.focused_in.push(`${this.id || this.className} in ${window.event ? window.event.type : 'no event'}`);
        return focus.apply(this, args);
      };
    });
    await tap_console(page);
    const facts = await page.evaluate(() => {
      const element = document.activeElement;
      const style = window.getComputedStyle(element);
      const attributes = {};
      for (const name of ['autocapitalize', 'autocorrect', 'autocomplete', 'spellcheck', 'inputmode', 'enterkeyhint'])
        attributes[name] = element.getAttribute(name);
      const box = element.getBoundingClientRect();
      return { id: element.id, editable: element.tagName === 'TEXTAREA' && !element.readOnly && !element.disabled,
        attributes, font: parseFloat(style.fontSize), focused_in: window.focused_in,
        inside: box.top >= 0 && box.bottom <= window.visualViewport.height && box.left >= 0 &&
          box.right <= window.visualViewport.width };
    });
    assert.equal(facts.id, 'soft-keys');
    assert.equal(facts.editable, true);
    assert.deepEqual(facts.attributes, { autocapitalize: 'off', autocorrect: 'off', autocomplete: 'off',
      spellcheck: 'false', inputmode: 'text', enterkeyhint: 'enter' });
    assert.ok(facts.font >= 16, `font ${facts.font} px`);
    assert.ok(facts.inside, 'the element lies in view');
    const in_the_tap = (entry) => /^soft-keys in (touchend|click)$/.test(entry);
    assert.ok(facts.focused_in.length > 0 && facts.focused_in.every(in_the_tap), JSON.stringify(facts.focused_in));
    await harness.save_screenshot(page, 'phone-tapped-menu.png');
  });

test('a mouse click on a desktop leaves the keyboard with the emulator, as before', async (t) => {
  const { page } = await harness.fresh_run(shared.chromium.browser, shared.server.url, t);
  const box = await page.evaluate(() => {
    const rect = window.mammoth_hunt.terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
    return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
  });
  await page.mouse.click(box.x, box.y);
  assert.equal(await page.evaluate(() => window.mammoth_hunt.terminal.element.contains(document.activeElement)), true);
});

test('the Android pattern: key code 229 without a code and insertText, no key up; Enter without a code',
  async (t) => {
    const { page, session } = await phone_run(t);
    await tap_console(page);
    await android_text(session, '1');
    await expect_menu_answer(page, '1');
    await soft_enter_key(session);
    await games.expect_shown(page, screens.cave(12), 'the cave');
    // The text as a character for the program, which makes its key down and up; Enter once, with the codes of
    // the physical Enter key, pressed and released.
    assert.deepEqual(await games.take_handed(page), [['text', 0x31], ...pressed(ENTER)]);
  });

test('a composition types its text once, when it ends', async (t) => {
  const { page, session } = await phone_run(t);
  await tap_console(page);
  await session.send('Input.imeSetComposition', { text: '1', selectionStart: 1, selectionEnd: 1 });
  await new Promise((resolve) => setTimeout(resolve, 100));
  await games.expect_shown(page, screens.menu(), 'nothing typed during the composition');
  assert.deepEqual(await games.take_handed(page), []);
  await session.send('Input.insertText', { text: '1' });
  await expect_menu_answer(page, '1');
  await compose(session, '23');
  await expect_menu_answer(page, '123');
  assert.deepEqual(await games.take_handed(page), [['text', 0x31], ['text', 0x32], ['text', 0x33]]);
  assert.equal(await page.evaluate(() => document.activeElement.value), '', 'the element is kept empty');
});

test('soft Enter and Backspace: line breaks, paragraphs and backward deletions are the physical keys', async (t) => {
  const { page, session } = await phone_run(t);
  await tap_console(page);
  await android_text(session, '12');
  await expect_menu_answer(page, '12');
  assert.equal(await soft_edit(page, 'deleteContentBackward'), true);
  await expect_menu_answer(page, '1');
  // A Backspace key down without a code: one Backspace, not a second one from the deletion it would cause.
  await session.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Backspace', code: '',
    windowsVirtualKeyCode: 8, nativeVirtualKeyCode: 8 });
  await expect_menu_answer(page, '');
  assert.deepEqual(await games.take_handed(page), [['text', 0x31], ['text', 0x32], ...pressed(BACKSPACE),
    ...pressed(BACKSPACE)]);
  // Enter as insertLineBreak (a text field's), insertParagraph (an editor's) and a line end in insertText.
  for (const [name, enter] of [['insertLineBreak', () => soft_edit(page, 'insertLineBreak')],
    ['insertParagraph', () => soft_edit(page, 'insertParagraph')],
    ['insertText of a line end', () => session.send('Input.insertText', { text: '\n' })]]) {
    await android_text(session, '9');
    await expect_menu_answer(page, '9');
    await enter();
    // 9 picks nothing: the menu again, drawn afresh.
    await games.expect_shown(page, screens.menu(), `the menu after ${name}`);
    assert.deepEqual(await games.take_handed(page), [['text', 0x39], ...pressed(ENTER)], name);
  }
});

test('a character a physical key down gives is typed once, not again from the text it causes', async (t) => {
  const { page, session } = await phone_run(t);
  await tap_console(page);
  // A keyboard's key down with its code and its text, and its key up: one a.
  const a = { key: 'a', code: 'KeyA', windowsVirtualKeyCode: 65, nativeVirtualKeyCode: 65 };
  await session.send('Input.dispatchKeyEvent', { type: 'keyDown', text: 'a', unmodifiedText: 'a', ...a });
  await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...a });
  await expect_menu_answer(page, 'a');
  // A key down that the browser does not let the page cancel, followed by its text: one b.
  await page.evaluate(() => {
    const element = document.activeElement;
    element.dispatchEvent(new KeyboardEvent('keydown', { key: 'b', code: 'KeyB', bubbles: true, cancelable: false }));
    element.dispatchEvent(new InputEvent('beforeinput', { inputType: 'insertText', data: 'b', bubbles: true,
      cancelable: true }));
    element.dispatchEvent(new KeyboardEvent('keyup', { key: 'b', code: 'KeyB', bubbles: true }));
  });
  await expect_menu_answer(page, 'ab');
  // The same text later is text of its own.
  await new Promise((resolve) => setTimeout(resolve, 50));
  await page.evaluate(() => document.activeElement.dispatchEvent(new InputEvent('beforeinput',
    { inputType: 'insertText', data: 'b', bubbles: true, cancelable: true })));
  await expect_menu_answer(page, 'abb');
  const handed = await games.take_handed(page);
  assert.deepEqual(handed.map((entry) => entry[0] === 'text' ? entry[1] : entry[4]).filter((c) => c !== 0),
    [0x61, 0x61, 0x62, 0x62, 0x62]);
});

test('physical keys give the same events with the soft keyboard\'s element focused as on a desktop', async (t) => {
  const typing = async (page) => {
    await page.keyboard.type('aB1!');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('Enter');
    await games.expect_shown(page, screens.menu(), 'the menu again');
    return games.take_handed(page);
  };
  const phone = await phone_run(t);
  await tap_console(phone.page);
  assert.equal(await phone.page.evaluate(() => document.activeElement.id), 'soft-keys');
  const on_phone = await typing(phone.page);
  const desktop = await harness.fresh_run(shared.chromium.browser, shared.server.url, t);
  await games.record_handed_keys(desktop.page);
  const on_desktop = await typing(desktop.page);
  assert.ok(on_desktop.length >= 14, JSON.stringify(on_desktop));
  assert.deepEqual(on_phone, on_desktop);
});

test('a whole game to PLAY AGAIN typed only on a soft keyboard; Y (composed) starts a new game', async (t) => {
  const { page, session } = await phone_run(t);
  await tap_console(page);
  const answer = async (_page, text) => {
    if (/^[a-z]$/i.test(text)) await compose(session, text.toLowerCase());
    else await android_text(session, text);
    await soft_enter_key(session);
  };
  await games.play_whole_game(page, answer, 'Y');
  await games.expect_shown(page, screens.menu(), 'the new game\'s menu');
  await answer(page, '1');
  await games.expect_shown(page, screens.cave(12), 'the new game\'s cave with 12 seashells');
  assert.equal(await games.run_state(page), 'running');
  await harness.save_screenshot(page, 'phone-new-game-cave.png');
});
