// The browser build's speed and size, the site's page side by side with a floor page (web_floor.html: the same
// emulator writing each key's character from its own keydown handler) in one headless chromium:
//   - time from keydown to the emulator's write callback for a typed key (target: within 1.2 times the floor),
//   - bytes written to the emulator per typed key (target: the glyph's bytes, 1 for "a"),
//   - the site's size gzipped, besides xterm.js (target: under 150 KB; xterm.js's stylesheet is inside index.html),
//   - page load to the first "? " on the console, against the floor page's load.
// With --phone, only the loads, on a slow phone: 4x CPU throttling, 150 ms round trips, 1.6 Mbps down and 750 kbps up,
// a Pixel 5's screen with touch; each load in a new browser context (cold: no HTTP cache, no service worker), then
// once more in it (warm: the site from its worker, the floor page from the HTTP cache), the two pages alternated
// (targets: cold within 1.10x the floor, warm within 0.60x). Both pages are served as `make web-run` serves the site.
// Nothing is asserted: the figures are printed.
//
// Run as: node bench/web_speed.mjs [--keys N] [--loads N] [--phone]    (after make web; MH_SITE names another site)
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import * as harness from '../tests/web/harness.mjs';
import { floor_folders } from './web_floor.mjs';
import { PIXEL_5 } from '../tests/web/games.mjs';

const USAGE = 'usage: node bench/web_speed.mjs [--keys N] [--loads N] [--phone]';
const options = { keys: 200, loads: null, phone: false };
for (let i = 2; i < process.argv.length; ++i) {
  const argument = process.argv[i];
  const value = Number(process.argv[i + 1]);
  if (argument === '--phone') {
    options.phone = true;
  } else if ((argument === '--keys' || argument === '--loads') && Number.isInteger(value) && value > 0) {
    options[argument.slice(2)] = value;
    ++i;
  } else {
    console.error(USAGE);
    process.exit(2);
  }
}
const KEYS = options.keys;
const LOADS = options.loads ?? (options.phone ? 12 : 10);
const BATCH = 20;
const EMULATOR_FILES = new Set(['xterm.js', 'xterm.js.LICENSE.txt']);
// The slow phone: DevTools' throttling of the CPU and of the network (bytes per second).
const PHONE_CPU_SLOWDOWN = 4;
const PHONE_NETWORK = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 };

// Every write to any emulator of the page, with the time of the key before it and of the write's callback.
function instrument(page) {
  return page.evaluateOnNewDocument(() => {
    window.bench = { key_at: 0, keys: 0, writes: [] };
    window.addEventListener('keydown', () => {
      window.bench.key_at = performance.now();
      window.bench.keys += 1;
    }, true);
    let terminal_class;
    Object.defineProperty(window, 'Terminal', {
      configurable: true,
      get: () => terminal_class,
      set: (value) => {
        terminal_class = value;
        const write = value.prototype.write;
        value.prototype.write = function (data, callback) {
          const record = { key: window.bench.keys, key_at: window.bench.key_at, called_at: performance.now(),
            done_at: 0, bytes: typeof data === 'string' ? new TextEncoder().encode(data).length : data.length,
            text: typeof data === 'string' ? data : new TextDecoder().decode(data) };
          window.bench.writes.push(record);
          return write.call(this, data, () => {
            record.done_at = performance.now();
            if (callback) callback();
          });
        };
      },
    });
  });
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
};

// Presses the key and waits until a write that followed it has had its callback.
async function press_and_wait(page, key) {
  const count = await page.evaluate(() => window.bench.keys);
  await page.keyboard.press(key);
  await page.waitForFunction((n) => window.bench.writes.some((w) => w.key > n && w.done_at > 0), { polling: 5 },
    count);
}

// For each typed "a": keydown to the callback of the first write after it, keydown to that write's call, and the
// bytes written for the key.
async function typed_keys(page) {
  return page.evaluate(() => {
    const by_key = new Map();
    for (const write of window.bench.writes) {
      if (!by_key.has(write.key)) by_key.set(write.key, []);
      by_key.get(write.key).push(write);
    }
    const result = [];
    for (const writes of by_key.values()) {
      if (writes[0].key === 0 || !writes.some((w) => w.text.includes('a'))) continue;
      const bytes = writes.reduce((sum, w) => sum + w.bytes, 0);
      const [first] = writes;
      result.push({ latency: first.done_at - first.key_at, call: first.called_at - first.key_at, bytes });
    }
    return result;
  });
}

// Page load (navigation start) to the callback of the write that put "? " on the console.
async function load_to_prompt(page, url) {
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.bench.writes.some((w) => w.text.includes('? ') && w.done_at > 0),
    { polling: 5 });
  return page.evaluate(() => window.bench.writes.find((w) => w.text.includes('? ') && w.done_at > 0).done_at);
}

// The slow phone's loads: for each round and page, a new context, a cold load and then a warm one.
async function phone_loads(browser, urls) {
  const loads = { site: { cold: [], warm: [] }, floor: { cold: [], warm: [] } };
  for (let round = 0; round < LOADS; ++round) {
    for (const name of ['site', 'floor']) {
      const context = await browser.createBrowserContext();
      try {
        const page = await context.newPage();
        await instrument(page);
        await page.setViewport(PIXEL_5);
        const session = await page.createCDPSession();
        await session.send('Network.enable');
        await session.send('Network.emulateNetworkConditions', PHONE_NETWORK);
        await session.send('Emulation.setCPUThrottlingRate', { rate: PHONE_CPU_SLOWDOWN });
        loads[name].cold.push(await load_to_prompt(page, urls[name]));
        if (name === 'site') await harness.wait_for_worker(page, { timeout_ms: 60000 });
        loads[name].warm.push(await load_to_prompt(page, urls[name]));
      } finally {
        await context.close();
      }
    }
  }
  return loads;
}

const site = harness.site_folder();
const server = await harness.serve_folders(floor_folders(site));
const chromium = await harness.launch_browser();
const show = (values) => `median ${median(values).toFixed(2)} ms, p90 ${percentile(values, 0.9).toFixed(2)} ms`;
try {
  if (options.phone) {
    const loads = await phone_loads(chromium.browser, { site: server.url, floor: `${server.url}web_floor.html` });
    console.log(`chromium: ${await chromium.browser.version()}; slow phone: ${PHONE_CPU_SLOWDOWN}x CPU, ` +
      `${PHONE_NETWORK.latency} ms RTT, 1.6 Mbps down, Pixel 5 ${PIXEL_5.width}x${PIXEL_5.height} with touch`);
    for (const [visit, target] of [['cold', 1.1], ['warm', 0.6]]) {
      for (const name of ['site', 'floor']) {
        const values = loads[name][visit];
        console.log(`${visit} load to the first "? ", ${name.padEnd(5)} (${LOADS} loads): ${show(values)}, ` +
          `range ${Math.min(...values).toFixed(0)}-${Math.max(...values).toFixed(0)} ms`);
      }
      const ratio = median(loads.site[visit]) / median(loads.floor[visit]);
      console.log(`target: ${visit} first "? " within ${target.toFixed(2)}x the floor: ${ratio.toFixed(2)}x ` +
        `(${ratio <= target ? 'met' : 'MISSED'})`);
    }
  } else {
    await desktop(chromium.browser);
  }
} finally {
  await chromium.close();
  await server.close();
}

// The desktop figures: loads, typed keys and sizes.
async function desktop(browser) {
  const pages = {};
  for (const [name, file] of [['site', ''], ['floor', 'web_floor.html']]) {
    const page = await browser.newPage();
    await instrument(page);
    pages[name] = { page, url: server.url + file };
  }
  // Load to the first "? ", alternating the two pages.
  const loads = { site: [], floor: [] };
  for (let round = 0; round < LOADS; ++round) {
    for (const name of ['site', 'floor']) {
      await pages[name].page.bringToFront();
      loads[name].push(await load_to_prompt(pages[name].page, pages[name].url));
    }
  }

  // Typed keys, in batches alternating between the pages: "a", then Backspace to keep the line short.
  for (let done = 0; done < KEYS; done += BATCH) {
    for (const name of ['site', 'floor']) {
      const { page } = pages[name];
      await page.bringToFront();
      for (let i = 0; i < BATCH; ++i) {
        await press_and_wait(page, 'a');
        await press_and_wait(page, 'Backspace');
      }
    }
  }
  const keys = { site: await typed_keys(pages.site.page), floor: await typed_keys(pages.floor.page) };

  const site_latency = keys.site.map((k) => k.latency);
  const floor_latency = keys.floor.map((k) => k.latency);
  console.log(`chromium: ${await browser.version()}`);
  console.log(`keydown to write callback, site  (${site_latency.length} keys): ${show(site_latency)}`);
  console.log(`keydown to write callback, floor (${floor_latency.length} keys): ${show(floor_latency)}`);
  const ratio = median(site_latency) / median(floor_latency);
  console.log(`target: keydown to write callback within 1.2x the floor: ${ratio.toFixed(2)}x ` +
    `(${ratio <= 1.2 ? 'met' : 'MISSED'})`);
  // The program's own part: from the keydown to the write call, before the emulator parses and draws anything.
  const site_call = keys.site.map((k) => k.call);
  const floor_call = keys.floor.map((k) => k.call);
  console.log(`keydown to write call, site: ${show(site_call)}; floor: ${show(floor_call)}`);
  const bytes = keys.site.map((k) => k.bytes);
  console.log(`target: bytes written per typed key = the glyph's 1 byte: median ${median(bytes)}, ` +
    `max ${Math.max(...bytes)} (${Math.max(...bytes) === 1 ? 'met' : 'MISSED'})`);

  let total = 0;
  let emulator = 0;
  const sizes = [];
  for (const file of readdirSync(site).sort()) {
    const zipped = gzipSync(readFileSync(path.join(site, file)), { level: 9 }).length;
    if (EMULATOR_FILES.has(file)) emulator += zipped;
    else total += zipped;
    sizes.push(`${file} ${(zipped / 1024).toFixed(1)} KB`);
  }
  console.log(`gzipped: ${sizes.join(', ')}`);
  console.log(`target: site gzipped besides xterm.js under 150 KB: ${(total / 1024).toFixed(1)} KB ` +
    `(xterm.js ${(emulator / 1024).toFixed(1)} KB) (${total < 150 * 1024 ? 'met' : 'MISSED'})`);
  console.log(`load to the first "? ", site  (${LOADS} loads): ${show(loads.site)}`);
  console.log(`load to the first "? ", floor (${LOADS} loads): ${show(loads.floor)}`);
  const later = median(loads.site) - median(loads.floor);
  console.log(`load to the first "? ": site ${later.toFixed(1)} ms after the floor ` +
    `(${(median(loads.site) / median(loads.floor)).toFixed(2)}x)`);
}
