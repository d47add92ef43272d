// The page's wiring: the terminal emulator as the console's screen (80 x 25, its font scaled to the window, focused
// from the start), every key event taken in the capture phase and handed to the program, the tone's audio, and the
// end of a run (the last screen stays; a new run is offered below the console).
'use strict';

const CONSOLE_COLUMNS = 80;
const CONSOLE_ROWS = 25;
const PROBE_FONT_SIZE = 20;

const console_terminal = new Terminal({
  cols: CONSOLE_COLUMNS,
  rows: CONSOLE_ROWS,
  cursorBlink: true,
  cursorStyle: 'underline',
  cursorInactiveStyle: 'underline',
  disableStdin: true,
  scrollback: 1000,
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Consolas, "Courier New", monospace',
  fontSize: PROBE_FONT_SIZE,
  lineHeight: 1,
  letterSpacing: 0,
  customGlyphs: true,
  theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa' },
});
// The emulator's own key handling is off: the console reads the keys itself.
console_terminal.attachCustomKeyEventHandler(() => false);
console_terminal.open(document.getElementById('console'));

// The room the console may take: the window less a small margin and the line of the new-run offer below it.
function page_room() {
  const offer = document.getElementById('ended');
  const style = window.getComputedStyle(offer);
  const below = offer.offsetHeight + parseFloat(style.marginTop) + parseFloat(style.marginBottom);
  return { width: window.innerWidth - 8, height: window.innerHeight - below - 8 };
}

// The largest font size at which all 80 x 25 cells fit the room: a first guess in proportion, then smaller sizes
// until the cells fit (a cell's size does not grow exactly in proportion to the font's).
function page_fit_font() {
  const screen = console_terminal.element.querySelector('.xterm-screen');
  const room = page_room();
  const measure = () => screen.getBoundingClientRect();
  let box = measure();
  if (box.width === 0 || box.height === 0) return;
  let size = console_terminal.options.fontSize;
  const guess = Math.max(6, Math.floor(size * Math.min(room.width / box.width, room.height / box.height)));
  if (guess !== size) {
    size = guess;
    console_terminal.options.fontSize = size;
    box = measure();
  }
  while (size > 6 && (box.width > room.width || box.height > room.height)) {
    size -= 1;
    console_terminal.options.fontSize = size;
    box = measure();
  }
}
page_fit_font();
window.addEventListener('resize', page_fit_font);
console_terminal.focus();

let page_running = true;
let page_audio = null;

// The tone needs an audio context, which a browser allows only once the user has pressed a key.
function page_wake_audio() {
  try {
    if (page_audio === null && typeof AudioContext === 'function') page_audio = new AudioContext();
    else if (page_audio !== null && page_audio.state === 'suspended') page_audio.resume().catch(() => {});
  } catch (error) {
    page_audio = null;
  }
}

// Every key the page gets while the program runs goes to the console; the browser's own action (F5, Backspace,
// the menus) does not happen. Keys the browser keeps for itself (Ctrl+W, Ctrl+T, Ctrl+N) never arrive.
function page_key(event, down) {
  if (!page_running) return;
  event.preventDefault();
  event.stopPropagation();
  if (down) page_wake_audio();
  const key = keys_translate(event, down);
  if (key !== null) loader_key(down, key[0], key[1], key[2], key[3]);
}
window.addEventListener('keydown', (event) => page_key(event, true), true);
window.addEventListener('keyup', (event) => page_key(event, false), true);
// Typed text never reaches the emulator by another way (a paste, an input method).
window.addEventListener('paste', (event) => { if (page_running) event.preventDefault(); }, true);

// The end of a run: keys belong to the page again, and a new run is offered.
function page_ended(status, interrupted) {
  page_running = false;
  document.body.dataset.ended = interrupted ? 'interrupted' : String(status);
  const offer = document.getElementById('ended');
  offer.hidden = false;
  document.getElementById('new-run').focus();
}
document.getElementById('new-run').addEventListener('click', () => window.location.reload());

var Module = loader_attach({
  mh_write: (bytes) => console_terminal.write(bytes),
  mh_audio: () => page_audio,
  mh_ended: page_ended,
  mh_wake: null,
  // The program writes no diagnostics; nothing of the run-time's reaches the page's console either.
  print: () => {},
  printErr: () => {},
});
// The console's emulator, for whoever looks at the page from outside (the browser tests, the benchmarks).
window.mammoth_hunt = { terminal: console_terminal };
