// What a visit downloads: a first visit fetches each file of the site from the host once (the service worker's install
// takes what the page loaded from the HTTP cache), and an update fetches past the HTTP cache what changed, so that
// the one cache then holds the new build's files alone. The host compresses and revalidates as a static host does.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { appendFile, readdir, readFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import * as harness from './harness.mjs';
import * as screens from './screens.mjs';

const shared = { chromium: null };
before(async () => { shared.chromium = await harness.launch_browser(); });
after(async () => { await shared.chromium?.close(); });

// How many answers of each status the host gave for each file of the site's folder (its address being its
// index.html), e.g. { 'page.css': { 200: 1 } }.
function tally(requests) {
  const counts = {};
  for (const { name, status } of requests) {
    const file = name.startsWith(harness.SITE_PATH) ? name.slice(harness.SITE_PATH.length) || 'index.html' : name;
    counts[file] ||= {};
    counts[file][status] = (counts[file][status] || 0) + 1;
  }
  return counts;
}

// The files the site's worker lists with their SHA-256, read from the sw.js of the folder.
async function listed_files(folder) {
  const worker = await readFile(path.join(folder, 'sw.js'), 'utf8');
  return Object.fromEntries([...worker.matchAll(/^ {2}'([^']+)': '([0-9a-f]{64})',$/gm)].map((m) => [m[1], m[2]]));
}

// Each file of the page's cache with the SHA-256 of its bytes.
function cached_digests(page) {
  return page.evaluate(async () => {
    const [name] = await caches.keys();
    const cache = await caches.open(name);
    const digests = {};
    for (const request of await cache.keys()) {
      const bytes = await (await cache.match(request)).arrayBuffer();
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
      const file = new URL(request.url).pathname.split('/').pop();
      digests[file] = [...digest].map((byte) => byte.toString(16).padStart(2, '0')).join('');
    }
    return digests;
  });
}

test('a first visit downloads each file of the site once, and the worker\'s cache holds them all', async (t) => {
  const { folder, server, answers: requests } = await harness.recording_site(t, { copy: true });
  const { page, problems } = await harness.recorded_page(shared.chromium.browser, t);
  await page.goto(server.url, { waitUntil: 'load' });
  await harness.expect_screen(page, screens.full_rows(screens.menu()), screens.prompt_cursor(screens.menu()),
    'the fresh menu');
  await harness.wait_for_worker(page);
  const files = (await readdir(folder)).sort();
  assert.deepEqual(tally(requests), Object.fromEntries(files.map((file) => [file, { 200: 1 }])));
  const listed = await listed_files(folder);
  assert.deepEqual(Object.keys(listed).sort(), files.filter((file) => file !== 'sw.js'));
  assert.deepEqual(await cached_digests(page), listed);
  assert.deepEqual(problems, []);
});

test('an update: the next visit fetches past the HTTP cache only what changed, and the cache is the new build\'s',
  async (t) => {
    const { folder, server, answers: requests } = await harness.recording_site(t, { copy: true });
    const { context, page } = await harness.recorded_page(shared.chromium.browser, t);
    await page.goto(server.url, { waitUntil: 'load' });
    const old_cache = await harness.wait_for_worker(page);
    const old_files = await listed_files(folder);

    // The new build: two files changed (one the page loads, one it does not), the worker written by the build.
    await appendFile(path.join(folder, 'xterm.js'), '// the next build\n');
    await appendFile(path.join(folder, 'LICENSE.txt'), '\n');
    harness.rebuild_worker(folder);
    const new_files = await listed_files(folder);
    requests.length = 0;
    const visit = await context.newPage();
    await visit.goto(server.url, { waitUntil: 'load' });
    assert.notEqual(await harness.wait_for_worker(visit, { old: old_cache }), old_cache);
    assert.deepEqual(await cached_digests(visit), new_files);
    // The new worker, and each changed file once; nothing else came from the host but the page's own check of
    // its address.
    const counts = tally(requests);
    assert.deepEqual(counts['sw.js'], { 200: 1 });
    assert.deepEqual(counts['xterm.js'], { 200: 1 });
    assert.deepEqual(counts['LICENSE.txt'], { 200: 1 });
    const unchanged = Object.keys(old_files).filter((file) => old_files[file] === new_files[file]);
    for (const file of unchanged) assert.equal(counts[file]?.[200], undefined, `${file} came again`);
    // The next load runs the new build.
    await visit.reload({ waitUntil: 'load' });
    assert.match(await visit.evaluate(async () => (await fetch('xterm.js')).text()), /the next build/);
  });

// One GET of the address with the request's headers, through node:http (no decoding): status, headers and bytes.
function raw_get(address, headers) {
  return new Promise((resolve, reject) => {
    http.get(address, { headers }, (response) => {
      const parts = [];
      response.on('data', (part) => parts.push(part));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
        body: Buffer.concat(parts) }));
    }).once('error', reject);
  });
}

test('the host compresses text as a static host does, and answers a known ETag with 304', async (t) => {
  const { server } = await harness.recording_site(t, { copy: true });
  const site = harness.site_folder();
  const rows = [['br', 'xterm.js', 'br'], ['gzip, deflate', 'mammoth-hunt.wasm', 'gzip'],
    ['gzip, deflate, br, zstd', 'index.html', 'br'], ['br;q=0, gzip', 'manifest.webmanifest', 'gzip'],
    ['', 'LICENSE.txt', undefined],
    ['br, gzip', 'icon-192.png', undefined]];
  const decoders = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync, undefined: (bytes) => bytes };
  for (const [accepted, file, encoding] of rows) {
    const address = new URL(file === 'index.html' ? '' : file, server.url);
    const response = await raw_get(address, accepted ? { 'Accept-Encoding': accepted } : {});
    assert.equal(response.status, 200, file);
    assert.equal(response.headers['content-encoding'], encoding, file);
    assert.equal(response.headers['cache-control'], 'no-cache', file);
    assert.equal(response.headers.vary, 'Accept-Encoding', file);
    const source = await readFile(path.join(site, file));
    assert.ok(decoders[encoding](response.body).equals(source), file);
    if (encoding) assert.ok(response.body.length < source.length, file);
    const again = await raw_get(address, { 'Accept-Encoding': accepted, 'If-None-Match': response.headers.etag });
    assert.equal(again.status, 304, file);
    assert.equal(again.body.length, 0, file);
  }
});
