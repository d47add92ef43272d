// The game's screens as rows of text from the top of a cleared screen; a screen that waits for an answer ends with
// the prompt row, behind which the cursor stands.
export const PROMPT = '? ';
export const ROWS = 25;
export const COLUMNS = 80;

const ITEMS = [
  ['SPEAR', '4'],
  ['DIGGING STICK', '2'],
  ['FIRE-MAKING STONES', '3'],
  ['KNIFE', '3'],
  ['MAMMOTH HIDE', '3'],
  ['EXTRA FOOD', '2'],
];
export const SPEAR = 1;
export const STONES = 3;
export const KNIFE = 4;

// A whole number as the game prints it: a blank in front unless negative.
const number = (value) => (value < 0 ? String(value) : ` ${value}`);

// The holdings block: an empty row, YOU HAVE:, the items held in item-number order or NOTHING, an empty row.
export function holdings(held = []) {
  const names = [...new Set(held)].sort((a, b) => a - b).map((n) => ITEMS[n - 1][0]);
  return ['', 'YOU HAVE:', ...(names.length ? names : ['NOTHING']), ''];
}

export function menu(held = []) {
  return [...holdings(held), 'PICK ONE:', '1) GO TO SUPPLY CAVE', '2) GO ON MAMMOTH HUNT', '3) START OVER', PROMPT];
}

export function cave(shells = 12, held = []) {
  return ['WELCOME TO THE HUNT SUPPLY CAVE.', `YOU HAVE ${number(shells)} SEASHELLS TO TRADE`, '', ...holdings(held),
    ...ITEMS.map(([name, price], i) => `${number(i + 1)}) ${name} ${price} SHELLS`), ' 7) LEAVE SUPPLY CAVE', '',
    'CHOOSE ITEM', PROMPT];
}

// The cave after an item it cannot sell was chosen: the answer row, the message and the pause.
export const not_enough = (shells, held, answer) => [...answered(cave(shells, held), answer), 'NOT ENOUGH SHELLS',
  PROMPT];

export const HUNT_NOT_CLOSE = ['', 'YOU FIND A MAMMOTH HERD.', "YOU CAN'T GET CLOSE. RETURN HOME", PROMPT];
export const HUNT_NO_SPEAR = ['', 'YOU FIND A MAMMOTH HERD.', 'YOU HAVE NO SPEAR. RETURN HOME', PROMPT];
export const HUNT_WON = ['', 'YOU FIND A MAMMOTH HERD.', 'YOU KILL A MAMMOTH!', 'YOU CUT IT UP AND HEAD HOME',
  'BUT IT STARTS TO SNOW', 'YOU MAKE A FIRE AND STAY WARM.', 'YOU ARE A MASTER HUNTER!!', 'PLAY AGAIN? Y/N', PROMPT];
export const WINNING_KIT = [SPEAR, KNIFE, STONES];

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
  const shown = menu();
  const prompt_row = shown.length - 1;
  const text = PROMPT + line;
  const rows = [...shown.slice(0, -1)];
  for (let start = 0; start === 0 || start < text.length; start += COLUMNS) {
    rows.push(text.slice(start, start + COLUMNS));
  }
  const cell = PROMPT.length + position;
  return { rows: full_rows(rows), cursor: { x: cell % COLUMNS, y: prompt_row + Math.floor(cell / COLUMNS) } };
}
