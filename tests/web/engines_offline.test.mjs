// The offline visit in each of the three engines: one visit from a folder of a host that knows no WebAssembly type,
// the host then gone, and a reload that plays a whole game from the service worker's cache, the worker serving the
// program as WebAssembly all the same. Chromium also turns the network off for the page and for the worker through
// the DevTools protocol, which only it has.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as harness from './harness.mjs';
import * as engines from './engines.mjs';
import * as scenarios from './scenarios.mjs';

const FOLDER = '/games/mammoth-hunt/';

// Turns the network off for the target (a page or a service worker) through its own DevTools session.
async function go_offline(target) {
  const session = await target.createCDPSession();
  await session.send('Network.enable');
  await session.send('Network.emulateNetworkConditions',
    { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
}

for (const name of engines.ENGINES) {
  describe(`the offline visit in ${name}`, () => {
    const shared = { engine: null };
    before(async () => { shared.engine = await engines.launch_engine(name); });
    after(async () => { await shared.engine?.close(); });

    test('one visit from a folder of a host, then the network off and the host gone: the page loads and plays a '
      + 'whole game', async (t) => {
      // A host that knows no WebAssembly type: the worker serves the .wasm as application/wasm all the same.
      const server = await harness.serve_folders([harness.site_folder()], 0,
        { ...harness.CONTENT_TYPES, '.wasm': 'application/octet-stream' }, { prefix: FOLDER });
      t.after(() => server.close());
      const page = await shared.engine.open(server.url);
      t.after(() => page.close());
      // The worker active and its one cache filled, named for the folder and the build.
      await harness.wait_for_worker(page);
      const names = await page.evaluate(() => caches.keys());
      assert.equal(names.length, 1);
      assert.match(names[0], new RegExp(`^mammoth-hunt ${FOLDER} [0-9a-f]{16}$`));
      const scope = await page.evaluate(async () => (await navigator.serviceWorker.ready).scope);
      assert.equal(scope, server.url);

      if (name === 'chromium') {
        // The network off for the page and for the worker's own target.
        const worker = await page.puppeteer.browserContext().waitForTarget((target) =>
          target.type() === 'service_worker' && target.url().startsWith(server.url));
        assert.equal(worker.url(), `${server.url}sw.js`);
        await go_offline(worker);
        await go_offline(page.puppeteer.target());
      }
      await server.close();
      await page.reload();
      assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true, 'the worker serves');
      await scenarios.play(page, scenarios.winning());
      const wasm_type = await page.evaluate(async () => (await fetch('mammoth-hunt.wasm')).headers.get('Content-Type'));
      assert.equal(wasm_type, 'application/wasm');
      // Offline, the browser's own check for a new worker may fail on the console; nothing of the page's is there.
      assert.deepEqual(page.problems.filter((problem) => !/sw\.js|ServiceWorker script/i.test(problem)), []);
    });
  });
}
