// The scenarios that every console plays (tests/scenarios.json) on the page: the runner, which waits for each screen
// through harness.expect_screen (the console read by harness.read_screen), and type_key, how chromium types one item
// of a step's keys. Another engine brings its own way to type and to expect a screen to play(): engine_type_key
// types through the page of tests/web/engines.mjs, whose expect_screen reads the console in any engine.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as harness from './harness.mjs';
import * as screens from './screens.mjs';

const FILE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../scenarios.json');
const DATA = JSON.parse(readFileSync(FILE, 'utf8'));
export const SCENARIOS = DATA.scenarios;
const KEY_NAMES = new Set(DATA['key names']);
const MODIFIERS = { 'Ctrl+': 'Control', 'Alt+': 'Alt', 'Shift+': 'Shift' };
const HUNTS = { 'hunt not close': screens.HUNT_NOT_CLOSE, 'hunt no spear': screens.HUNT_NO_SPEAR,
  'hunt won': screens.HUNT_WON };

// The scenario of that name.
export const named = (name) => SCENARIOS.find((scenario) => scenario.name === name);

// A text of the file: a string, or a list of strings joined.
const text = (value) => (typeof value === 'string' ? value : value.join(''));

// True when an item of a step's keys names a key; any other item is text to type.
export const is_key = (item) => typeof item === 'string' &&
  (KEY_NAMES.has(item) || Object.keys(MODIFIERS).some((prefix) => item.startsWith(prefix)));

// The screen's [width, height] that the scenario is played on.
export const size = (scenario) => scenario.size || [screens.COLUMNS, screens.ROWS];

// The status that the scenario's last answer ends the program with, or undefined when it leaves it running.
export const ending = (scenario) => scenario.steps.at(-1).ends;

// Why the page does not play the scenario, or undefined when it does: the page's console is always 80 x 25.
export function skip_reason(scenario, console_name) {
  const reason = scenario['not on']?.[console_name];
  if (reason) return reason;
  const [width, height] = size(scenario);
  if (width !== screens.COLUMNS || height !== screens.ROWS) return `the page has no screen of ${width} x ${height}`;
  return undefined;
}

// The rows of a screen as an expect of the file gives it, and the cursor awaited on it.
function screen(expected) {
  if (expected.rows) return { rows: expected.rows, cursor: { x: expected.cursor[0], y: expected.cursor[1] } };
  const held = expected.held || [];
  let rows;
  if (expected.screen === 'menu') rows = screens.menu(held);
  else if (expected.screen === 'cave') rows = screens.cave(expected.shells, held);
  else if (expected.screen === 'not enough') rows = screens.not_enough(expected.shells, held, expected.answer);
  else rows = HUNTS[expected.screen];
  return { rows, cursor: screens.prompt_cursor(rows) };
}

// The rows and the cursor of a line being edited: the rows above it, then the prompt and the line wrapped at the
// screen's width, the cursor on the cell of the edit position.
function line_screen(scenario, line, at) {
  const [width] = size(scenario);
  const above = scenario.above || screens.menu().slice(0, -1);
  const shown = screens.PROMPT + line;
  const rows = [...above];
  for (let start = 0; start < shown.length; start += width) rows.push(shown.slice(start, start + width));
  const cell = screens.PROMPT.length + at;
  return { rows, cursor: { x: cell % width, y: above.length + Math.floor(cell / width) } };
}

// The DevTools session of each page, for the characters that puppeteer's keyboard layout lacks.
const sessions = new WeakMap();

// Types one item of a step's keys in chromium: a key name as puppeteer names it (with its modifiers held), or text,
// its characters beyond ASCII sent through the DevTools protocol as a keyboard with that character sends them.
export async function type_key(page, item) {
  if (!is_key(item)) {
    for (const ch of text(item)) {
      if (/^[\x20-\x7e\r]$/.test(ch)) {
        await page.keyboard.type(ch);
      } else {
        if (!sessions.has(page)) sessions.set(page, await page.createCDPSession());
        await harness.protocol_key(sessions.get(page), { key: ch, code: 'KeyQ', keyCode: 81 });
      }
    }
    return;
  }
  const { name, held } = key_press(item);
  for (const modifier of held) await page.keyboard.down(modifier);
  await page.keyboard.press(name);
  for (const modifier of held.reverse()) await page.keyboard.up(modifier);
}

// An item that names a key as puppeteer names the key, with the modifiers held while it is pressed, in order.
function key_press(item) {
  const held = [];
  let key = item;
  for (let prefix = Object.keys(MODIFIERS).find((p) => key.startsWith(p)); prefix;
    prefix = Object.keys(MODIFIERS).find((p) => key.startsWith(p))) {
    held.push(MODIFIERS[prefix]);
    key = key.slice(prefix.length);
  }
  return { name: { Left: 'ArrowLeft', Right: 'ArrowRight', Up: 'ArrowUp', Down: 'ArrowDown' }[key] || key, held };
}

// Types one item of a step's keys through a page of an engine (tests/web/engines.mjs): a key by puppeteer's name
// with its modifiers held, text as its characters, each carriage return of it as Enter (WebDriver's text has no
// carriage return of its own).
export async function engine_type_key(page, item) {
  if (is_key(item)) {
    const { name, held } = key_press(item);
    await page.press(name, held);
    return;
  }
  for (const piece of text(item).split(/(\r)/)) {
    if (piece === '\r') await page.press('Enter');
    else if (piece) await page.type(piece);
  }
}

// Plays the scenario's steps on the page; gives the status that its last answer ends the program with. The engine's
// type (one item of a step's keys) and expect_screen (harness.expect_screen's arguments) default to chromium's.
export async function play(page, scenario, { type = type_key, expect_screen = harness.expect_screen } = {}) {
  let waiting = null; // the screen whose prompt takes the next answer
  let line = '';
  const expect = (rows, cursor, what) => expect_screen(page, screens.full_rows(rows), cursor, what);
  for (const [index, step] of scenario.steps.entries()) {
    const what = `step ${index + 1} of "${scenario.name}"`;
    for (const item of step.keys || []) await type(page, item);
    if (step.answer !== undefined) {
      if (step.answer) await type(page, step.answer);
      const echo = screens.answered(waiting, step.answer);
      await expect(echo, { x: (screens.PROMPT + step.answer).length, y: waiting.length - 1 },
        `the echo of ${JSON.stringify(step.answer)} at ${what}`);
      await type(page, 'Enter');
      // Nothing is written after an answer that ends the program: the cursor stands at the start of the row below.
      if (step.ends !== undefined) await expect(echo, { x: 0, y: waiting.length }, `the last screen at ${what}`);
    }
    if (step.expect) {
      const shown = screen(step.expect);
      waiting = shown.rows;
      await expect(shown.rows, shown.cursor, what);
    }
    if (step.at !== undefined) {
      if (step.line !== undefined) line = text(step.line);
      const shown = line_screen(scenario, line, step.at);
      await expect(shown.rows, shown.cursor, `the line ${JSON.stringify(line)} at ${step.at} after ${what}`);
    }
  }
  return ending(scenario);
}
