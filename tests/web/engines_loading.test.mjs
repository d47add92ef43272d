// The page's loading in each of the three engines: keys typed while the program is held back reach it in order, a
// 404 and a refused connection are each said with a retry that loads the game, and the page's Content Security Policy
// holds through a whole game and refuses what it should. Each test serves the site on an address of its own, so that
// no service worker of another keeps the program. (loading.test.mjs holds chromium's own: more keys than the page
// keeps, the program started while the terminal emulator's script is held back, and a console resized before the
// program runs.)
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as harness from './harness.mjs';
import * as engines from './engines.mjs';
import * as scenarios from './scenarios.mjs';
import * as screens from './screens.mjs';

// The site on a new address whose program request is held until released, answered with a 404 while missing, or
// refused (the connection dropped without an answer).
async function serve_program(t) {
  const program = { mode: 'serve', held: [], requests: 0 };
  program.release = () => program.held.splice(0).forEach((go) => go());
  const server = await harness.serve_folders([harness.site_folder()], 0, harness.CONTENT_TYPES, {
    intercept: async (name, response) => {
      if (name !== '/mammoth-hunt.wasm') return false;
      program.requests += 1;
      if (program.mode === 'hold') await new Promise((resolve) => program.held.push(resolve));
      if (program.mode === 'refuse') {
        response.socket.destroy();
        return true;
      }
      if (program.mode !== 'missing') return false;
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found\n');
      return true;
    },
  });
  t.after(async () => {
    program.release();
    await server.close();
  });
  return { program, url: server.url };
}

// The page's loading line: whether it shows, its text, and whether its retry shows.
const load_status = (page) => page.evaluate(() => {
  const line = document.getElementById('load-status');
  return { shown: !line.hidden, text: line.querySelector('.load-text').textContent,
    retry: !line.querySelector('button').hidden };
});

for (const name of engines.ENGINES) {
  describe(`the page's loading in ${name}`, () => {
    const shared = { engine: null };
    before(async () => { shared.engine = await engines.launch_engine(name); });
    after(async () => { await shared.engine?.close(); });

    // A page of the engine, closed after the test, whose console (where the engine lets it be read) stays empty but
    // for the browser's own messages that match `browser_own`.
    async function open(t, url, browser_own = /^$/) {
      const page = await shared.engine.open(url);
      t.after(async () => {
        assert.deepEqual(page.problems.filter((problem) => !browser_own.test(problem)), [],
          'the page reported errors or messages');
        await page.close();
      });
      return page;
    }

    test('keys typed while the program is held back reach it in order; the page says it is loading', async (t) => {
      const { program, url } = await serve_program(t);
      program.mode = 'hold';
      const page = await open(t, url);
      assert.deepEqual(await load_status(page), { shown: true, text: 'Loading the game...', retry: false });
      if (name === 'chromium') await page.screenshot('loading.png');
      // Into the cave, then the knife bought there: two answers across two prompts.
      await page.type('1');
      await page.press('Enter');
      await page.type('4');
      await page.press('Enter');
      assert.ok(program.requests > 0, 'the program was requested');
      await new Promise((resolve) => setTimeout(resolve, 300));
      assert.equal((await engines.read_screen(page)).rows.join('').trim(), '', 'nothing shown before the program');
      program.mode = 'serve';
      program.release();
      const cave = screens.cave(9, [screens.KNIFE]);
      await engines.expect_screen(page, screens.full_rows(cave), screens.prompt_cursor(cave),
        'the cave with the knife');
      assert.equal((await load_status(page)).shown, false, 'the loading line is gone');
    });

    for (const [mode, reason] of [['missing', '404 Not Found'], ['refuse', 'offline']]) {
      test(`a program that cannot be loaded (${mode}): the page says why, and its retry, taken with the keyboard, `
        + 'loads the game', async (t) => {
        const { program, url } = await serve_program(t);
        program.mode = mode;
        // The browser itself may report the failed request; nothing else may reach the console.
        const page = await open(t, url, /Failed to load resource/);
        await engines.wait_in_page(page, () => !document.querySelector('#load-status button').hidden, 'the retry');
        assert.deepEqual(await load_status(page),
          { shown: true, text: `The game could not be loaded (${reason}).`, retry: true });
        assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Try again');
        await page.screenshot(name === 'chromium' ? `failed-${mode}.png` : `${name}-failed-${mode}.png`);
        // The retry as the focused button.
        program.mode = 'serve';
        await page.press('Enter');
        const menu = screens.menu();
        await engines.expect_screen(page, screens.full_rows(menu), screens.prompt_cursor(menu), 'the fresh menu');
        assert.equal((await load_status(page)).shown, false, 'the line is gone');
        assert.equal(await page.evaluate(() => window.mammoth_hunt.terminal.element.contains(document.activeElement)),
          true, 'the console has the keyboard again');
        await engines.expect_menu_then_cave(page);
      });
    }

    test('the Content Security Policy: only the page\'s own files, no eval, a whole game without a violation, and '
      + 'a written script, code from text and a script of another origin refused', async (t) => {
      const { url } = await serve_program(t);
      const page = await open(t, url);
      const menu = screens.menu();
      await engines.expect_screen(page, screens.full_rows(menu), screens.prompt_cursor(menu), 'the fresh menu');
      await page.screenshot(`${name}-fresh-menu.png`);
      const policy = await page.evaluate(() =>
        document.querySelector('meta[http-equiv="Content-Security-Policy"]').getAttribute('content'));
      assert.doesNotMatch(policy, /'unsafe-eval'/);
      assert.match(policy, /script-src 'self' 'wasm-unsafe-eval'/);
      await page.evaluate(() => {
        window.violations = [];
        document.addEventListener('securitypolicyviolation',
          (event) => window.violations.push(`${event.violatedDirective} ${event.blockedURI}`));
      });
      // The game runs under the policy, and nothing it does while played is refused.
      await scenarios.play(page, scenarios.winning());
      assert.deepEqual(await page.evaluate(() => window.violations), []);
      assert.deepEqual(page.problems, [], 'the page reported errors or messages during the game');
      // The policy is in force: no script written into the page, no code from text, no script of another origin.
      await page.evaluate(() => {
        const inline = document.createElement('script');
        inline.textContent = 'window.inline_ran = true;';
        document.head.append(inline);
        setTimeout('window.text_ran = true;', 0);
        const script = document.createElement('script');
        script.src = 'http://localhost:9/elsewhere.js';
        script.onerror = () => { window.elsewhere = 'refused'; };
        script.onload = () => { window.elsewhere = 'loaded'; };
        document.head.append(script);
      });
      await engines.wait_in_page(page, () => window.elsewhere !== undefined && window.violations.length >= 3,
        'the refusals');
      const result = await page.evaluate(() => [window.inline_ran === true, window.text_ran === true,
        window.elsewhere, window.violations.length]);
      assert.deepEqual(result, [false, false, 'refused', 3]);
      // The browser reports the refusals on its console, as it should: chromium's DevTools protocol tells one message
      // for each, and nothing else is there.
      if (name === 'chromium') assert.equal(page.problems.length, 3, page.problems.join('\n'));
      page.problems.length = 0;
    });
  });
}
