// Pastes type their text as keys, as on a terminal: each character a key down and up through the code page 437
// rule, line ends as Enter, the last 511 kept of a longer paste; Ctrl+V and Shift+Insert still reach the program as
// the keys they are, and the browser is left to paste.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as harness from './harness.mjs';
import * as screens from './screens.mjs';
import * as games from './games.mjs';

const shared = harness.site_and_browser();

const fresh_run = async (t) => {
  const run = await harness.fresh_run(shared.chromium.browser, shared.server.url, t);
  await games.record_handed_keys(run.page);
  return run;
};

// Pastes the text where the keyboard is, as the context menu's Paste or a paste shortcut does; whether the page
// took it (cancelled the browser's own paste).
function paste(page, text) {
  return page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
    (document.activeElement || document.body).dispatchEvent(event);
    return event.defaultPrevented;
  }, text);
}

const ENTER = [0x0D, 0x1C, 13, 0];

// The keys a paste of the text hands over: its characters, and Enter pressed and released at each line end.
const keys_of = (text) => [...text.replace(/\r\n?/g, '\n')].flatMap((character) => character === '\n'
  ? [['key', 1, ...ENTER], ['key', 0, ...ENTER]] : [['text', character.codePointAt(0)]]);

test('a paste of "1" and a line end at the menu opens the cave; CR LF and CR are one Enter each', async (t) => {
  const { page } = await fresh_run(t);
  assert.equal(await paste(page, '1\n'), true);
  await harness.expect_screen(page, screens.full_rows(screens.cave(12)), screens.prompt_cursor(screens.cave(12)),
    'the cave');
  assert.deepEqual(await games.take_handed(page), keys_of('1\n'));
  // 9 and CR LF: the cave again; 7 and CR: the menu.
  await paste(page, '9\r\n');
  await paste(page, '7\r');
  await harness.expect_screen(page, screens.full_rows(screens.menu()), screens.prompt_cursor(screens.menu()),
    'the menu');
  assert.deepEqual(await games.take_handed(page), [...keys_of('9\n'), ...keys_of('7\n')]);
  // A character code page 437 lacks types nothing; one it holds types its byte.
  await paste(page, 'a\u20ACb\u00E9');
  await harness.expect_screen(page, screens.full_rows(screens.answered(screens.menu(), 'ab\u00E9')), { x: 5, y: 8 },
    'the menu with ab and e acute');
});

test('a paste of 600 characters with line ends types them in order, the last 511 kept as on a terminal',
  async (t) => {
    const { page } = await fresh_run(t);
    // The first 89: a line that would open the cave, a line of Q, and a Z that would spoil the next line's answer.
    const lost = `1\n${'Q'.repeat(85)}\nZ`;
    // The last 511: 2 for the hunt, then a long line left at the hunt's pause, not ended.
    const pattern = 'The Quick, brown fox: 1 + 2 = 3? (yes!) [#$%&*] \u00E9 ';
    const tail = pattern.repeat(Math.ceil(509 / pattern.length)).slice(0, 509);
    const kept = `2\n${tail}`;
    const text = lost + kept;
    assert.equal(lost.length, 89);
    assert.equal(text.length, 600);
    assert.equal(await paste(page, text), true);
    // Only the kept keys count: the hunt, and the tail typed at its pause.
    const typed = screens.PROMPT + tail;
    const rows = [...screens.HUNT_NOT_CLOSE.slice(0, -1)];
    for (let at = 0; at < typed.length; at += 80) rows.push(typed.slice(at, at + 80));
    await harness.expect_screen(page, screens.full_rows(rows), { x: typed.length % 80, y: rows.length - 1 },
      'the hunt with the tail typed at its pause');
    assert.deepEqual(await games.take_handed(page), keys_of(text));
  });

test('Ctrl+V and Shift+Insert reach the program as keys and are left to the browser to paste', async (t) => {
  const { page } = await fresh_run(t);
  // A listener after the page's own, on the same target and phase, sees whether the page kept each key from the
  // browser.
  await harness.watch_keys_left_to_the_browser(page, true);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyV');
  await page.keyboard.up('Control');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Insert');
  await page.keyboard.up('Shift');
  await page.keyboard.press('KeyA');
  await harness.expect_screen(page, screens.full_rows(screens.answered(screens.menu(), 'a')), { x: 3, y: 8 }, 'a');
  assert.deepEqual(await harness.keys_left_to_the_browser(page), ['KeyV', 'Insert']);
  const downs = (await games.take_handed(page)).filter((entry) => entry[1] === 1).map((entry) => entry.slice(2));
  const LEFT_CTRL = 0x08;
  const SHIFT = 0x10;
  const ENHANCED = 0x100;
  const with_lock = (state) => (entry) => (entry[3] & ~0xE0) === state;  // Num, Caps, Scroll Lock aside
  assert.ok(downs.some((entry) => entry[0] === 0x56 && entry[2] === 22 && with_lock(LEFT_CTRL)(entry)),
    `Ctrl+V reached the program: ${JSON.stringify(downs)}`);
  assert.ok(downs.some((entry) => entry[0] === 0x2D && entry[2] === 0 && with_lock(SHIFT | ENHANCED)(entry)),
    `Shift+Insert reached the program: ${JSON.stringify(downs)}`);
  // The paste the browser then makes is typed.
  await paste(page, 'bc');
  await harness.expect_screen(page, screens.full_rows(screens.answered(screens.menu(), 'abc')), { x: 5, y: 8 },
    'abc');
});

test('after the end of a run a paste is the browser\'s again', async (t) => {
  const { page } = await fresh_run(t);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => document.body.dataset.ended === 'interrupted', { timeout: 5000 });
  assert.equal(await paste(page, '1\n'), false);
});
