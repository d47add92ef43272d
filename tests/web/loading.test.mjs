// The page while the program loads, in chromium: more keys typed before the program is ready than the page keeps,
// the program started before the terminal emulator's script has arrived, and a console resized before the program
// runs.
// Keys typed while the program is on its way, a failed load and the page's Content Security Policy are tested in
// every engine (engines_loading.test.mjs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as harness from './harness.mjs';
import * as screens from './screens.mjs';

const PROGRAM = '/mammoth-hunt.wasm';
const EMULATOR = '/xterm.js';

// What the test server does with a request for the program or the terminal emulator: 'serve' it, or 'hold' it until
// released.
const holder = () => {
  const file = { mode: 'serve', held: [], requests: 0 };
  file.release = () => file.held.splice(0).forEach((go) => go());
  return file;
};
const program = holder();
const emulator = holder();
const shared = { server: null, chromium: null };
before(async () => {
  shared.server = await harness.serve_folders([harness.site_folder()], 0, harness.CONTENT_TYPES, {
    intercept: async (path) => {
      const file = { [PROGRAM]: program, [EMULATOR]: emulator }[path];
      if (file === undefined) return false;
      file.requests += 1;
      if (file.mode === 'hold') await new Promise((resolve) => file.held.push(resolve));
      return false;
    },
  });
  shared.chromium = await harness.launch_browser();
});
after(async () => {
  await shared.chromium?.close();
  await shared.server?.close();
});

// A new page in a browser context of its own: no service worker of another test serves it the program.
async function new_page(t) {
  const context = await shared.chromium.browser.createBrowserContext();
  t.after(() => context.close());
  return context.newPage();
}

// The page's loading line: whether it shows, its text, and whether its retry shows.
const load_status = (page) => page.evaluate(() => {
  const line = document.getElementById('load-status');
  return { shown: !line.hidden, text: line.querySelector('.load-text').textContent,
    retry: !line.querySelector('button').hidden };
});

// Waits until the program's request has reached the test server.
async function wait_for_request(count) {
  for (const deadline = Date.now() + 10000; program.requests < count;) {
    if (Date.now() > deadline) throw new Error('the program was never requested');
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

test('more keys than the page keeps before the program is ready: the newest are kept', async (t) => {
  program.mode = 'hold';
  program.requests = 0;
  t.after(() => { program.mode = 'serve'; program.release(); });
  const page = await new_page(t);
  await page.goto(shared.server.url, { waitUntil: 'domcontentloaded' });
  await wait_for_request(1);
  // 598 keys pressed and released: 86 "3", 511 "x", Backspace. The page keeps the last 1024 records, the last 512
  // keys, so no "3" is left; the program's own type-ahead of 511 keys may then lose the oldest "x".
  await page.evaluate(() => {
    const press = (key, code) => {
      for (const type of ['keydown', 'keyup']) {
        window.dispatchEvent(new KeyboardEvent(type, { key, code, bubbles: true, cancelable: true }));
      }
    };
    for (let i = 0; i < 86; ++i) press('3', 'Digit3');
    for (let i = 0; i < 511; ++i) press('x', 'KeyX');
    press('Backspace', 'Backspace');
  });
  program.mode = 'serve';
  program.release();
  const prompt_row = screens.menu().length - 1;
  const screen = await harness.wait_for_screen(page, (shown) => shown.cursor.y > prompt_row + 5, 'the typed line');
  await new Promise((resolve) => setTimeout(resolve, 200));
  const line = harness.trimmed_rows(await harness.read_screen(page)).slice(prompt_row).join('');
  assert.match(line, /^\? x+$/, harness.show_screen(screen));
  const kept = line.length - 2;
  assert.ok(kept === 509 || kept === 510, `${kept} x kept`);
  await page.keyboard.press('Escape');
  await harness.answer(page, '1');
  await harness.expect_screen(page, screens.full_rows(screens.cave(12)), screens.prompt_cursor(screens.cave(12)),
    'the cave');
});

test('the program starts while the terminal emulator is on its way; its first screen shows once the console opens',
  async (t) => {
    emulator.mode = 'hold';
    t.after(() => { emulator.mode = 'serve'; emulator.release(); });
    const page = await new_page(t);
    const loaded = page.goto(shared.server.url, { waitUntil: 'load' });
    // The program has drawn its first screen and waits for a key, with no console to show it yet.
    await page.waitForFunction(() => typeof Module !== 'undefined' && typeof Module.mh_wake === 'function',
      { polling: 10, timeout: 10000 });
    assert.deepEqual(await page.evaluate(() => [typeof window.mammoth_hunt, document.querySelector('.xterm') === null]),
      ['undefined', true], 'no console before the emulator has arrived');
    assert.deepEqual(await load_status(page), { shown: true, text: 'Loading the game...', retry: false });
    emulator.mode = 'serve';
    emulator.release();
    await loaded;
    const menu = screens.menu();
    await harness.expect_screen(page, screens.full_rows(menu), screens.prompt_cursor(menu), 'the fresh menu');
    assert.equal((await load_status(page)).shown, false, 'the loading line is gone');
    await harness.answer(page, '1');
    await harness.expect_screen(page, screens.full_rows(screens.cave(12)), screens.prompt_cursor(screens.cave(12)),
      'the cave');
  });

test('a console resized before the program runs: its first screen is a new screen, announced to a screen reader',
  async (t) => {
    program.mode = 'hold';
    program.requests = 0;
    t.after(() => { program.mode = 'serve'; program.release(); });
    const page = await new_page(t);
    await page.goto(shared.server.url, { waitUntil: 'load' });
    await wait_for_request(1);
    const columns = () => page.evaluate(() => window.mammoth_hunt.terminal.cols);
    const opened = await columns();
    // A narrower window: the fit gives the console fewer columns while the program is still held back.
    await page.setViewport({ width: 500, height: 600 });
    await page.waitForFunction((before) => window.mammoth_hunt.terminal.cols < before, { polling: 10 }, opened);
    program.mode = 'serve';
    program.release();
    const menu = screens.menu();
    await harness.wait_for_text(page, menu[0].trim(), 10000);
    // The log (the live region) gets the menu's lines as one message once the page has settled.
    const spoken = menu.map((row) => row.trim()).filter((row) => row !== '').join('\n');
    await page.waitForFunction((text) => document.getElementById('spoken').textContent === text,
      { polling: 50, timeout: 10000 }, spoken);
  });
