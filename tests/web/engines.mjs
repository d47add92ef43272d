// The three browser engines behind one face, for the desktop tests that run in each: chromium (puppeteer-core over
// the DevTools protocol, the harness's own launch), Firefox (Debian's firefox-esr, puppeteer-core over WebDriver
// BiDi) and WebKit (Debian's WebKitGTK MiniBrowser under Xvfb, selenium-webdriver over WebDriver). Each engine opens
// a page, presses a key (with Shift, Control or Alt held, or keys while one is held), types text and reads the
// console back.
import { spawn } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { createServer, connect } from 'node:net';
import puppeteer from 'puppeteer-core';
import { Builder, Key } from 'selenium-webdriver';
import * as harness from './harness.mjs';
import * as screens from './screens.mjs';

export const ENGINES = ['chromium', 'firefox', 'webkit'];

// Chromium's keypad keys with Alt held, as a keyboard with Num Lock on sends them (puppeteer's own keyboard sends
// them as the editing keys printed on them): through the DevTools protocol, as the keys tests send them.
async function chromium_alt_keypad(page, keys) {
  const session = await page.createCDPSession();
  await harness.protocol_key(session, harness.ALT_KEY, { modifiers: harness.ALT_MODIFIER, release: false });
  for (const key of keys) {
    const digit = Number(key.slice('Numpad'.length));
    await harness.protocol_key(session, { key: String(digit), code: key, keyCode: 96 + digit, location: 3 },
      { modifiers: harness.ALT_MODIFIER });
  }
  await session.send('Input.dispatchKeyEvent', { type: 'keyUp', modifiers: 0, key: 'Alt', code: 'AltLeft',
    windowsVirtualKeyCode: 18, nativeVirtualKeyCode: 18, location: 1 });
  await session.detach();
}

// The DevTools session of each chromium page, for the characters that puppeteer's keyboard layout lacks.
const sessions = new WeakMap();

// Types text in chromium: its characters beyond ASCII sent through the DevTools protocol as a keyboard with that
// character sends them.
async function chromium_type(page, text) {
  for (const ch of text) {
    if (/^[\x20-\x7e\r]$/.test(ch)) {
      await page.keyboard.type(ch);
    } else {
      if (!sessions.has(page)) sessions.set(page, await page.createCDPSession());
      await harness.protocol_key(sessions.get(page), { key: ch, code: 'KeyQ', keyCode: 81 });
    }
  }
}

// The face of a page of chromium or Firefox, opened through puppeteer: keys by puppeteer's names, the console
// messages recorded in problems. Its puppeteer field is the page itself, for what only chromium's DevTools protocol
// can do or tell.
export function face(page, problems, chromium) {
  return {
    puppeteer: page,
    problems,
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    async press(key, modifiers = []) {
      for (const modifier of modifiers) await page.keyboard.down(modifier);
      if (key.length === 1) await page.keyboard.type(key);
      else await page.keyboard.press(key);
      for (const modifier of [...modifiers].reverse()) await page.keyboard.up(modifier);
    },
    async press_held(modifier, keys) {
      if (chromium && modifier === 'Alt' && keys.every((key) => /^Numpad[0-9]$/.test(key))) {
        await chromium_alt_keypad(page, keys);
        return;
      }
      await page.keyboard.down(modifier);
      for (const key of keys) await page.keyboard.press(key);
      await page.keyboard.up(modifier);
    },
    type: (text) => (chromium ? chromium_type(page, text) : page.keyboard.type(text)),
    reload: () => page.reload({ waitUntil: 'load' }),
    screenshot: (name) => harness.save_screenshot(page, name),
    close: () => page.close(),
  };
}

// A page of chromium or Firefox through puppeteer.
async function puppeteer_page(browser, url, chromium) {
  const run = await harness.open_page(browser, url);
  return face(run.page, run.problems, chromium);
}

// Firefox: Debian's firefox-esr, or MH_FIREFOX.
export function firefox_path() {
  if (process.env.MH_FIREFOX) return process.env.MH_FIREFOX;
  for (const file of ['/usr/bin/firefox-esr', '/usr/bin/firefox']) if (existsSync(file)) return file;
  throw new Error('firefox-esr not found: set MH_FIREFOX');
}

// WebKitGTK's MiniBrowser, or MH_MINIBROWSER.
export function minibrowser_path() {
  if (process.env.MH_MINIBROWSER) return process.env.MH_MINIBROWSER;
  for (const folder of ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib']) {
    if (!existsSync(folder)) continue;
    for (const name of readdirSync(folder).filter((entry) => /^webkit2?gtk-[0-9.]+$/.test(entry)).sort().reverse()) {
      const file = `${folder}/${name}/MiniBrowser`;
      if (existsSync(file)) return file;
    }
  }
  throw new Error('MiniBrowser not found (webkit2gtk-driver): set MH_MINIBROWSER');
}

// Puppeteer's key names for WebDriver: the named keys, KeyX as x, DigitN as N, a character as itself.
const WEBDRIVER_KEYS = {
  Enter: Key.ENTER, Backspace: Key.BACK_SPACE, Tab: Key.TAB, Escape: Key.ESCAPE, Delete: Key.DELETE,
  Insert: Key.INSERT, Home: Key.HOME, End: Key.END, PageUp: Key.PAGE_UP, PageDown: Key.PAGE_DOWN,
  ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT, ArrowUp: Key.ARROW_UP, ArrowDown: Key.ARROW_DOWN,
  Pause: Key.PAUSE, Shift: Key.SHIFT, Control: Key.CONTROL, Alt: Key.ALT, Slash: '/',
  ...Object.fromEntries([...Array(12)].map((_, i) => [`F${i + 1}`, Key[`F${i + 1}`]])),
  ...Object.fromEntries([...Array(10)].map((_, i) => [`Numpad${i}`, Key[`NUMPAD${i}`]])),
};
function webdriver_key(name) {
  if (name.length === 1) return name;
  if (/^Key[A-Z]$/.test(name)) return name.slice(3).toLowerCase();
  if (/^Digit[0-9]$/.test(name)) return name.slice(5);
  if (!(name in WEBDRIVER_KEYS)) throw new Error(`no WebDriver key for ${name}`);
  return WEBDRIVER_KEYS[name];
}

// A free port of 127.0.0.1.
export function free_port() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Waits until something listens on the port.
async function wait_for_port(port, timeout_ms = 10000) {
  for (const deadline = Date.now() + timeout_ms; ;) {
    const open = await new Promise((resolve) => {
      const socket = connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
      socket.once('error', () => resolve(false));
    });
    if (open) return;
    if (Date.now() > deadline) throw new Error(`nothing listens on port ${port}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// An X server of its own for MiniBrowser, on the first free display (Xvfb picks it and says which).
async function start_xvfb() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let said = '';
    server.stdio[3].on('data', (data) => {
      said += data;
      if (said.includes('\n')) resolve(`:${said.trim()}`);
    });
    server.once('error', reject);
    server.once('exit', () => reject(new Error('Xvfb ended before it was ready')));
  });
  return { display, stop: () => server.kill() };
}

// WebKit: MiniBrowser driven by WebKitWebDriver under Xvfb. WebDriver has no console of the page to read, so the
// page's uncaught errors are not seen here.
async function launch_webkit() {
  const xvfb = await start_xvfb();
  const port = await free_port();
  const driver_process = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore',
    env: { ...process.env, DISPLAY: xvfb.display } });
  try {
    await wait_for_port(port);
  } catch (error) {
    driver_process.kill();
    xvfb.stop();
    throw error;
  }
  const drivers = new Set();
  return {
    name: 'webkit',
    async open(url) {
      const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: minibrowser_path(), args: ['--automation'] },
      }).build();
      drivers.add(driver);
      await driver.manage().window().setRect({ width: 1024, height: 640 });
      await driver.get(url);
      return {
        problems: [],
        evaluate: (fn, ...args) => driver.executeScript(`return (${fn}).apply(null, arguments);`, ...args),
        async press(key, modifiers = []) {
          let actions = driver.actions();
          for (const modifier of modifiers) actions = actions.keyDown(webdriver_key(modifier));
          actions = actions.keyDown(webdriver_key(key)).keyUp(webdriver_key(key));
          for (const modifier of [...modifiers].reverse()) actions = actions.keyUp(webdriver_key(modifier));
          await actions.perform();
        },
        async press_held(modifier, keys) {
          let actions = driver.actions().keyDown(webdriver_key(modifier));
          for (const key of keys) actions = actions.keyDown(webdriver_key(key)).keyUp(webdriver_key(key));
          await actions.keyUp(webdriver_key(modifier)).perform();
        },
        type: (text) => driver.actions().sendKeys(text).perform(),
        reload: () => driver.navigate().refresh(),
        screenshot: async (name) => {
          const folder = harness.output_folder();
          await writeFile(path.join(folder, name), Buffer.from(await driver.takeScreenshot(), 'base64'));
        },
        async close() {
          drivers.delete(driver);
          await driver.quit();
        },
      };
    },
    async close() {
      for (const driver of drivers) await driver.quit().catch(() => {});
      driver_process.kill();
      xvfb.stop();
    },
  };
}

// Starts the engine; its open(url) gives a page with evaluate, press, type, screenshot and close.
export async function launch_engine(name) {
  if (name === 'webkit') return launch_webkit();
  const launched = name === 'chromium' ? await harness.launch_browser()
    : { browser: await puppeteer.launch({ browser: 'firefox', executablePath: firefox_path(), headless: true,
      defaultViewport: { width: 1024, height: 640 } }) };
  if (!launched.close) launched.close = () => launched.browser.close();
  return { name, browser: launched.browser, open: (url) => puppeteer_page(launched.browser, url, name === 'chromium'),
    close: launched.close };
}

// The console of the engine's page, read as the harness reads chromium's.
export const read_screen = (page) => page.evaluate(harness.screen_in_page);

// Waits until the engine's page shows exactly the rows (trailing blanks aside) with the cursor on the cell.
export async function expect_screen(page, rows, cursor, what, timeout_ms = 10000) {
  const want = rows.map((row) => row.replace(/\s+$/, ''));
  const deadline = Date.now() + timeout_ms;
  let screen;
  for (;;) {
    screen = await read_screen(page);
    const have = harness.trimmed_rows(screen);
    if (have.length === want.length && have.every((row, y) => row === want[y]) &&
      (!cursor || (screen.cursor.x === cursor.x && screen.cursor.y === cursor.y))) return screen;
    if (Date.now() > deadline) {
      const shown = want.map((row, y) => `${String(y).padStart(2)} |${row}|`).join('\n');
      throw new Error(`timed out waiting for ${what}:\n${harness.show_screen(screen)}\nexpected:\n${shown}` +
        (cursor ? `\ncursor (x, y) = (${cursor.x}, ${cursor.y})` : ''));
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// The fresh menu in the engine's page; the answer 1 then shows the cave.
export async function expect_menu_then_cave(page) {
  const menu = screens.menu();
  await expect_screen(page, screens.full_rows(menu), screens.prompt_cursor(menu), 'the fresh menu');
  await page.type('1');
  await page.press('Enter');
  await expect_screen(page, screens.full_rows(screens.cave(12)), screens.prompt_cursor(screens.cave(12)), 'the cave');
}

// Waits until the engine's page holds the condition (a function run in the page with the argument, which may give a
// promise), 10 s at most.
export async function wait_in_page(page, condition, what, argument) {
  for (const deadline = Date.now() + 10000; !(await page.evaluate(condition, argument));) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}
