// The scenarios that every console plays (tests/scenarios.json) in each of the three engines: whole games, buying,
// the play-again question and its end, keys typed ahead, characters mapped to code page 437 and the editing keys.
// Each engine is launched once and one page of it is loaded afresh for each scenario, typed through the engines' face
// and read back by engines.expect_screen.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as harness from './harness.mjs';
import * as engines from './engines.mjs';
import * as scenarios from './scenarios.mjs';
import * as screens from './screens.mjs';

// True when the step types a character beyond ASCII.
const beyond_ascii = (step) => step.type !== undefined && /[^\x00-\x7f]/.test(step.type);

// Neither Firefox's driver nor WebKit's types a character that no key of its keyboard layout has as the page takes
// it: Firefox's sends only a keypress (no keydown with the character, no text input), WebKitGTK's nothing the page
// sees. Such an engine plays a scenario without the steps of the file that type such characters (each of the file's
// is a line typed and checked, then answered with Enter at its own step), when some step of what is left still types
// text; it skips the scenario when none does, as a scenario whose characters type nothing would pass with them lost.
const BEYOND_ASCII = {
  firefox: "Firefox's WebDriver types a character beyond ASCII as a lone keypress, which types nothing",
  webkit: "WebKitGTK's WebDriver types a character beyond ASCII as no event the page sees",
};

// The scenario as the engine plays it, and why it skips it (or undefined).
function as_played(scenario, name) {
  const skip = scenarios.skip_reason(scenario, 'web');
  if (skip || !(name in BEYOND_ASCII) || !scenario.steps.some(beyond_ascii)) {
    return { scenario, title: scenario.name, skip };
  }
  const left_out = new Set(scenario.steps.filter(beyond_ascii).map((step) => step.from));
  const steps = scenario.steps.filter((step) => !left_out.has(step.from));
  if (!steps.some((step) => step.type !== undefined)) {
    return { scenario, title: scenario.name, skip: BEYOND_ASCII[name] };
  }
  return { scenario: { ...scenario, steps }, title: `${scenario.name}, its steps typing beyond ASCII left out`,
    skip: undefined };
}

for (const name of engines.ENGINES) {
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
        await scenarios.play(page, scenario);
        assert.deepEqual(page.problems.slice(reported), [], 'the page reported errors or messages');
      });
    }
  });
}
