// The page's wiring: the terminal emulator as the console's screen (80 x 25, its font scaled to the window, focused
// from the start), every key event taken in the capture phase and handed to the program, the tone's audio, and the
// end of a run (the last screen stays; a new run is offered below the console).
'use strict';

const CONSOLE_COLUMNS = 80;
const CONSOLE_ROWS = 25;
const PROBE_FONT_SIZE = 20;

const consoleTerminal = new Terminal({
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
consoleTerminal.attachCustomKeyEventHandler(() => false);
consoleTerminal.open(document.getElementById('console'));

// The room the console may take: the window less a small margin and the line of the new-run offer below it.
function pageRoom() {
  const offer = document.getElementById('ended');
  const style = window.getComputedStyle(offer);
  const below = offer.offsetHeight + parseFloat(style.marginTop) + parseFloat(style.marginBottom);
  return { width: window.innerWidth - 8, height: window.innerHeight - below - 8 };
}

// The largest font size at which all 80 x 25 cells fit the room: a first guess in proportion, then smaller sizes
// until the cells fit (a cell's size does not grow exactly in proportion to the font's).
function pageFitFont() {
  const screen = consoleTerminal.element.querySelector('.xterm-screen');
  const room = pageRoom();
  const measure = () => screen.getBoundingClientRect();
  let box = measure();
  if (box.width === 0 || box.height === 0) return;
  let size = consoleTerminal.options.fontSize;
  const guess = Math.max(6, Math.floor(size * Math.min(room.width / box.width, room.height / box.height)));
  if (guess !== size) {
    size = guess;
    consoleTerminal.options.fontSize = size;
    box = measure();
  }
  while (size > 6 && (box.width > room.width || box.height > room.height)) {
    size -= 1;
    consoleTerminal.options.fontSize = size;
    box = measure();
  }
}
pageFitFont();
window.addEventListener('resize', pageFitFont);
consoleTerminal.focus();

let pageRunning = true;
let pageAudio = null;

// The tone needs an audio context, which a browser allows only once the user has pressed a key.
function pageWakeAudio() {
  try {
    if (pageAudio === null && typeof AudioContext === 'function') pageAudio = new AudioContext();
    else if (pageAudio !== null && pageAudio.state === 'suspended') pageAudio.resume().catch(() => {});
  } catch (error) {
    pageAudio = null;
  }
}

// Every key the page gets while the program runs goes to the console; the browser's own action (F5, Backspace,
// the menus) does not happen. Keys the browser keeps for itself (Ctrl+W, Ctrl+T, Ctrl+N) never arrive.
function pageKey(event, down) {
  if (!pageRunning) return;
  event.preventDefault();
  event.stopPropagation();
  if (down) pageWakeAudio();
  const key = keysTranslate(event, down);
  if (key === null || typeof Module._web_console_key !== 'function') return;
  Module._web_console_key(down ? 1 : 0, key[0], key[1], key[2], key[3]);
  if (Module.mhWake) Module.mhWake();
}
window.addEventListener('keydown', (event) => pageKey(event, true), true);
window.addEventListener('keyup', (event) => pageKey(event, false), true);
// Typed text never reaches the emulator by another way (a paste, an input method).
window.addEventListener('paste', (event) => { if (pageRunning) event.preventDefault(); }, true);

// The end of a run: keys belong to the page again, and a new run is offered.
function pageEnded(status, interrupted) {
  pageRunning = false;
  document.body.dataset.ended = interrupted ? 'interrupted' : String(status);
  const offer = document.getElementById('ended');
  offer.hidden = false;
  document.getElementById('new-run').focus();
}
document.getElementById('new-run').addEventListener('click', () => window.location.reload());

var Module = {
  mhWrite: (bytes) => consoleTerminal.write(bytes),
  mhAudio: () => pageAudio,
  mhEnded: pageEnded,
  mhWake: null,
  // The program writes no diagnostics; nothing of the run-time's reaches the page's console either.
  print: () => {},
  printErr: () => {},
};
// The console's emulator, for whoever looks at the page from outside (the browser tests, the benchmarks).
window.mammothHunt = { terminal: consoleTerminal };
