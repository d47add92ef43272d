import * as harness from '../tests/web/harness.mjs';
const site = process.argv[2];
const server = await harness.serve_folders([site]);
const chromium = await harness.launch_browser();
const page = await chromium.browser.newPage();
await page.evaluateOnNewDocument(() => {
  window.marks = [];
  const mark = (n) => window.marks.push([n, Math.round(performance.now() * 10) / 10]);
  window.mark = mark;
  const cs = WebAssembly.compileStreaming; WebAssembly.compileStreaming = (...a) => { mark('compileStreaming'); return cs(...a).then((m) => { mark('compiled'); return m; }); };
  const c = WebAssembly.compile; WebAssembly.compile = (...a) => { mark('compile'); return c(...a).then((m) => { mark('compiled'); return m; }); };
  const i = WebAssembly.instantiate; WebAssembly.instantiate = (...a) => { mark('instantiate'); return i(...a).then((m) => { mark('instantiated'); return m; }); };
  document.addEventListener('DOMContentLoaded', () => mark('DOMContentLoaded'));
  let T; Object.defineProperty(window, 'Terminal', { configurable: true, get: () => T, set: (v) => { mark('xterm.js ran'); T = v; const w = v.prototype.write; v.prototype.write = function (d, cb) { mark('write'); return w.call(this, d, () => { mark('write done'); cb && cb(); }); }; } });
});
const all = {};
for (let r = 0; r < 15; ++r) {
  await page.goto(server.url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.marks.some((m) => m[0] === 'write done'));
  const marks = await page.evaluate(() => [...window.marks, ...performance.getEntriesByType('resource').map((e) => [e.name.split('/').pop() + ' resp', Math.round(e.responseEnd)]), ['fcp', Math.round(performance.getEntriesByType('paint')[0]?.startTime || 0)]]);
  for (const [n, t] of marks) (all[n] ||= []).push(t);
}
const med = (v) => v.sort((a, b) => a - b)[Math.floor(v.length / 2)];
for (const [n, v] of Object.entries(all).sort((a, b) => med(a[1]) - med(b[1]))) console.log(n.padEnd(28), med(v));
await chromium.close(); await server.close();
