// The desktop page in each of the three engines (chromium, Firefox, WebKit) through one face: the fresh menu, a whole
// game to its end under the page's Content Security Policy, the editing keys on a wrapped line, Shift and
// punctuation, F5 and Backspace kept from the browser, Ctrl+C, and Alt with keypad digits (not in WebKit, whose
// driver sends keypad keys with Alt held as the editing keys printed on them).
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

    // Answers one screen after checking it is shown in full with the cursor behind its prompt.
    async function step(page, screen, text) {
      await engines.expect_screen(page, screens.full_rows(screen), screens.prompt_cursor(screen),
        `screen ${screen[1]}`);
      if (text) await page.type(text);
      await page.press('Enter');
    }

    test('a whole game from the fresh menu to PLAY AGAIN; N ends the run with status 0', async (t) => {
      const page = await fresh_run(t);
      await page.screenshot(`${name}-fresh-menu.png`);
      // The page's Content Security Policy holds in every engine: the game runs under it, and nothing it does
      // while played is refused.
      await page.evaluate(() => {
        window.violations = [];
        document.addEventListener('securitypolicyviolation',
          (event) => window.violations.push(event.violatedDirective));
      });
      const kit = screens.WINNING_KIT;
      await step(page, MENU, '1');
      await step(page, screens.cave(12), '1');
      await step(page, screens.cave(8, [screens.SPEAR]), '4');
      await step(page, screens.cave(5, [screens.SPEAR, screens.KNIFE]), '3');
      await step(page, screens.cave(2, kit), '7');
      await step(page, screens.menu(kit), '2');
      await step(page, screens.HUNT_NOT_CLOSE, '');
      await step(page, screens.menu(kit), '2');
      await step(page, screens.HUNT_WON, 'N');
      await engines.expect_screen(page, screens.full_rows(screens.answered(screens.HUNT_WON, 'N')),
        { x: 0, y: screens.HUNT_WON.length }, 'the last screen');
      assert.equal(await page.evaluate(() => document.body.dataset.ended), '0');
      assert.deepEqual(await page.evaluate(() => window.violations), []);
    });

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

    test('Ctrl+C ends the run at once, the screen as it was', async (t) => {
      const page = await fresh_run(t);
      await page.type('12');
      await expect_line(page, '12', 2, 'the typed answer');
      await page.press('KeyC', ['Control']);
      const ended = () => page.evaluate(() => document.body.dataset.ended);
      for (const deadline = Date.now() + 5000; await ended() !== 'interrupted';) {
        assert.ok(Date.now() < deadline, 'the run did not end');
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      await expect_line(page, '12', 2, 'the screen left as it was');
    });

    // WebKitGTK's driver sends Numpad6 with Alt held as ArrowRight: Alt with keypad digits stays out of WebKit.
    test('Alt with keypad digits composes the character on the release of Alt', { skip: name === 'webkit' },
      async (t) => {
        const page = await fresh_run(t);
        for (const [digits, adds] of [['65', 'A'], ['130', 'é'], ['0', '']]) {
          await page.press('x');
          await page.press_held('Alt', digits.split('').map((digit) => `Numpad${digit}`));
          await expect_line(page, `x${adds}`, 1 + adds.length, `x and Alt + ${digits}`);
          await page.press('Escape');
        }
      });
  });
}
