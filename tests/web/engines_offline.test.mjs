// The offline visit in Firefox and WebKit: one visit from a folder of a host, the host then gone, and a reload that
// plays a game from the service worker's cache. (Chromium's own test also turns the network off for the page and the
// worker through the DevTools protocol; here the host itself stops answering.)
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as harness from './harness.mjs';
import * as engines from './engines.mjs';
import * as screens from './screens.mjs';

for (const name of engines.ENGINES.filter((engine) => engine !== 'chromium')) {
  describe(`the offline visit in ${name}`, () => {
    const shared = { engine: null };
    before(async () => { shared.engine = await engines.launch_engine(name); });
    after(async () => { await shared.engine?.close(); });

    test('one visit from a folder of a host, then the host gone: the page loads and plays', async (t) => {
      const server = await harness.serve_folders([harness.site_folder()], 0, harness.CONTENT_TYPES,
        { prefix: '/games/mammoth-hunt/' });
      t.after(() => server.close());
      const page = await shared.engine.open(server.url);
      t.after(() => page.close());
      // The worker active and its cache filled.
      for (const deadline = Date.now() + 10000; ;) {
        const ready = await page.evaluate(() => navigator.serviceWorker.getRegistration().then(async (registration) =>
          registration !== undefined && registration.active !== null && (await caches.keys()).length === 1));
        if (ready) break;
        assert.ok(Date.now() < deadline, 'no active worker with its cache');
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      await server.close();
      await page.reload();
      assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
      await engines.expect_menu_then_cave(page);
      const menu = screens.menu();
      await page.type('7');
      await page.press('Enter');
      await page.type('3');
      await page.press('Enter');
      await engines.expect_screen(page, screens.full_rows(menu), screens.prompt_cursor(menu), 'the menu again');
    });
  });
}
