// The console's size from the window: 80 x 25 wherever 80 columns fit at a 12 px font, as many columns (40 at
// least) and rows (10 to 25) as fit at that font on narrower or lower screens, a smaller font only below 40
// columns; the console inside the visual viewport, nothing scrolling sideways, whole games at every size, and a new
// size (a phone turned, a soft keyboard opened) taken at the next screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as harness from './harness.mjs';
import * as screens from './screens.mjs';
import * as games from './games.mjs';

const shared = harness.site_and_browser();

const READABLE_FONT = 12;
const DESKTOP = { deviceScaleFactor: 1, isMobile: false, hasTouch: false };

// The console's box, the visual viewport, the cell size and whether the page can scroll sideways.
function geometry(page) {
  return page.evaluate(() => {
    const terminal = window.mammoth_hunt.terminal;
    const box = terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
    const view = window.visualViewport;
    window.scrollTo(50, 0);
    const scrolled = window.scrollX;
    window.scrollTo(0, 0);
    return {
      columns: terminal.cols, rows: terminal.rows, font: terminal.options.fontSize,
      box: { left: box.left, top: box.top, right: box.right, bottom: box.bottom },
      view: { left: view.offsetLeft, top: view.offsetTop, right: view.offsetLeft + view.width,
        bottom: view.offsetTop + view.height, width: view.width, height: view.height },
      cell: { width: box.width / terminal.cols, height: box.height / terminal.rows },
      page_width: document.documentElement.scrollWidth, window_width: window.innerWidth, scrolled,
    };
  });
}

// The size rules for the console as it stands: inside the visual viewport, readable, 80 x 25 at a larger font or
// else as many cells as fit at the readable font, nothing beyond the window's width.
function check_fit(facts, what) {
  const { box, view, cell } = facts;
  const shown = `${what}: ${JSON.stringify(facts)}`;
  assert.ok(box.left >= view.left && box.right <= view.right && box.top >= view.top && box.bottom <= view.bottom,
    `${shown}: the console lies inside the visual viewport`);
  assert.ok(facts.page_width <= facts.window_width && facts.scrolled === 0, `${shown}: nothing scrolls sideways`);
  assert.ok(facts.columns >= 40 && facts.rows >= 10 && facts.rows <= 25 && facts.columns <= 80, shown);
  if (facts.font < READABLE_FONT) {
    // Only where 40 columns or 10 rows do not fit at the readable font (a cell grows about in proportion to it).
    const scale = READABLE_FONT / facts.font;
    const narrow = facts.columns === 40 && 40 * cell.width * scale > view.width - 16;
    const low = facts.rows === 10 && 10 * cell.height * scale > view.height - 56;
    assert.ok(narrow || low, `${shown}: a smaller font only below 40 columns or 10 rows`);
    return;
  }
  if (facts.font > READABLE_FONT) {
    assert.deepEqual([facts.columns, facts.rows], [80, 25], `${shown}: a larger font only at 80 x 25`);
    return;
  }
  // At the readable font, one more column or row would not fit (up to the page's small margin).
  if (facts.columns < 80) assert.ok((facts.columns + 1) * cell.width > view.width - 16, `${shown}: more columns fit`);
  if (facts.rows < 25) assert.ok((facts.rows + 1) * cell.height > view.height - 56, `${shown}: more rows fit`);
}

const SIZES = [
  ['iPhone SE', games.IPHONE_SE, false],
  ['Pixel 5', games.PIXEL_5, false],
  ['iPad mini', games.IPAD_MINI, true],
  ['laptop 1280 x 800', { width: 1280, height: 800, ...DESKTOP }, true],
  ['desktop 1920 x 1080', { width: 1920, height: 1080, ...DESKTOP }, true],
];

for (const [name, device, desktop_width] of SIZES) {
  for (const [orientation, viewport] of [['portrait', device.width < device.height ? device : games.turned(device)],
    ['landscape', device.width > device.height ? device : games.turned(device)]]) {
    const label = `${name} ${orientation} (${viewport.width} x ${viewport.height})`;
    test(`${label}: the console fits the visual viewport, readable, and a whole game plays to its end`, async (t) => {
      const { page } = await games.fresh_run_on(shared.chromium.browser, shared.server.url, t, viewport);
      const facts = await geometry(page);
      check_fit(facts, label);
      // Every desktop and tablet window, and a phone turned sideways, is wide enough for 80 columns.
      if (desktop_width || viewport.width >= 800) assert.equal(facts.columns, 80, label);
      await harness.save_screenshot(page, `size-${viewport.width}x${viewport.height}.png`);
      await games.play_whole_game(page, harness.answer);
      await page.waitForFunction(() => document.body.dataset.ended === '0', { timeout: 5000 });
      check_fit(await geometry(page), `${label} at the end`);
    });
  }
}

test('a window too narrow for 40 columns at 12 px keeps 40 columns at a smaller font; one too low keeps 10 rows',
  async (t) => {
    for (const [viewport, expected] of [[{ width: 280, height: 600, ...DESKTOP }, { columns: 40 }],
      [{ width: 900, height: 130, ...DESKTOP }, { rows: 10 }]]) {
      const label = `${viewport.width} x ${viewport.height}`;
      const { page } = await games.fresh_run_on(shared.chromium.browser, shared.server.url, t, viewport);
      const facts = await geometry(page);
      check_fit(facts, label);
      for (const [key, value] of Object.entries(expected)) assert.equal(facts[key], value, `${label}: ${key}`);
      assert.ok(facts.font < READABLE_FONT, `${label}: the font shrinks (${facts.font})`);
      await harness.save_screenshot(page, `size-${viewport.width}x${viewport.height}.png`);
      await harness.answer(page, '1');
      await games.expect_shown(page, screens.cave(12), `${label}: the cave, scrolled to its prompt`);
    }
  });

// Types a long answer and checks where the console's program wraps it: at its own width, which is the page's.
async function check_wrap(page, screen, what) {
  const { columns } = await games.console_size(page);
  const answer = 'X'.repeat(60);
  await page.keyboard.type(answer);
  const rows = [...games.shown(screen, (await games.console_size(page)).rows).rows];
  const prompt_row = Math.min(screen.length, rows.length) - 1;
  const first = (screens.PROMPT + answer).slice(0, columns);
  const rest = (screens.PROMPT + answer).slice(columns);
  const expected = [...rows.slice(0, prompt_row), first, ...(rest ? [rest] : []), ...rows.slice(prompt_row + 1)]
    .slice(0, rows.length);
  await harness.expect_screen(page, expected, null, `${what}: the answer wrapped at ${columns} columns`);
  for (let i = 0; i < answer.length; ++i) await page.keyboard.press('Backspace');
}

test('a phone turned in the middle of a game: the screen is drawn again at the new size, and the next one takes it',
  async (t) => {
    const { page } = await games.fresh_run_on(shared.chromium.browser, shared.server.url, t, games.PIXEL_5);
    const portrait = await games.console_size(page);
    assert.ok(portrait.columns < 80 && portrait.columns >= 40, JSON.stringify(portrait));
    await harness.answer(page, '1');
    await games.expect_shown(page, screens.cave(12), 'the cave in portrait');
    await check_wrap(page, screens.cave(12), 'portrait');

    await page.setViewport(games.turned(games.PIXEL_5));
    await page.waitForFunction(() => window.mammoth_hunt.terminal.cols === 80, { timeout: 5000 });
    const landscape = await games.console_size(page);
    assert.ok(landscape.rows >= 17 && landscape.rows <= 25, JSON.stringify(landscape));
    // The screen as it was, the cursor still behind the prompt; the answer now wraps at 80 columns.
    await games.expect_shown(page, screens.cave(12), 'the cave after turning');
    // The answer begun before the turn keeps its width; the next screen takes the new one.
    await harness.answer(page, '9');
    await games.expect_shown(page, screens.cave(12), 'the cave drawn again in landscape');
    await check_wrap(page, screens.cave(12), 'landscape');
    await harness.answer(page, '7');
    await games.expect_shown(page, screens.menu(), 'the menu in landscape');
    await harness.save_screenshot(page, 'turned-landscape-menu.png');

    // Turned back: the next screen takes the narrow size again.
    await page.setViewport(games.PIXEL_5);
    await page.waitForFunction((columns) => window.mammoth_hunt.terminal.cols === columns, { timeout: 5000 },
      portrait.columns);
    await harness.answer(page, '1');
    await games.expect_shown(page, screens.cave(12), 'the cave in portrait again');
    await check_wrap(page, screens.cave(12), 'portrait again');
  });

// A visual viewport the test moves as a soft keyboard would: chromium's headless device emulation opens no keyboard,
// so the page is given a stand-in with the interface of window.visualViewport (size, offsets, scale, resize and
// scroll events), over a layout viewport that stays as it is.
function stand_in_visual_viewport(page) {
  return page.evaluateOnNewDocument(() => {
    const keyboard = { height: 0, pan: 0 };
    const view = new EventTarget();
    Object.defineProperties(view, {
      offsetLeft: { get: () => 0 },
      offsetTop: { get: () => keyboard.pan },
      pageLeft: { get: () => 0 },
      pageTop: { get: () => keyboard.pan },
      scale: { get: () => 1 },
      width: { get: () => window.innerWidth },
      height: { get: () => window.innerHeight - keyboard.height },
    });
    Object.defineProperty(window, 'visualViewport', { configurable: true, get: () => view });
    // The keyboard takes the bottom `height` px; the browser may pan the visual viewport down by `pan` px.
    window.soft_keyboard = (height, pan = 0) => {
      Object.assign(keyboard, { height, pan });
      view.dispatchEvent(new Event('resize'));
      view.dispatchEvent(new Event('scroll'));
    };
  });
}

test('a soft keyboard that opens over the page: the console shrinks into the visible part, the prompt stays in view',
  async (t) => {
    const landscape = games.turned(games.PIXEL_5);
    const run = await harness.open_page(shared.chromium.browser, shared.server.url, async (page) => {
      await page.setViewport(landscape);
      await stand_in_visual_viewport(page);
    });
    const { page } = run;
    t.after(async () => {
      assert.deepEqual(run.problems, [], 'the page reported errors or messages');
      await page.close();
    });
    await games.expect_shown(page, screens.menu(), 'the fresh menu');
    check_fit(await geometry(page), 'before the keyboard opens');
    const open = await games.console_size(page);
    // Keyboard open (200 px of the 393), the browser having panned the visible part 120 px down.
    await page.evaluate(() => window.soft_keyboard(200, 120));
    await page.waitForFunction((rows) => window.mammoth_hunt.terminal.rows < rows, { timeout: 5000 }, open.rows);
    const facts = await geometry(page);
    check_fit(facts, 'with the keyboard open');
    assert.equal(facts.columns, 80);
    // The prompt's row is inside the visible part.
    const cursor_row = await page.evaluate(() => {
      const terminal = window.mammoth_hunt.terminal;
      const row = terminal.element.querySelectorAll('.xterm-rows > div')[terminal.buffer.active.cursorY];
      const box = row.getBoundingClientRect();
      return { top: box.top, bottom: box.bottom };
    });
    assert.ok(cursor_row.top >= facts.view.top && cursor_row.bottom <= facts.view.bottom,
      `the prompt's row ${JSON.stringify(cursor_row)} in ${JSON.stringify(facts.view)}`);
    await harness.save_screenshot(page, 'keyboard-open-menu.png');
    // The cave is taller than the console now: it scrolls up to its prompt, which stays in view.
    await harness.answer(page, '1');
    await games.expect_shown(page, screens.cave(12), 'the cave with the keyboard open');
    // Keyboard closed: the whole height again at the next screen.
    await page.evaluate(() => window.soft_keyboard(0, 0));
    await page.waitForFunction((rows) => window.mammoth_hunt.terminal.rows === rows, { timeout: 5000 }, open.rows);
    await harness.answer(page, '7');
    await games.expect_shown(page, screens.menu(), 'the menu with the keyboard closed');
    check_fit(await geometry(page), 'with the keyboard closed');
  });
