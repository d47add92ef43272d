// The site's service worker: every file of one build kept in a cache named for that build, so that after one visit
// the game loads and plays without a network. The build fills in the build's name and its files with their SHA-256;
// everything is relative to the worker's own folder, so the site works from any folder of a host.
'use strict';

const SITE_BUILD = '@MH_SITE_BUILD@';
const SITE_FILES = { @MH_SITE_FILES@ };
const SITE_FOLDER = new URL('./', self.location.href);
// Caches of this site only: other sites of the same host, in other folders, keep theirs.
const CACHE_PREFIX = `mammoth-hunt ${SITE_FOLDER.pathname} `;
const CACHE_NAME = CACHE_PREFIX + SITE_BUILD;
const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// The file's type by its name, whatever the host said: the .wasm must be application/wasm for the streaming
// compilation.
function site_type(name) {
  const dot = name.lastIndexOf('.');
  return CONTENT_TYPES[dot < 0 ? '' : name.slice(dot)] || 'application/octet-stream';
}

// The SHA-256 of the bytes, in hexadecimal.
async function site_digest(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return [...digest].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

// One file with the HTTP cache as the mode says, if its bytes are this build's; else null (a failed answer from the
// HTTP cache too, which the host may answer otherwise).
async function site_fetch_checked(name, mode) {
  // The page itself is the folder's address, as the browser fetched it: its copy in the HTTP cache is under that.
  const address = name === 'index.html' ? SITE_FOLDER.href : name;
  const response = await fetch(new Request(address, { cache: mode, credentials: 'same-origin' }));
  if (!response.ok) {
    if (mode === 'force-cache') return null;
    throw new Error(`${name}: ${response.status}`);
  }
  const bytes = await response.arrayBuffer();
  if ((await site_digest(bytes)) !== SITE_FILES[name]) return null;
  return new Response(bytes, { headers: { 'Content-Type': site_type(name) } });
}

// One file of this build: the copy in the HTTP cache that the page's own load has just filled, whatever its age, so
// that a first visit downloads each file once; past the cache only where that copy is not this build's (an update,
// or a file the page did not load). A file of another build even then (the host updated meanwhile) fails the
// install, and the worker before stays.
async function site_fetch(name) {
  const response = await site_fetch_checked(name, 'force-cache') || await site_fetch_checked(name, 'reload');
  if (response === null) throw new Error(`${name} is not of build ${SITE_BUILD}`);
  return response;
}

// The install: every file fetched first, then all put into a new cache, so that no cache holds part of a build.
self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const names = Object.keys(SITE_FILES);
    const responses = await Promise.all(names.map(site_fetch));
    await caches.delete(CACHE_NAME);
    const cache = await caches.open(CACHE_NAME);
    await Promise.all(names.map((name, i) => cache.put(name, responses[i])));
    await self.skipWaiting();
  })());
});

// The new build's cache replaces the old ones whole.
self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(CACHE_PREFIX) && name !== CACHE_NAME) await caches.delete(name);
    }
  })());
});

// The build's cache, opened once for every request the worker answers.
let site_cache = null;

// The site's files come from the cache (the folder itself is its index.html); anything else goes to the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== SITE_FOLDER.origin || !url.pathname.startsWith(SITE_FOLDER.pathname)) return;
  const name = decodeURIComponent(url.pathname.slice(SITE_FOLDER.pathname.length)) || 'index.html';
  if (!Object.hasOwn(SITE_FILES, name)) return;
  event.respondWith((async () => {
    site_cache ||= caches.open(CACHE_NAME);
    // A file the browser has evicted comes from the network.
    return (await (await site_cache).match(name)) || fetch(request);
  })());
});
