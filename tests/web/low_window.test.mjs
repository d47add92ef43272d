// A low window and a narrow one: during a run the hidden new-run offer takes no room, so the console has all of it
// (at 568 x 130, an iPhone SE sideways with its keyboard open, the font one larger would not fit); at the run's end
// the console shrinks to make room for the offer's line, which then lies in the window below the console.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as harness from './harness.mjs';
import * as games from './games.mjs';

const shared = harness.site_and_browser();

// The page's margin around the console (fit.js), and the height of the offer's line with its margin (page.css).
const MARGIN = 8;
const OFFER_LINE = 40;

// The console's box and size, the offer's box (null while hidden) and the window's height.
function layout(page) {
  return page.evaluate(() => {
    const terminal = window.mammoth_hunt.terminal;
    const box = terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
    const offer = document.getElementById('ended');
    const offer_box = offer.hidden ? null : offer.getBoundingClientRect();
    return { columns: terminal.cols, rows: terminal.rows, font: terminal.options.fontSize,
      top: box.top, bottom: box.bottom, height: box.height, right: box.right,
      cursor_row: terminal.buffer.active.cursorY,
      offer: offer_box && { top: offer_box.top, bottom: offer_box.bottom, visible: offer_box.height > 0 },
      window: { width: window.innerWidth, height: window.innerHeight } };
  });
}

const SIZES = [
  ['iPhone SE sideways, its keyboard open', { ...games.IPHONE_SE, width: 568, height: 130, isLandscape: true }],
  ['iPhone SE', games.IPHONE_SE],
];

for (const [name, viewport] of SIZES) {
  test(`${name} (${viewport.width} x ${viewport.height}): the console takes all the room during a run, and makes ` +
    'room for the new-run offer at its end', async (t) => {
    const { page } = await games.fresh_run_on(shared.chromium.browser, shared.server.url, t, viewport);
    const playing = await layout(page);
    const shown = JSON.stringify(playing);
    assert.equal(playing.offer, null, shown);
    assert.ok(playing.top >= 0 && playing.bottom <= playing.window.height && playing.right <= playing.window.width,
      shown);
    // All the room: of the window's height less the margin, less than half the offer's line (2.5em of 16 px) is
    // left beside the console, unless the console is as tall as it gets.
    const left = playing.window.height - MARGIN - playing.height;
    if (playing.rows < 25) assert.ok(left < OFFER_LINE / 2, `${shown}: ${left} px left`);
    await harness.save_screenshot(page, `low-${viewport.width}x${viewport.height}-playing.png`);

    await games.play_whole_game(page, harness.answer);
    await page.waitForFunction(() => document.body.dataset.ended === '0', { timeout: 5000 });
    const ended = await layout(page);
    const after = JSON.stringify(ended);
    assert.ok(ended.offer && ended.offer.visible, after);
    assert.ok(ended.top >= 0 && ended.bottom <= ended.offer.top + 0.5, `${after}: the offer lies below the console`);
    assert.ok(ended.offer.bottom <= ended.window.height + 0.5, `${after}: the offer lies in the window`);
    assert.ok(ended.cursor_row < ended.rows, after);
    if (playing.bottom + OFFER_LINE > playing.window.height) {
      // The low window: the console gave up room for the offer.
      assert.ok(ended.font < playing.font || ended.rows < playing.rows, `${after}: the console did not shrink`);
    } else {
      assert.deepEqual([ended.columns, ended.rows, ended.font], [playing.columns, playing.rows, playing.font], after);
    }
    // The offer's button has the keyboard, and the game's last line is on the console.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'new-run');
    const screen = await harness.read_screen(page);
    assert.ok(screen.rows.some((row) => row.includes('PLAY AGAIN')), harness.show_screen(screen));
    await harness.save_screenshot(page, `low-${viewport.width}x${viewport.height}-ended.png`);
  });
}
