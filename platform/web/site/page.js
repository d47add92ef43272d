// The page's wiring: the terminal emulator as the console's screen (80 x 25 or what fits the window, fit.js; focused
// from the start), every key event taken in the capture phase and handed to the program, text from soft keyboards
// and pastes as keys (text_input.js), the screen for screen readers (reader.js), the tone's audio, and the end of a
// run (the last screen stays; a new run is offered below the console).
// This script and the program's glue run before the terminal emulator's script has arrived, so that the program is
// compiled, instantiated and started while it downloads; page_start, run once the emulator is there, opens the
// console.
'use strict';

const CONSOLE_COLUMNS = 80;
const CONSOLE_ROWS = 25;
const PROBE_FONT_SIZE = 20;

const console_options = {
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
};
let console_terminal = null;
let page_running = true;
let page_audio = null;

// The console's size as the program reads it (web_library_size): one number, columns * 65536 + rows.
function page_set_size(columns, rows) {
  Module.mh_size = columns * 65536 + rows;
}

// A new size of the console (the fit tells it, once the console is open): the program takes it at its next step and
// draws its screen again. A program not yet running draws its first screen at that size, which is no drawing again.
function page_resized(columns, rows) {
  page_set_size(columns, rows);
  if (!loader.ready) return;
  reader_resized();
  page_wake();
}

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
// A paste's shortcut keeps its default action, so that the paste comes (text_input.js types it).
function page_key(event, down) {
  if (!page_running) return;
  if (down) page_wake_audio();
  if (text_input_soft_key(event, down)) return;
  const paste = text_input_paste_key(event);
  if (paste === null) event.preventDefault();
  event.stopPropagation();
  const key = keys_translate(event, down);
  if (key === null || paste === 'system') return;
  page_hand_key(down, key);
  if (down) text_input_note_key(key);
  page_wake();
}

// Hands a console key event (a key down or up) to the program.
function page_hand_key(down, key) {
  loader_key(down, key[0], key[1], key[2], key[3]);
  reader_note_key(down, key);
}

// Hands a character that came as text to the program, as a key down and up.
function page_hand_text(code_point) {
  loader_text(code_point);
}

// Lets the program run if it waits for a key.
function page_wake() {
  if (Module.mh_wake) Module.mh_wake();
}

// The end of a run: keys belong to the page again, and a new run is offered.
function page_ended(status, interrupted) {
  page_running = false;
  document.body.dataset.ended = interrupted ? 'interrupted' : String(status);
  const offer = document.getElementById('ended');
  offer.hidden = false;
  // The console makes room for the offer's line at once, before the page is drawn again.
  fit_console(console_terminal, page_resized);
  text_input_end();
  document.getElementById('new-run').focus();
  reader_ended();
}

// The program's output while the console is not open yet: handed to it, in order, once it is.
const page_output = [];
function page_write(bytes) {
  if (console_terminal === null) page_output.push(bytes);
  else reader_write(bytes);
}

// The program's module, read by its glue as that runs next: the program is fetched, compiled and instantiated now.
var Module = loader_attach({
  mh_write: page_write,
  mh_size: 0,
  mh_audio: () => page_audio,
  mh_ended: page_ended,
  mh_wake: null,
  // The program writes no diagnostics; nothing of the run-time's reaches the page's console either.
  print: () => {},
  printErr: () => {},
});

// The console's size and font as the fit will take them, from the window and a model of the emulator's cells,
// known before the emulator's script has arrived: the program may then start at that size, its first screen kept
// until the console opens. Where the browser gives no model, the program starts with the console.
const page_opening = fit_opening(console_options, CONSOLE_COLUMNS, CONSOLE_ROWS);
if (page_opening !== null) {
  console_options.cols = page_opening.columns;
  console_options.rows = page_opening.rows;
  console_options.fontSize = page_opening.font;
  page_set_size(page_opening.columns, page_opening.rows);
  loader_start();
}

// The page once the terminal emulator's script has run: the console opened at that size and font (so that it
// measures and draws its cells once, not again at each size tried), the keys, the screen reader's rows, what the
// program has written so far, and then the fit that follows the window from now on.
function page_start() {
  console_terminal = new Terminal(console_options);
  // The emulator's own key handling is off: the console reads the keys itself.
  console_terminal.attachCustomKeyEventHandler(() => false);
  console_terminal.open(document.getElementById('console'));
  window.addEventListener('keydown', (event) => page_key(event, true), true);
  window.addEventListener('keyup', (event) => page_key(event, false), true);
  text_input_attach(console_terminal, document.getElementById('console'), { running: () => page_running,
    key: page_hand_key, text: page_hand_text, wake: page_wake });
  reader_attach(console_terminal, () => Boolean(Module.mh_wake));
  for (const bytes of page_output.splice(0)) reader_write(bytes);
  document.getElementById('new-run').addEventListener('click', () => window.location.reload());
  // The console's emulator, for whoever looks at the page from outside (the browser tests, the benchmarks).
  window.mammoth_hunt = { terminal: console_terminal };
  if (page_opening === null) {
    page_set_size(console_terminal.cols, console_terminal.rows);
    loader_start();
  }
  // Should the window have changed since, the program is told the new size and draws its screen again.
  fit_attach(console_terminal, page_resized);
  // A failed load that came first keeps the keyboard on its retry.
  if (!loader_failed()) text_input_focus();
  loader_opened();
}
