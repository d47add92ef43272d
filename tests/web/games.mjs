// Whole games on a console of any size, answered by any way of typing (physical keys, a soft keyboard, a paste):
// the screens as a console of so many rows shows them (a screen taller than the console scrolled up to its prompt),
// the devices the phone and tablet tests emulate, and a record of the keys the page hands to the program.
import assert from 'node:assert/strict';
import * as harness from './harness.mjs';
import * as scenarios from './scenarios.mjs';
import * as screens from './screens.mjs';

// The console's columns, rows and font size as the page has fitted it.
export function console_size(page) {
  return page.evaluate(() => {
    const terminal = window.mammoth_hunt.terminal;
    return { columns: terminal.cols, rows: terminal.rows, font: terminal.options.fontSize };
  });
}

// The rows a console of `rows` rows shows for a screen drawn from its top row (trailing blanks cut), and the cursor
// behind the prompt: a screen taller than the console has scrolled its first rows off.
export function shown(screen, rows) {
  const visible = screen.length > rows ? screen.slice(screen.length - rows) : [...screen];
  while (visible.length < rows) visible.push('');
  return { rows: visible, cursor: { x: screens.PROMPT.length, y: Math.min(screen.length, rows) - 1 } };
}

// Waits until the console shows the screen in full with the cursor behind its prompt, at the console's size now.
export async function expect_shown(page, screen, what) {
  const { rows } = await console_size(page);
  const view = shown(screen, rows);
  return harness.expect_screen(page, view.rows, view.cursor, what);
}

// A whole game to its end (the scenario of the list that wins and then answers N), each screen checked at the
// console's size before it is answered: the cave's purchases, a failed hunt and its pause, the won hunt, and
// last_answer at PLAY AGAIN: N ends the run, Y starts a new game.
export async function play_whole_game(page, answer, last_answer = 'N') {
  for (const step of scenarios.winning().steps) {
    if (step.screen && !step.echo && !step.last) await expect_shown(page, step.screen, step.what);
    if (step.press && step.answer !== undefined) {
      await answer(page, step.ends === undefined ? step.answer : last_answer);
    }
  }
}

// The page's state of the run: 'running', the status it ended with, or 'interrupted'.
export const run_state = (page) => page.evaluate(() => document.body.dataset.ended || 'running');

// Phones and tablets as chromium emulates them: CSS size, pixel ratio, touch.
export const PIXEL_5 = { width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true };
export const IPHONE_SE = { width: 320, height: 568, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
export const IPAD_MINI = { width: 768, height: 1024, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

// The same device turned a quarter.
export const turned = (device) => ({ ...device, width: device.height, height: device.width,
  isLandscape: !device.isLandscape });

// A fresh run in a new page emulating the device (a puppeteer viewport), the fresh menu shown at the console's
// size; the test fails if the page's console shows anything at all, and the page is closed after it.
export async function fresh_run_on(browser, url, t, device) {
  const run = await harness.open_page(browser, url, (page) => page.setViewport(device));
  t.after(async () => {
    assert.deepEqual(run.problems, [], 'the page reported errors or messages');
    await run.page.close();
  });
  await expect_shown(run.page, screens.menu(), 'the fresh menu');
  return run;
}

// Records every key the page hands to the program (window.handed): ['key', down, virtual key, scan code, character,
// state] or ['text', code point]. The program's two entry points are wrapped where the page finds them (the
// program's glue replaces each with the real function on its first call: the wrapper stays and calls the current).
export function record_handed_keys(page) {
  return page.evaluate(() => {
    window.handed = [];
    for (const [name, kind] of [['_web_console_key', 'key'], ['_web_console_text', 'text']]) {
      let current = Module[name];
      const wrapper = (...args) => {
        window.handed.push([kind, ...args]);
        return current(...args);
      };
      Object.defineProperty(Module, name, { configurable: true, get: () => wrapper,
        set: (value) => { current = value; } });
    }
  });
}

// Takes the keys handed over since the last call.
export const take_handed = (page) => page.evaluate(() => window.handed.splice(0));
