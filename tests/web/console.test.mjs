// The browser console in chromium: the fresh menu exactly as the emulator's buffer holds it, a host that serves the
// program as plain bytes, the font's fit, the page after a game's end, and the tone. Ctrl+C, Ctrl+Break and the keys
// the browser would act on are tested in every engine (engines.test.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as engines from './engines.mjs';
import * as harness from './harness.mjs';
import * as scenarios from './scenarios.mjs';
import * as screens from './screens.mjs';

const shared = harness.site_and_browser();

// A fresh run at the menu's prompt in a new page; the test fails if the page's console shows anything at all.
const fresh_run = (t, before) => harness.fresh_run(shared.chromium.browser, shared.server.url, t, before);

// Answers one screen after checking it is shown in full with the cursor behind its prompt.
async function step(page, screen, text) {
  await harness.expect_screen(page, screens.full_rows(screen), screens.prompt_cursor(screen), `screen ${screen[1]}`);
  await harness.answer(page, text);
}

// The page's state of the run: 'running', the status it ended with, or 'interrupted'.
const run_state = (page) => page.evaluate(() => document.body.dataset.ended || 'running');

test('the fresh menu: every cell, the cursor behind the prompt, the emulator 80 x 25 and focused', async (t) => {
  const { page } = await fresh_run(t);
  const facts = await page.evaluate(() => {
    const terminal = window.mammoth_hunt.terminal;
    return { columns: terminal.cols, rows: terminal.rows, blink: terminal.options.cursorBlink,
      focused: terminal.element.contains(document.activeElement),
      scroll: terminal.buffer.active.viewportY, lines: terminal.buffer.active.length };
  });
  assert.deepEqual(facts, { columns: 80, rows: 25, blink: true, focused: true, scroll: 0, lines: 25 });
  // The emulator draws one cursor, blinking and underlined as a console's, on the prompt's row.
  // The emulator renders on its next animation frame, so the drawn cursor may trail the buffer for a moment.
  const expected = [{ classes: 'xterm-cursor xterm-cursor-blink xterm-cursor-underline', row: 8 }];
  const drawn_cursors = () => page.evaluate(() => [...document.querySelectorAll('.xterm-rows .xterm-cursor')].map((cell) => {
    const row = cell.closest('.xterm-rows > div');
    return { classes: [...cell.classList].sort().join(' '), row: [...row.parentElement.children].indexOf(row) };
  }));
  let cursors = await drawn_cursors();
  for (const deadline = Date.now() + 5000; JSON.stringify(cursors) !== JSON.stringify(expected) && Date.now() < deadline;) {
    await new Promise((resolve) => setTimeout(resolve, 20));
    cursors = await drawn_cursors();
  }
  assert.deepEqual(cursors, expected);
  await harness.save_screenshot(page, 'fresh-menu.png');
});

test('a host that serves the program as plain bytes, not as WebAssembly, serves a page that works the same',
  async (t) => {
    const plain = await harness.serve_folders([harness.site_folder()], 0,
      { ...harness.CONTENT_TYPES, '.wasm': 'application/octet-stream' });
    t.after(() => plain.close());
    const run = await harness.open_page(shared.chromium.browser, plain.url);
    t.after(() => run.page.close());
    await harness.expect_screen(run.page, screens.full_rows(screens.menu()), screens.prompt_cursor(screens.menu()),
      'the fresh menu');
    await step(run.page, screens.menu(), '1');
    await harness.expect_screen(run.page, screens.full_rows(screens.cave(12)), screens.prompt_cursor(screens.cave(12)),
      'the cave');
    assert.deepEqual(run.problems, [], 'the page reported errors or messages');
  });

test('the console font is scaled so that all 80 x 25 cells fill the window', async (t) => {
  const { page } = await fresh_run(t);
  for (const [width, height] of [[1024, 640], [640, 480], [1600, 1000], [1400, 500]]) {
    await page.setViewport({ width, height });
    await new Promise((resolve) => setTimeout(resolve, 100));
    const box = await page.evaluate(() => {
      const rect = window.mammoth_hunt.terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
      return { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom };
    });
    const what = `${width} x ${height}: the console at ${JSON.stringify(box)}`;
    assert.ok(box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height, `${what} fits`);
    // Up to the steps of whole font sizes and the line below for the new-run offer, it fills the bounding side.
    const fill = Math.max((box.right - box.left) / width, (box.bottom - box.top) / height);
    assert.ok(fill > 0.85, `${what} fills ${fill} of the window`);
  }
  await harness.expect_screen(page, screens.full_rows(screens.menu()), screens.prompt_cursor(screens.menu()),
    'the menu after the resizes');
});

// The whole games themselves are scenarios that every console plays (scenarios.test.mjs); what follows the end is
// the page's own.
test('after a whole game ended by N, the page offers a new run and leaves the keys to the browser', async (t) => {
  const { page, problems } = await fresh_run(t);
  await scenarios.play(engines.face(page, problems, true), scenarios.winning());
  assert.equal(await run_state(page), '0');
  assert.equal(await page.evaluate(() => document.getElementById('ended').hidden), false);
  // Keys belong to the page again: the console takes none.
  const taken = await page.evaluate(() => {
    const event = new KeyboardEvent('keydown', { key: 'a', code: 'KeyA', cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  });
  assert.equal(taken, false);
  // The offer starts a new run from the fresh menu.
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#new-run')]);
  await harness.expect_screen(page, screens.full_rows(screens.menu()), screens.prompt_cursor(screens.menu()),
    'the fresh menu of the new run');
  assert.equal(await run_state(page), 'running');
});

// Records every tone the page starts (its frequency, when it started and ended) and every write to the emulator.
function hook_audio_and_writes(page) {
  return page.evaluateOnNewDocument(() => {
    window.tones = [];
    window.writes = [];
    const createOscillator = AudioContext.prototype.createOscillator;
    AudioContext.prototype.createOscillator = function () {
      const tone = createOscillator.call(this);
      const record = { frequency: 0, started_ms: 0, ended_ms: 0, planned_seconds: 0 };
      window.tones.push(record);
      const start = tone.start.bind(tone);
      const stop = tone.stop.bind(tone);
      let started_at = 0;
      tone.start = (when) => {
        record.frequency = tone.frequency.value;
        record.started_ms = performance.now();
        started_at = this.currentTime;
        start(when);
      };
      tone.stop = (when) => {
        record.planned_seconds = when - started_at;
        stop(when);
      };
      tone.addEventListener('ended', () => { record.ended_ms = performance.now(); });
      return tone;
    };
    window.addEventListener('DOMContentLoaded', () => {
      const terminal = window.mammoth_hunt.terminal;
      const write = terminal.write.bind(terminal);
      terminal.write = (data, callback) => {
        window.writes.push({ at_ms: performance.now(), text: new TextDecoder().decode(data) });
        write(data, callback);
      };
    });
  });
}

test('the tone: 1000 Hz for 250 ms, and keys typed meanwhile wait until it has ended', async (t) => {
  const { page } = await fresh_run(t, hook_audio_and_writes);
  await page.keyboard.type('x');
  await harness.expect_screen(page, screens.full_rows(screens.answered(screens.menu(), 'x')), { x: 3, y: 8 }, 'x');
  // Delete at the end of the line sounds the tone; y is typed while it sounds.
  await page.keyboard.press('Delete');
  await page.keyboard.type('y');
  await harness.expect_screen(page, screens.full_rows(screens.answered(screens.menu(), 'xy')), { x: 4, y: 8 }, 'xy');
  const { tones, writes } = await page.evaluate(() => ({ tones: window.tones, writes: window.writes }));
  assert.equal(tones.length, 1, 'one tone');
  const [tone] = tones;
  assert.equal(tone.frequency, 1000);
  assert.ok(Math.abs(tone.planned_seconds - 0.25) < 0.005, `planned for ${tone.planned_seconds} s`);
  assert.ok(tone.ended_ms - tone.started_ms >= 240, `the tone lasted ${tone.ended_ms - tone.started_ms} ms`);
  const echo = writes.find((write) => write.text.includes('y'));
  assert.ok(echo, 'the y was written');
  assert.ok(echo.at_ms >= tone.ended_ms, 'the y was written before the tone had ended');
});
