// The keyboard in chromium: a line that fills the bottom-right cell, keys typed ahead while a tone sounds, a key held
// down, the code page 437 glyphs of bytes composed with Alt and keypad digits sent through the DevTools protocol as a
// keyboard sends them, the keypad with Num Lock off, and Ctrl with keys. Alt with keypad digits is tested in every
// engine (engines.test.mjs); the editing keys on a wrapped line and the characters of code page 437 are scenarios
// that every console plays (scenarios.test.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as harness from './harness.mjs';
import * as screens from './screens.mjs';

const shared = harness.site_and_browser();

const MENU = screens.menu();
const PROMPT_ROW = MENU.length - 1;

// A fresh run at the menu's prompt in a new page; the test fails if the page's console shows anything at all.
const fresh_run = (t, before) => harness.fresh_run(shared.chromium.browser, shared.server.url, t, before);

// Presses keys by puppeteer's names; a name with "Alt+" in front is pressed with Alt held.
async function press_all(page, keys) {
  for (const key of keys) {
    if (key.startsWith('Alt+')) {
      await page.keyboard.down('Alt');
      await page.keyboard.press(key.slice(4));
      await page.keyboard.up('Alt');
    } else if (key.length === 1) {
      await page.keyboard.type(key);
    } else {
      await page.keyboard.press(key);
    }
  }
}

// Types text in the page itself, as untrusted key events: quick enough for lines of a thousand bytes.
function type_in_page(page, text) {
  return page.evaluate((typed) => {
    for (const ch of typed) {
      const code = /[A-Z]/.test(ch) ? `Key${ch}` : /[0-9]/.test(ch) ? `Digit${ch}` : 'Space';
      for (const type of ['keydown', 'keyup']) {
        window.dispatchEvent(new KeyboardEvent(type, { key: ch, code, bubbles: true, cancelable: true }));
      }
    }
  }, text);
}

test('a line that ends in the bottom-right cell scrolls once, Backspace takes that byte back, Enter goes on',
  async (t) => {
    const { page } = await fresh_run(t);
    // From behind "? " on row 9 to the last cell of row 25.
    const length = screens.COLUMNS * (screens.ROWS - PROMPT_ROW) - screens.PROMPT.length;
    const line = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'.repeat(60).slice(0, length);
    await type_in_page(page, line.slice(0, -1));
    const before = screens.menu_with_line(line.slice(0, -1), length - 1);
    await harness.expect_screen(page, before.rows, { x: screens.COLUMNS - 1, y: screens.ROWS - 1 },
      'the line one byte short of the corner');
    await page.keyboard.type(line.slice(-1));
    // The byte went into the corner; the screen scrolled up one row, the cursor at column 1 of the empty bottom row.
    const full = screens.menu_with_line(line, length).rows;
    const scrolled = [...full.slice(1), ''];
    await harness.expect_screen(page, scrolled, { x: 0, y: screens.ROWS - 1 }, 'the scrolled screen');
    await page.keyboard.press('Backspace');
    const taken = [...scrolled.slice(0, screens.ROWS - 2), scrolled[screens.ROWS - 2].slice(0, -1), ''];
    await harness.expect_screen(page, taken, { x: screens.COLUMNS - 1, y: screens.ROWS - 2 }, 'the corner byte gone');
    // No menu choice: the menu again.
    await page.keyboard.press('Enter');
    await harness.expect_screen(page, screens.full_rows(MENU), screens.prompt_cursor(MENU), 'the menu again');
  });

// Records each tone's end and the time of each key the page received.
function hook_tones_and_keys(page) {
  return page.evaluateOnNewDocument(() => {
    window.tone_ends = [];
    window.key_times = [];
    const createOscillator = AudioContext.prototype.createOscillator;
    AudioContext.prototype.createOscillator = function () {
      const tone = createOscillator.call(this);
      tone.addEventListener('ended', () => window.tone_ends.push(performance.now()));
      return tone;
    };
    window.addEventListener('keydown', () => window.key_times.push(performance.now()), true);
  });
}

test('keys typed ahead while the program is busy go to the following prompts in order', async (t) => {
  const { page } = await fresh_run(t, hook_tones_and_keys);
  await page.keyboard.type('x');
  await harness.expect_screen(page, screens.full_rows(screens.answered(MENU, 'x')), { x: 3, y: PROMPT_ROW }, 'x');
  // Delete at the end of the line sounds the tone, 250 ms in which the program takes no key. Typed meanwhile: the
  // x removed, two answers that show the menu again, one that opens the cave, one that buys the knife there.
  await page.keyboard.press('Delete');
  await press_all(page, ['Backspace', '9', 'Enter', '9', 'Enter', '1', 'Enter', '4', 'Enter']);
  const cave = screens.cave(9, [screens.KNIFE]);
  await harness.expect_screen(page, screens.full_rows(cave), screens.prompt_cursor(cave), 'the cave with the knife');
  const { tone_ends, key_times } = await page.evaluate(() => ({ tone_ends: window.tone_ends,
    key_times: window.key_times }));
  assert.equal(tone_ends.length, 1);
  assert.ok(key_times.at(-1) < tone_ends[0], 'the keys all arrived before the tone had ended');
});

const KEYPAD = [...'0123456789'].map((digit) => ({ key: digit, code: `Numpad${digit}`, keyCode: 96 + Number(digit),
  location: 3 }));

// Alt held, the keypad digits pressed and released with it, then Alt released.
async function alt_keypad(session, digits) {
  await harness.protocol_key(session, harness.ALT_KEY, { modifiers: harness.ALT_MODIFIER, release: false });
  for (const digit of digits) {
    await harness.protocol_key(session, KEYPAD[Number(digit)], { modifiers: harness.ALT_MODIFIER });
  }
  await session.send('Input.dispatchKeyEvent', { type: 'keyUp', modifiers: 0, key: 'Alt', code: 'AltLeft',
    windowsVirtualKeyCode: 18, nativeVirtualKeyCode: 18, location: 1 });
}

test('a key held down repeats as repeated presses', async (t) => {
  const { page } = await fresh_run(t);
  const session = await page.createCDPSession();
  const key = { type: 'keyDown', key: 'x', code: 'KeyX', windowsVirtualKeyCode: 88, text: 'x' };
  await session.send('Input.dispatchKeyEvent', key);
  for (let i = 0; i < 3; ++i) await session.send('Input.dispatchKeyEvent', { ...key, autoRepeat: true });
  await session.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'x', code: 'KeyX', windowsVirtualKeyCode: 88 });
  const expected = screens.menu_with_line('xxxx', 4);
  await harness.expect_screen(page, expected.rows, expected.cursor, 'four x');
});

test('the code page 437 glyphs of composed bytes, on the screen and in a screenshot', async (t) => {
  const { page } = await fresh_run(t);
  const session = await page.createCDPSession();
  // (byte, the glyph code page 437 shows for it)
  const glyphs = [[176, '░'], [177, '▒'], [178, '▓'], [219, '█'], [201, '╔'], [205, '═'], [187, '╗'],
    [224, 'α'], [227, 'π'], [236, '∞'], [251, '√'], [254, '■'], [156, '£'], [130, 'é'], [128, 'Ç'],
    [127, '⌂']];
  for (const [byte] of glyphs) await alt_keypad(session, String(byte));
  const line = glyphs.map(([, glyph]) => glyph).join('');
  const expected = screens.menu_with_line(line, line.length);
  await harness.expect_screen(page, expected.rows, expected.cursor, 'the glyphs');
  await harness.save_screenshot(page, 'glyphs.png');
});

test('with Num Lock off the keypad keys are Home, End, Left, Right and Delete', async (t) => {
  const { page } = await fresh_run(t);
  // Puppeteer's keyboard sends keypad keys as the editing keys printed on them.
  const steps = [
    [['a', 'b', 'c'], 'abc', 3],
    [['Numpad7', 'x'], 'xabc', 1],        // Home
    [['Numpad6', 'y'], 'xaybc', 3],       // Right
    [['Numpad1', 'z'], 'xaybcz', 6],      // End
    [['Numpad4', 'NumpadDecimal'], 'xaybc', 5],  // Left, Delete
    [['Numpad4', 'Numpad4', 'Numpad0'], 'xaybc', 3],  // Insert does nothing
  ];
  for (const [keys, line, position] of steps) {
    await press_all(page, keys);
    const expected = screens.menu_with_line(line, position);
    await harness.expect_screen(page, expected.rows, expected.cursor, `the line after ${keys.join(' ')}`);
  }
});

// Presses the key with Ctrl held.
async function with_ctrl(page, key) {
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
}

test('Ctrl with a key types its control character: only Ctrl+H, I, J, M and [ edit the line', async (t) => {
  const { page } = await fresh_run(t);
  let line = 'ab';
  await page.keyboard.type(line);
  // Ctrl+W, Ctrl+T and Ctrl+N are the browser's; Ctrl+C ends the run. Ctrl+R, Ctrl+S, Ctrl+V and the others would
  // be the browser's too if the console did not take them.
  for (const key of ['KeyA', 'KeyB', 'KeyD', 'KeyE', 'KeyF', 'KeyG', 'KeyK', 'KeyL', 'KeyO', 'KeyP', 'KeyQ', 'KeyR',
    'KeyS', 'KeyU', 'KeyV', 'KeyX', 'KeyY', 'KeyZ', 'Backslash', 'BracketRight', 'Digit2', 'Digit6', 'Minus']) {
    await with_ctrl(page, key);
    await page.keyboard.type('c');
    line += 'c';
    const expected = screens.menu_with_line(line, line.length);
    await harness.expect_screen(page, expected.rows, expected.cursor, `the line after Ctrl+${key} and c`);
  }
  // Ctrl+H is Backspace, Ctrl+Backspace the character 127 (a glyph like any other), Ctrl+I Tab.
  await with_ctrl(page, 'KeyH');
  await with_ctrl(page, 'Backspace');
  await with_ctrl(page, 'KeyI');
  line = `${line.slice(0, -1)}\u2302`;
  line += ' '.repeat(8 - (line.length % 8));
  const expected = screens.menu_with_line(line, line.length);
  await harness.expect_screen(page, expected.rows, expected.cursor, 'the line after Ctrl+H, Ctrl+Backspace, Ctrl+I');
  // Ctrl+[ is Escape: the line is cleared.
  await with_ctrl(page, 'BracketLeft');
  await harness.expect_screen(page, screens.full_rows(MENU), screens.prompt_cursor(MENU), 'the line after Ctrl+[');
  await page.keyboard.type('x');
  // Ctrl+M (13), Ctrl+J (10) and Ctrl+Enter (10) end the line: no menu choice, the menu again.
  for (const key of ['KeyM', 'KeyJ', 'Enter']) {
    await with_ctrl(page, key);
    await harness.expect_screen(page, screens.full_rows(MENU), screens.prompt_cursor(MENU),
      `the menu after Ctrl+${key}`);
    await page.keyboard.type('x');
  }
});
