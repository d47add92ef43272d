// The desktop page in each of the three engines (chromium, Firefox, WebKit) through one face: the fresh menu, the
// editing keys on a wrapped line, Shift and punctuation, F5 and Backspace kept from the browser, Ctrl+C and
// Ctrl+Break, and Alt with keypad digits (not in WebKit, whose driver sends keypad keys with Alt held as the editing
// keys printed on them). The whole games are the scenarios' (scenarios.test.mjs).
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as harness from './harness.mjs';
import * as engines from './engines.mjs';
import * as screens from './screens.mjs';

const MENU = screens.menu();

// The line editor's answer after keys: the menu with the line and the cursor.
const expect_line = (page, line, position, what) => {
  const expected = screens.menu_with_line(line, position);
  return engines.expect_screen(page, expected.rows, expected.cursor, what);
};

for (const name of engines.ENGINES) {
  describe(`the desktop page in ${name}`, () => {
    const shared = { server: null, engine: null };
    before(async () => {
      shared.server = await harness.serve_folders([harness.site_folder()]);
      shared.engine = await engines.launch_engine(name);
    });
    after(async () => {
      await shared.engine?.close();
      await shared.server?.close();
    });

    // A fresh run at the menu's prompt; the test fails if the page's console shows anything (where the engine
    // lets it be read), and the page is closed after it.
    async function fresh_run(t) {
      const page = await shared.engine.open(shared.server.url);
      t.after(async () => {
        assert.deepEqual(page.problems, [], 'the page reported errors or messages');
        await page.close();
      });
      await engines.expect_screen(page, screens.full_rows(MENU), screens.prompt_cursor(MENU), 'the fresh menu');
      return page;
    }

    test('the editing keys on a line wrapped over two rows', async (t) => {
      const page = await fresh_run(t);
      const line = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'.repeat(3).slice(0, 90);
      // (keys, the line afterwards, the edit position afterwards)
      const steps = [
        [['Home'], line, 0],
        [['ArrowDown'], line, 80],
        [['ArrowLeft', 'ArrowLeft', 'ArrowLeft'], line, 77],
        [['Delete'], line.slice(0, 77) + line.slice(78), 77],
        [['Backspace'], line.slice(0, 76) + line.slice(78), 76],
        [['End'], line.slice(0, 76) + line.slice(78), 88],
        [['ArrowUp'], line.slice(0, 76) + line.slice(78), 8],
        [['ArrowRight', 'Tab'], `${line.slice(0, 9)}       ${line.slice(9, 76)}${line.slice(78)}`, 16],
        [['Escape'], '', 0],
        [['F1', 'F12', 'PageUp', 'Insert', '7'], '7', 1],
      ];
      await page.type(line);
      await expect_line(page, line, line.length, 'the long line');
      for (const [keys, text, position] of steps) {
        for (const key of keys) await page.press(key);
        await expect_line(page, text, position, `the line after ${keys.join(' ')}`);
      }
    });

    test('Shift and punctuation type their characters', async (t) => {
      const page = await fresh_run(t);
      const text = 'Mammoth, Hunt! "A" #1 $2 %3 &4 \'5\' (6) *7 +8 -9 ./: ;<=>? @[\\]^_`{|}~';
      await page.type(text);
      await expect_line(page, text, text.length, 'the punctuation');
      await page.press('Escape');
      await page.press('KeyA', ['Shift']);
      await page.press('Digit1', ['Shift']);
      await page.press('Slash', ['Shift']);
      await expect_line(page, 'A!?', 3, 'Shift+A, Shift+1, Shift+/');
    });

    test('F5 and Backspace keep the page while a game runs; no key the console takes reaches the browser',
      async (t) => {
        const page = await fresh_run(t);
        await page.evaluate(() => { window.page_stayed = true; });
        await harness.watch_keys_left_to_the_browser(page, false);
        await page.press('F5');
        await page.press('Backspace');
        await page.press('ArrowLeft', ['Alt']);
        await page.type('2');
        await expect_line(page, '2', 1, 'the line after F5, Backspace, Alt+Left and 2');
        assert.equal(await page.evaluate(() => window.page_stayed), true);
        assert.deepEqual(await harness.keys_left_to_the_browser(page), []);
      });

    // Ctrl+Break is Ctrl with Pause, as a keyboard without a Break key gives it too.
    for (const [key, label] of [['KeyC', 'Ctrl+C'], ['Pause', 'Ctrl+Break']]) {
      test(`${label} ends the run at once, without a message, the screen as it was`, async (t) => {
        const page = await fresh_run(t);
        await page.type('12');
        await expect_line(page, '12', 2, 'the typed answer');
        await page.press(key, ['Control']);
        await engines.wait_in_page(page, () => document.body.dataset.ended !== undefined, 'the end of the run');
        assert.equal(await page.evaluate(() => document.body.dataset.ended), 'interrupted');
        // Keys typed afterwards reach nothing (Enter would take the offer of a new run, which has the focus).
        await page.type('3');
        await new Promise((resolve) => setTimeout(resolve, 100));
        await expect_line(page, '12', 2, 'the screen left as it was');
      });
    }

    // WebKitGTK's driver sends Numpad6 with Alt held as ArrowRight: Alt with keypad digits stays out of WebKit.
    test('Alt with keypad digits composes the character on the release of Alt; alone the keypad types digits',
      { skip: name === 'webkit' && 'WebKitGTK\'s driver sends keypad keys with Alt held as the editing keys on them' },
      async (t) => {
        const page = await fresh_run(t);
        // (digits, what they add to the line): 65 is A, 130 the e acute of code page 437, 255 the blank of its last
        // cell, 0 nothing at all; 321 is 65 modulo 256.
        const cases = [['65', 'A'], ['130', '\u00e9'], ['255', '\u00a0'], ['0', ''], ['321', 'A'], ['097', 'a']];
        let line = '';
        for (const [digits, adds] of cases) {
          await page.press('x');
          await page.press_held('Alt', digits.split('').map((digit) => `Numpad${digit}`));
          line += `x${adds}`;
          await expect_line(page, line, line.length, `the line after x and Alt + ${digits}`);
        }
        // Alt + 8 is the code 8: Backspace takes the q back.
        await page.press('q');
        await page.press_held('Alt', ['Numpad8']);
        await expect_line(page, line, line.length, 'the line after q and Alt + 8');
        if (name !== 'chromium') return;
        // The keypad alone, Num Lock on, as only the DevTools protocol sends it (puppeteer's own keyboard sends the
        // keypad's keys as the editing keys printed on them): its digits.
        const session = await page.puppeteer.createCDPSession();
        for (const digit of [6, 5]) {
          await harness.protocol_key(session, { key: String(digit), code: `Numpad${digit}`, keyCode: 96 + digit,
            location: 3 });
        }
        line += '65';
        await expect_line(page, line, line.length, 'the keypad digits');
      });
  });
}
