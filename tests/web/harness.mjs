// What the browser tests and benchmarks share: the site served from 127.0.0.1 by the test itself, Debian's chromium
// started headless through puppeteer-core, and the console read back from the emulator's buffer.
import { cp, mkdtemp, rm } from 'node:fs/promises';
import { existsSync, mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { before, after } from 'node:test';
import puppeteer from 'puppeteer-core';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));

import { serve_folders, CONTENT_TYPES } from '../../platform/web/serve.mjs';
export { serve_folders, CONTENT_TYPES } from '../../platform/web/serve.mjs';
import * as screens from './screens.mjs';

// The site folder: MH_SITE, or build-web/site of the project.
export function site_folder() {
  const folder = process.env.MH_SITE || path.resolve(HERE, '../../build-web/site');
  if (!existsSync(path.join(folder, 'mammoth-hunt.wasm'))) throw new Error(`no site in ${folder}: run make web`);
  return folder;
}

// Chromium from MH_CHROMIUM, or the first of chromium and chromium-browser on PATH.
export function chromium_path() {
  if (process.env.MH_CHROMIUM) return process.env.MH_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('chromium not found: set MH_CHROMIUM');
}

// A headless chromium with a new empty profile, reaching nothing beyond what the page asks of 127.0.0.1.
export async function launch_browser() {
  const profile = await mkdtemp(path.join(tmpdir(), 'mh-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`];
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium_path(), headless: true, args,
    defaultViewport: { width: 1024, height: 640 } });
  return {
    browser,
    close: async () => {
      await browser.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// The page's console messages and uncaught exceptions from now on, as they come.
export function record_problems(page) {
  const problems = [];
  page.on('console', (message) => problems.push(`console.${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
  return problems;
}

// Opens the page with every console message and uncaught exception recorded; `prepare` (optional) acts on the page
// before it loads.
export async function open_page(browser, url, prepare) {
  const page = await browser.newPage();
  const problems = record_problems(page);
  if (prepare) await prepare(page);
  await page.goto(url, { waitUntil: 'load' });
  return { page, problems };
}

// For a test file: the site served and a browser launched before its tests, both closed after them. The record's
// fields are set once the tests run.
export function site_and_browser() {
  const shared = { server: null, chromium: null };
  before(async () => {
    shared.server = await serve_folders([site_folder()]);
    shared.chromium = await launch_browser();
  });
  after(async () => {
    await shared.chromium?.close();
    await shared.server?.close();
  });
  return shared;
}

// The folder of the host the site is served under by recording_site.
export const SITE_PATH = '/games/mammoth-hunt/';

// The site served under SITE_PATH, closed with the test, each answer recorded as its path and status; from a copy of
// its folder (removed with the test) when `copy`, so that a test may rebuild it.
export async function recording_site(t, { copy = false } = {}) {
  let folder = site_folder();
  if (copy) {
    const original = folder;
    folder = await mkdtemp(path.join(tmpdir(), 'mh-site-'));
    t.after(() => rm(folder, { recursive: true, force: true }));
    await cp(original, folder, { recursive: true });
  }
  const answers = [];
  const server = await serve_folders([folder], 0, CONTENT_TYPES, {
    prefix: SITE_PATH,
    intercept: async (name, response) => {
      response.once('finish', () => answers.push({ name, status: response.statusCode }));
      return false;
    },
  });
  t.after(() => server.close());
  return { folder, server, answers };
}

// Writes the site folder's service worker again, as the build does, for the files now in it.
export function rebuild_worker(folder) {
  execFileSync('cmake', [`-DMH_SITE=${folder}`, `-DMH_TEMPLATE=${path.resolve(HERE, '../../platform/web/site/sw.js')}`,
    '-P', path.resolve(HERE, '../../platform/web/site_worker.cmake')]);
}

// A page in a new browser context of chromium (its own HTTP cache, service workers and caches), closed with the test,
// whose console messages and uncaught errors are recorded in `problems`.
export async function recorded_page(browser, t) {
  const context = await browser.createBrowserContext();
  t.after(() => context.close());
  const page = await context.newPage();
  return { context, page, problems: record_problems(page) };
}

// Waits until the page's service worker is active and the site's one cache, other than `old` when given, holds its
// files; gives the cache's name. The page is a puppeteer page or an engine's (anything with evaluate); it fails after
// the time.
export async function wait_for_worker(page, { old = null, timeout_ms = 10000 } = {}) {
  for (const deadline = Date.now() + timeout_ms; ;) {
    const name = await page.evaluate(async (old_name) => {
      const registration = await navigator.serviceWorker.getRegistration();
      const names = await caches.keys();
      if (!registration?.active || names.length !== 1 || names[0] === old_name) return null;
      return (await (await caches.open(names[0])).keys()).length > 0 ? names[0] : null;
    }, old);
    if (name !== null) return name;
    if (Date.now() > deadline) throw new Error('timed out waiting for an active worker with its cache');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// A fresh run in a new page of the browser, the fresh menu shown with the cursor behind its prompt; the test fails if
// the page's console shows anything at all, and the page is closed after it.
export async function fresh_run(browser, url, t, prepare) {
  const run = await open_page(browser, url, prepare);
  t.after(async () => {
    assert.deepEqual(run.problems, [], 'the page reported errors or messages');
    await run.page.close();
  });
  const menu = screens.menu();
  await expect_screen(run.page, screens.full_rows(menu), screens.prompt_cursor(menu), 'the fresh menu');
  return run;
}

// The folder for what the tests save to look at: MH_WEB_OUTPUT or build-web/test-output of the project.
export function output_folder() {
  const folder = process.env.MH_WEB_OUTPUT || path.resolve(HERE, '../../build-web/test-output');
  mkdirSync(folder, { recursive: true });
  return folder;
}

// Saves a screenshot of the page, to look at, in the output folder.
export async function save_screenshot(page, name) {
  await page.screenshot({ path: path.join(output_folder(), name) });
}

// Records in the page every key press that no listener kept from the browser, as seen by a listener on the window
// added after the page's own: in the capture phase, or in the bubbling phase behind the console's capture listener.
export function watch_keys_left_to_the_browser(page, capture) {
  return page.evaluate((in_capture) => {
    window.keys_left_to_the_browser = [];
    window.addEventListener('keydown', (event) => {
      if (!event.defaultPrevented) window.keys_left_to_the_browser.push(event.code);
    }, in_capture);
  }, capture);
}

// The codes of the keys left to the browser since watch_keys_left_to_the_browser.
export const keys_left_to_the_browser = (page) => page.evaluate(() => window.keys_left_to_the_browser);

// The console as the emulator holds it: its 25 rows of 80 characters (below any rows scrolled off into the
// scrollback) and the cursor's 0-based cell. A function that runs in the page, in any engine.
export function screen_in_page() {
  const terminal = window.mammoth_hunt.terminal;
  const buffer = terminal.buffer.active;
  const rows = [];
  for (let y = 0; y < terminal.rows; ++y) {
    const line = buffer.getLine(buffer.baseY + y);
    rows.push(line ? line.translateToString(false) : '');
  }
  return { rows, cursor: { x: buffer.cursorX, y: buffer.cursorY } };
}

// The console as the emulator holds it, read from the page.
export async function read_screen(page) {
  return page.evaluate(screen_in_page);
}

// Waits until the test holds for the screen; fails with the last screen after the time.
export async function wait_for_screen(page, test, what, timeout_ms = 10000) {
  const deadline = Date.now() + timeout_ms;
  let screen;
  for (;;) {
    screen = await read_screen(page);
    if (test(screen)) return screen;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}:\n${show_screen(screen)}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Waits until some row contains the text.
export function wait_for_text(page, text, timeout_ms) {
  return wait_for_screen(page, (screen) => screen.rows.some((row) => row.includes(text)), JSON.stringify(text),
    timeout_ms);
}

// The screen as text for a failure message.
export function show_screen(screen) {
  return screen.rows.map((row, y) => `${String(y).padStart(2)} |${row}|`).join('\n') +
    `\ncursor (x, y) = (${screen.cursor.x}, ${screen.cursor.y})`;
}

// The screen's rows with trailing blanks cut.
export function trimmed_rows(screen) {
  return screen.rows.map((row) => row.replace(/\s+$/, ''));
}

// Waits until the console shows exactly the rows (trailing blanks aside) with the cursor on the cell.
export async function expect_screen(page, rows, cursor, what, timeout_ms = 10000) {
  const want = rows.map((row) => row.replace(/\s+$/, ''));
  try {
    return await wait_for_screen(page, (screen) => {
      const have = trimmed_rows(screen);
      return have.length === want.length && have.every((row, y) => row === want[y]) &&
        (!cursor || (screen.cursor.x === cursor.x && screen.cursor.y === cursor.y));
    }, what, timeout_ms);
  } catch (error) {
    const shown = want.map((row, y) => `${String(y).padStart(2)} |${row}|`).join('\n');
    throw new Error(`${error.message}\nexpected:\n${shown}` +
      (cursor ? `\ncursor (x, y) = (${cursor.x}, ${cursor.y})` : ''));
  }
}

// Types the text and presses Enter, as real key events.
export async function answer(page, text) {
  if (text) await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

// Sends one key through the DevTools protocol as the keyboard would: a press (no text of its own) and a release.
export async function protocol_key(session, key, { modifiers = 0, release = true } = {}) {
  const event = { modifiers, key: key.key, code: key.code, windowsVirtualKeyCode: key.keyCode,
    nativeVirtualKeyCode: key.keyCode, location: key.location || 0 };
  await session.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...event });
  if (release) await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...event });
}

export const ALT_MODIFIER = 1;
export const ALT_KEY = { key: 'Alt', code: 'AltLeft', keyCode: 18, location: 1 };
