// The game's screens as rows of text from the top of a cleared screen (tests/screens.json); a screen that waits for
// an answer ends with the prompt row, behind which the cursor stands. A line being edited is laid out where the
// scenarios are (tests/e2e/scenarios.py), which menu_with_line asks.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const DATA = JSON.parse(readFileSync(path.resolve(HERE, '../screens.json'), 'utf8'));
export const SCENARIOS_PROGRAM = path.resolve(HERE, '../e2e/scenarios.py');

export const PROMPT = DATA.prompt;
export const ROWS = 25;
export const COLUMNS = 80;
export const SPEAR = 1;
export const STONES = 3;
export const KNIFE = 4;

// The screen of that name of the file, its held items (item numbers) and seashells filled in.
function drawn(name, shells = 12, held = []) {
  const names = [...new Set(held)].sort((a, b) => a - b).map((n) => DATA.items[n - 1]);
  return DATA.screens[name].flatMap((row) => (row === '{held}' ? (names.length ? names : [DATA['nothing held']])
    : [row.replace('{shells}', String(shells))]));
}

export const menu = (held = []) => drawn('menu', 12, held);
export const cave = (shells = 12, held = []) => drawn('cave', shells, held);
export const HUNT_NOT_CLOSE = drawn('hunt not close');
export const HUNT_WON = drawn('hunt won');

// The screen with the answer typed behind its last prompt.
export const answered = (screen, answer) => [...screen.slice(0, -1), PROMPT + answer];

// The cursor cell right behind the prompt of a screen drawn from the top row.
export const prompt_cursor = (screen) => ({ x: PROMPT.length, y: screen.length - 1 });

// All 25 rows of the console showing the screen, trailing blanks cut.
export function full_rows(screen) {
  const rows = screen.map((row) => row.replace(/\s+$/, ''));
  while (rows.length < ROWS) rows.push('');
  return rows;
}

// The menu with the line typed behind its prompt, wrapped at 80 columns, as all 25 rows, and the cursor on the edit
// position (counted in characters from the line's start).
export function menu_with_line(line, position) {
  const shown = JSON.parse(execFileSync('python3', [SCENARIOS_PROGRAM, 'line', line, String(position)],
    { encoding: 'utf8' }));
  return { rows: full_rows(shown.screen), cursor: { x: shown.cursor[0], y: shown.cursor[1] } };
}
