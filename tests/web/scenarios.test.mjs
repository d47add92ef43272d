// The scenarios that every console plays (tests/scenarios.json) in a real browser: whole games, buying, the
// play-again question and its end, keys typed ahead, characters mapped to code page 437 and the editing keys.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as harness from './harness.mjs';
import * as scenarios from './scenarios.mjs';

const shared = harness.site_and_browser();

for (const scenario of scenarios.SCENARIOS) {
  const skip = scenarios.skip_reason(scenario, 'web');
  test(scenario.name, { skip }, async (t) => {
    const { page } = await harness.fresh_run(shared.chromium.browser, shared.server.url, t);
    const status = await scenarios.play(page, scenario);
    // The page's state of the run: 'running', or the status it ended with.
    const state = await page.evaluate(() => document.body.dataset.ended || 'running');
    assert.equal(state, status === undefined ? 'running' : String(status));
  });
}
