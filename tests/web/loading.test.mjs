// The page while the program loads and when it cannot: keys typed before the program is ready kept in order, the
// page saying it is loading, a failed load (a 404, a refused connection) said plainly with a retry that works, and
// the page's Content Security Policy holding through a whole game.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as harness from './harness.mjs';
import * as screens from './screens.mjs';

const PROGRAM = '/mammoth-hunt.wasm';

// What the test server does with the program's request: 'serve' it, 'hold' it until released, answer 'missing'
// (404), or 'refuse' it (the connection dropped without an answer).
const program = { mode: 'serve', held: [], requests: 0, release: () => program.held.splice(0).forEach((go) => go()) };
const shared = { server: null, chromium: null };
before(async () => {
  shared.server = await harness.serve_folders([harness.site_folder()], 0, harness.CONTENT_TYPES, {
    intercept: async (path, response) => {
      if (path !== PROGRAM) return false;
      program.requests += 1;
      if (program.mode === 'hold') await new Promise((resolve) => program.held.push(resolve));
      if (program.mode === 'missing') {
        response.writeHead(404, { 'Content-Type': 'text/plain' });
        response.end('not found\n');
        return true;
      }
      if (program.mode === 'refuse') {
        response.socket.destroy();
        return true;
      }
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

test('keys typed while the program is on its way wait and reach it in order; the page says it is loading',
  async (t) => {
    program.mode = 'hold';
    program.requests = 0;
    t.after(() => { program.mode = 'serve'; program.release(); });
    const page = await new_page(t);
    const problems = [];
    page.on('console', (message) => problems.push(`console.${message.type()}: ${message.text()}`));
    page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
    await page.goto(shared.server.url, { waitUntil: 'domcontentloaded' });
    await wait_for_request(1);
    assert.deepEqual(await load_status(page), { shown: true, text: 'Loading the game...', retry: false });
    await harness.save_screenshot(page, 'loading.png');
    // Into the cave, then the knife bought there: two answers across two prompts.
    await page.keyboard.type('1');
    await page.keyboard.press('Enter');
    await page.keyboard.type('4');
    await page.keyboard.press('Enter');
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal((await harness.read_screen(page)).rows.join('').trim(), '', 'nothing shown before the program');
    program.mode = 'serve';
    program.release();
    const cave = screens.cave(9, [screens.KNIFE]);
    await harness.expect_screen(page, screens.full_rows(cave), screens.prompt_cursor(cave), 'the cave with the knife');
    assert.equal((await load_status(page)).shown, false, 'the loading line is gone');
    assert.deepEqual(problems, [], 'the page reported errors or messages');
  });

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

for (const [mode, reason] of [['missing', '404 Not Found'], ['refuse', 'offline']]) {
  test(`a program that cannot be loaded (${mode}): the page says why and its retry loads it`, async (t) => {
    program.mode = mode;
    t.after(() => { program.mode = 'serve'; });
    const page = await new_page(t);
    const problems = [];
    page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
    page.on('console', (message) => {
      // The browser itself reports the failed request; nothing else may reach the console.
      const text = message.text();
      if (!/Failed to load resource/.test(text)) problems.push(`console.${message.type()}: ${text}`);
    });
    await page.goto(shared.server.url, { waitUntil: 'load' });
    await page.waitForFunction(() => !document.querySelector('#load-status button').hidden, { timeout: 10000 });
    assert.deepEqual(await load_status(page),
      { shown: true, text: `The game could not be loaded (${reason}).`, retry: true });
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Try again');
    await harness.save_screenshot(page, `failed-${mode}.png`);
    // The retry, taken with the keyboard as the focused button.
    program.mode = 'serve';
    await page.keyboard.press('Enter');
    const menu = screens.menu();
    await harness.expect_screen(page, screens.full_rows(menu), screens.prompt_cursor(menu), 'the fresh menu');
    assert.equal((await load_status(page)).shown, false, 'the line is gone');
    assert.equal(await page.evaluate(() => window.mammoth_hunt.terminal.element.contains(document.activeElement)),
      true, 'the console has the keyboard again');
    await harness.answer(page, '1');
    await harness.expect_screen(page, screens.full_rows(screens.cave(12)), screens.prompt_cursor(screens.cave(12)),
      'the cave');
    assert.deepEqual(problems, [], 'the page reported errors or messages');
  });
}

test('the Content Security Policy: only the page\'s own files, no eval, and a whole game without a violation',
  async (t) => {
    const run = await harness.fresh_run(shared.chromium.browser, shared.server.url, t, (opened) =>
      opened.evaluateOnNewDocument(() => {
        window.violations = [];
        document.addEventListener('securitypolicyviolation', (event) => {
          window.violations.push(`${event.violatedDirective} ${event.blockedURI}`);
        });
      }));
    const { page } = run;
    const policy = await page.evaluate(() =>
      document.querySelector('meta[http-equiv="Content-Security-Policy"]').getAttribute('content'));
    assert.doesNotMatch(policy, /'unsafe-eval'/);
    assert.match(policy, /script-src 'self' 'wasm-unsafe-eval'/);
    const kit = screens.WINNING_KIT;
    const answers = [[screens.menu(), '1'], [screens.cave(12), '1'], [screens.cave(8, [screens.SPEAR]), '4'],
      [screens.cave(5, [screens.SPEAR, screens.KNIFE]), '3'], [screens.cave(2, kit), '7'], [screens.menu(kit), '2'],
      [screens.HUNT_NOT_CLOSE, ''], [screens.menu(kit), '2'], [screens.HUNT_WON, 'N']];
    for (const [screen, text] of answers) {
      await harness.expect_screen(page, screens.full_rows(screen), screens.prompt_cursor(screen),
        `screen ${screen[1]}`);
      await harness.answer(page, text);
    }
    await page.waitForFunction(() => document.body.dataset.ended === '0', { timeout: 5000 });
    assert.deepEqual(await page.evaluate(() => window.violations), []);
    assert.deepEqual(run.problems, [], 'the page reported errors or messages during the game');
    // The policy is in force: no script written into the page, no code from text, no script of another origin.
    const refused = await page.evaluate(() => new Promise((resolve) => {
      const inline = document.createElement('script');
      inline.textContent = 'window.inline_ran = true;';
      document.head.append(inline);
      setTimeout('window.text_ran = true;', 0);
      const script = document.createElement('script');
      script.src = 'http://localhost:9/elsewhere.js';
      const ran = () => [window.inline_ran === true, window.text_ran === true];
      script.onerror = () => setTimeout(() => resolve([...ran(), 'refused']), 50);
      script.onload = () => resolve([...ran(), 'loaded']);
      document.head.append(script);
    }));
    assert.deepEqual(refused, [false, false, 'refused']);
    const violations = await page.evaluate(() => window.violations);
    assert.equal(violations.length, 3, `each refusal reported: ${violations.join(', ')}`);
    // The browser reports the refusals on the console too, as it should; nothing else is there.
    assert.equal(run.problems.length, 3, run.problems.join('\n'));
    run.problems.length = 0;
  });
