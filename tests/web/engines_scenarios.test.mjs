// The scenarios that every console plays (tests/scenarios.json) in Firefox and WebKit, as the page plays them in
// chromium (tests/web/scenarios.test.mjs): each engine is launched once and one page of it is loaded afresh for each
// scenario, typed through the engines' face and read back by engines.expect_screen.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as harness from './harness.mjs';
import * as engines from './engines.mjs';
import * as scenarios from './scenarios.mjs';
import * as screens from './screens.mjs';

// True when the step types a character beyond ASCII (in its keys or its answer).
const beyond_ascii = (step) =>
  [...(step.keys || []), step.answer ?? ''].flat().some((item) => /[^\x00-\x7f]/.test(item));

// True when the step types text (not only named keys) or an answer.
const types_text = (step) => step.answer || (step.keys || []).some((item) => !scenarios.is_key(item));

// Neither driver types a character that no key of its keyboard layout has as the page takes it: Firefox's sends only
// a keypress (no keydown with the character, no text input), WebKitGTK's nothing the page sees. The engine plays a
// scenario without its steps that type such characters (each of the file's is a line typed and checked, then
// answered with Enter at its own step), when some step of what is left still types text; it skips the scenario when
// none does, as a scenario whose characters type nothing would pass with them lost.
const BEYOND_ASCII = {
  firefox: "Firefox's WebDriver types a character beyond ASCII as a lone keypress, which types nothing",
  webkit: "WebKitGTK's WebDriver types a character beyond ASCII as no event the page sees",
};

// The scenario as the engine plays it, and why it skips it (or undefined).
function as_played(scenario, name) {
  const skip = scenarios.skip_reason(scenario, 'web');
  if (skip || !scenario.steps.some(beyond_ascii)) return { scenario, title: scenario.name, skip };
  const steps = scenario.steps.filter((step) => !beyond_ascii(step));
  if (!steps.some(types_text)) return { scenario, title: scenario.name, skip: BEYOND_ASCII[name] };
  return { scenario: { ...scenario, steps }, title: `${scenario.name}, its steps typing beyond ASCII left out`,
    skip: undefined };
}

for (const name of engines.ENGINES.filter((engine) => engine !== 'chromium')) {
  describe(`the scenarios in ${name}`, () => {
    const shared = { server: null, engine: null, page: null };
    before(async () => {
      shared.server = await harness.serve_folders([harness.site_folder()]);
      shared.engine = await engines.launch_engine(name);
      shared.page = await shared.engine.open(shared.server.url);
    });
    after(async () => {
      await shared.page?.close();
      await shared.engine?.close();
      await shared.server?.close();
    });

    for (const { scenario, title, skip } of scenarios.SCENARIOS.map((each) => as_played(each, name))) {
      test(title, { skip }, async () => {
        const { page } = shared;
        const reported = page.problems.length;
        // A fresh run: the page loaded again, at the fresh menu's prompt.
        await page.reload();
        const menu = screens.menu();
        await engines.expect_screen(page, screens.full_rows(menu), screens.prompt_cursor(menu), 'the fresh menu');
        const status = await scenarios.play(page, scenario,
          { type: scenarios.engine_type_key, expect_screen: engines.expect_screen });
        // The page's state of the run: 'running', or the status it ended with.
        const state = await page.evaluate(() => document.body.dataset.ended || 'running');
        assert.equal(state, status === undefined ? 'running' : String(status));
        assert.deepEqual(page.problems.slice(reported), [], 'the page reported errors or messages');
      });
    }
  });
}
