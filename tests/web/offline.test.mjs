// The site installed, in chromium: a rebuilt site replacing the old build's cache whole; chromium's installability
// check; and the page from a host that serves no worker and from a plain file server. The offline visit is tested in
// every engine (engines_offline.test.mjs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { cp, mkdtemp, rm, appendFile } from 'node:fs/promises';
import { spawn } from 'node:child_process';
import { tmpdir } from 'node:os';
import path from 'node:path';
import * as engines from './engines.mjs';
import * as harness from './harness.mjs';
import * as scenarios from './scenarios.mjs';
import * as screens from './screens.mjs';

const FOLDER = '/games/mammoth-hunt/';

const shared = { chromium: null };
before(async () => { shared.chromium = await harness.launch_browser(); });
after(async () => { await shared.chromium?.close(); });

test('a rebuilt site, its cache named anew, replaces the old build\'s files whole on the next online visit',
  async (t) => {
    const folder = await mkdtemp(path.join(tmpdir(), 'mh-site-'));
    t.after(() => rm(folder, { recursive: true, force: true }));
    await cp(harness.site_folder(), folder, { recursive: true });
    const server = await harness.serve_folders([folder]);
    t.after(() => server.close());
    const { context, page } = await harness.recorded_page(shared.chromium.browser, t);
    await page.goto(server.url, { waitUntil: 'load' });
    const old_cache = await harness.wait_for_worker(page);

    // The new build: one file changed, the worker written again by the build's own script.
    await appendFile(path.join(folder, 'xterm.js'), '// the next build\n');
    harness.rebuild_worker(folder);
    const visit = await context.newPage();
    await visit.goto(server.url, { waitUntil: 'load' });
    const new_cache = await harness.wait_for_worker(visit, { old: old_cache });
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
  await harness.wait_for_worker(page);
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
  const { page, problems } = await harness.recorded_page(shared.chromium.browser, t);
  await page.goto(server.url, { waitUntil: 'load' });
  // A whole game: the winning answers, then N.
  await scenarios.play(engines.face(page, problems, true), scenarios.winning());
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
    const { page, problems } = await harness.recorded_page(shared.chromium.browser, t);
    await page.goto(url, { waitUntil: 'load' });
    await harness.wait_for_worker(page);
    // A whole game: the winning answers, then N.
    await scenarios.play(engines.face(page, problems, true), scenarios.winning());
    assert.deepEqual(problems, []);
  });
