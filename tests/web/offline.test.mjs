// The site offline and installed: one visit from a folder of a host, then a game with the network off (the page and
// its service worker both offline); a rebuilt site replacing the old build's cache whole; chromium's installability
// check; and the page from a host that serves no worker and from a plain file server.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { cp, mkdtemp, rm, appendFile } from 'node:fs/promises';
import { spawn, execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as harness from './harness.mjs';
import * as screens from './screens.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const FOLDER = '/games/mammoth-hunt/';

const shared = { chromium: null };
before(async () => { shared.chromium = await harness.launch_browser(); });
after(async () => { await shared.chromium?.close(); });

// A new browser context (its own service workers and caches) and a page in it, whose console messages and uncaught
// errors are recorded.
async function new_page(t) {
  const context = await shared.chromium.browser.createBrowserContext();
  t.after(() => context.close());
  const page = await context.newPage();
  const problems = [];
  page.on('console', (message) => problems.push(`console.${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
  return { context, page, problems };
}

// Waits until the page's service worker is active and its cache holds the site; gives the cache's names.
function wait_for_worker(page) {
  return page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    for (;;) {
      const names = await caches.keys();
      if (names.length > 0) return names;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  });
}

// A whole game to its end with N, from the fresh menu.
async function play_a_game(page) {
  const kit = screens.WINNING_KIT;
  const answers = [[screens.menu(), '1'], [screens.cave(12), '1'], [screens.cave(8, [screens.SPEAR]), '4'],
    [screens.cave(5, [screens.SPEAR, screens.KNIFE]), '3'], [screens.cave(2, kit), '7'], [screens.menu(kit), '2'],
    [screens.HUNT_NOT_CLOSE, ''], [screens.menu(kit), '2'], [screens.HUNT_WON, 'N']];
  for (const [screen, text] of answers) {
    await harness.expect_screen(page, screens.full_rows(screen), screens.prompt_cursor(screen), `screen ${screen[1]}`);
    await harness.answer(page, text);
  }
  await page.waitForFunction(() => document.body.dataset.ended === '0', { timeout: 5000 });
}

// Turns the network off for the target (a page or a service worker) through its own DevTools session.
async function go_offline(target) {
  const session = await target.createCDPSession();
  await session.send('Network.enable');
  await session.send('Network.emulateNetworkConditions',
    { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
}

test('one visit from a folder of a host, then the network off: the page loads and plays a whole game', async (t) => {
  // A host that knows no WebAssembly type: the worker serves the .wasm as application/wasm all the same.
  const server = await harness.serve_folders([harness.site_folder()], 0,
    { ...harness.CONTENT_TYPES, '.wasm': 'application/octet-stream' }, { prefix: FOLDER });
  const { context, page, problems } = await new_page(t);
  await page.goto(server.url, { waitUntil: 'load' });
  const names = await wait_for_worker(page);
  assert.equal(names.length, 1);
  assert.match(names[0], new RegExp(`^mammoth-hunt ${FOLDER} [0-9a-f]{16}$`));
  const scope = await page.evaluate(async () => (await navigator.serviceWorker.ready).scope);
  assert.equal(scope, server.url);

  // The network off: for the page, for the worker's own target, and the host itself gone.
  const worker = await context.waitForTarget((target) => target.type() === 'service_worker');
  assert.equal(worker.url(), `${server.url}sw.js`);
  await go_offline(worker);
  await go_offline(page.target());
  await server.close();
  await page.reload({ waitUntil: 'load' });
  assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true, 'the worker serves');
  await play_a_game(page);
  const wasm_type = await page.evaluate(async () => (await fetch('mammoth-hunt.wasm')).headers.get('Content-Type'));
  assert.equal(wasm_type, 'application/wasm');
  // Offline, the browser's own check for a new worker fails on the console; nothing of the page's is there.
  assert.deepEqual(problems.filter((problem) => !/sw\.js|ServiceWorker script/i.test(problem)), []);
});

test('a rebuilt site, its cache named anew, replaces the old build\'s files whole on the next online visit',
  async (t) => {
    const folder = await mkdtemp(path.join(tmpdir(), 'mh-site-'));
    t.after(() => rm(folder, { recursive: true, force: true }));
    await cp(harness.site_folder(), folder, { recursive: true });
    const server = await harness.serve_folders([folder]);
    t.after(() => server.close());
    const { context, page } = await new_page(t);
    await page.goto(server.url, { waitUntil: 'load' });
    const [old_cache] = await wait_for_worker(page);

    // The new build: one file changed, the worker written again by the build's own script.
    await appendFile(path.join(folder, 'xterm.js'), '// the next build\n');
    const template = path.resolve(HERE, '../../platform/web/site/sw.js');
    execFileSync('cmake', [`-DMH_SITE=${folder}`, `-DMH_TEMPLATE=${template}`, '-P',
      path.resolve(HERE, '../../platform/web/site_worker.cmake')]);
    const visit = await context.newPage();
    await visit.goto(server.url, { waitUntil: 'load' });
    const caches_now = await visit.waitForFunction(async (old) => {
      const names = await caches.keys();
      return names.length === 1 && names[0] !== old ? names : null;
    }, { polling: 50, timeout: 10000 }, old_cache);
    const [new_cache] = await caches_now.jsonValue();
    assert.notEqual(new_cache, old_cache);
    // Every file in the one cache is the new build's, and the next load runs it.
    await visit.reload({ waitUntil: 'load' });
    const script = await visit.evaluate(async () => (await fetch('xterm.js')).text());
    assert.match(script, /the next build/);
    await harness.expect_screen(visit, screens.full_rows(screens.menu()), screens.prompt_cursor(screens.menu()),
      'the fresh menu of the new build');
  });

test('installable: chromium finds no installability error, and the manifest as the page states it', async (t) => {
  const server = await harness.serve_folders([harness.site_folder()]);
  t.after(() => server.close());
  // Chromium installs nothing from a context of its own (incognito): the page opens in the browser's own profile.
  const page = await shared.chromium.browser.newPage();
  t.after(() => page.close());
  const problems = [];
  page.on('console', (message) => problems.push(`console.${message.type()}: ${message.text()}`));
  await page.goto(server.url, { waitUntil: 'load' });
  await wait_for_worker(page);
  const session = await page.createCDPSession();
  const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
  const manifest = await session.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, []);
  const parsed = JSON.parse(manifest.data);
  assert.equal(parsed.display, 'standalone');
  assert.equal(new URL(parsed.start_url, manifest.url).href, server.url);
  assert.equal(new URL(parsed.scope, manifest.url).href, server.url);
  assert.deepEqual(parsed.icons.map((icon) => icon.sizes), ['192x192', '512x512', '512x512']);
  // The icons are PNG images of their stated sizes.
  const sizes = await page.evaluate(async (icons) => Promise.all(icons.map(async (icon) => {
    const image = await createImageBitmap(await (await fetch(icon.src)).blob());
    return `${image.width}x${image.height}`;
  })), parsed.icons);
  assert.deepEqual(sizes, ['192x192', '512x512', '512x512']);
  assert.deepEqual(problems, []);
});

test('a host that serves no service worker: the page plays as before', async (t) => {
  const server = await harness.serve_folders([harness.site_folder()], 0, harness.CONTENT_TYPES, {
    intercept: async (name, response) => {
      if (!name.endsWith('/sw.js')) return false;
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found\n');
      return true;
    },
  });
  t.after(() => server.close());
  const { page, problems } = await new_page(t);
  await page.goto(server.url, { waitUntil: 'load' });
  await play_a_game(page);
  assert.deepEqual(await page.evaluate(() => navigator.serviceWorker.getRegistrations().then((all) => all.length)), 0);
  // The browser reports the worker it could not fetch; nothing else reaches the console.
  const browser_own = /sw\.js|Failed to load resource|when fetching the script/;
  assert.deepEqual(problems.filter((problem) => !browser_own.test(problem)), []);
});

test('a plain file server (Python\'s), the site in a folder of it: the page plays and its worker keeps it',
  async (t) => {
    const root = await mkdtemp(path.join(tmpdir(), 'mh-host-'));
    t.after(() => rm(root, { recursive: true, force: true }));
    await cp(harness.site_folder(), path.join(root, 'games', 'mammoth-hunt'), { recursive: true });
    const python = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '0'], { cwd: root,
      stdio: ['ignore', 'pipe', 'ignore'] });
    t.after(() => python.kill());
    const port = await new Promise((resolve, reject) => {
      let said = '';
      python.stdout.on('data', (data) => {
        said += data;
        const found = /port (\d+)/.exec(said);
        if (found) resolve(Number(found[1]));
      });
      python.on('exit', () => reject(new Error(`the file server ended: ${said}`)));
    });
    const url = `http://127.0.0.1:${port}${FOLDER}`;
    const { page, problems } = await new_page(t);
    await page.goto(url, { waitUntil: 'load' });
    await wait_for_worker(page);
    await play_a_game(page);
    assert.deepEqual(problems, []);
  });
