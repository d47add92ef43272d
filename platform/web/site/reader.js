// What a screen reader gets of the console. The screen's rows as text, kept up to date, so that the current screen
// can be reviewed row by row; and one polite live region (a log) that announces what the program writes: each
// screen's lines once and in order as they are written, the prompt's row up to the prompt when the program waits for
// an answer, after a cleared screen the new screen alone, and never the echo of keys typed at a prompt (a screen
// reader speaks typed keys itself). What a run's end adds is announced when it ends.
//
// The lines reach the log as one message once the output has been quiet for a moment, not one element per line: a
// screen reader speaks each new message at once, cutting off the one before, so lines added one by one are heard as
// the last alone. The first message waits until the page has loaded and settled, as a screen reader ignores a live
// region while the page loads and then speaks the page's own arrival over it.
//
// The log is fed from the emulator's buffer after each write of the program, and from the screen clears the
// emulator parses: a clear of the whole display is a new screen. A line end typed at a prompt ends its answer: what
// is written on the answer's rows before that is its echo.
'use strict';

const reader = {
  terminal: null,
  rows: null,            // the element holding the screen's rows
  log: null,             // the live region
  next: 0,               // buffer line: the first not yet announced
  input: null,           // { line: the prompt's buffer line, line_ends: line ends typed before it }
  echo_end: 0,           // buffer line: the last the echo of the answer has reached
  line_ends: 0,          // line ends typed so far
  sentinel: null,        // { marker, line }: a scrollback line, whose marker shows how many lines were trimmed
  erased_below_top: false,  // the display has been erased from the second row down: an erased first row clears it
  repaint_next: false,   // the console has a new size: the program's next write draws the same screen again
  repainting: false,     // that write is being parsed
  waiting: () => false,  // whether the program waits for a key
  pending: [],           // lines gathered for the next message
  quiet: null,           // the timer that gives them once the output has been quiet
  settled: false,        // the page has loaded and settled: messages may be given
  stale: false,          // a screen clear came while lines were pending: the log empties at the next message
};

// How long the output must be quiet before the lines gathered are given as one message; a screen's writes follow
// each other closer than this, and a player's answer comes later.
const READER_QUIET_MS = 150;
// How long after the page's load the first message waits: a screen reader speaks the page's arrival (its title, that
// it has loaded, its landmarks, the focused entry) in that time, each cutting off what it spoke before.
const READER_SETTLE_MS = 1500;

// The emulator's buffer.
function reader_buffer() {
  return reader.terminal.buffer.active;
}

// The buffer line of the cursor.
function reader_cursor_line() {
  const buffer = reader_buffer();
  return buffer.baseY + buffer.cursorY;
}

// Keeps the lines the reader holds on their text as the scrollback loses lines off its top. The lines are numbers,
// not markers, because the emulator drops the markers of every row it erases; a marker on a scrollback line (which
// nothing erases) counts the lines lost.
function reader_follow_trim() {
  const sentinel = reader.sentinel;
  if (sentinel !== null) {
    const lost = sentinel.marker.isDisposed ? sentinel.line + 1 : sentinel.line - sentinel.marker.line;
    if (lost > 0) {
      reader.next = Math.max(0, reader.next - lost);
      reader.echo_end = Math.max(0, reader.echo_end - lost);
      if (reader.input !== null) reader.input.line = Math.max(0, reader.input.line - lost);
    }
    sentinel.marker.dispose();
    reader.sentinel = null;
  }
  const buffer = reader_buffer();
  if (buffer.baseY === 0) return;
  const line = buffer.baseY - 1;
  reader.sentinel = { marker: reader.terminal.registerMarker(line - reader_cursor_line()), line };
}

// The text of a buffer line, trailing blanks cut.
function reader_text(y) {
  const line = reader_buffer().getLine(y);
  return line ? line.translateToString(true) : '';
}

// Gathers a line for the live region's next message, given once the output has been quiet.
function reader_say(text) {
  reader.pending.push(text);
  clearTimeout(reader.quiet);
  reader.quiet = setTimeout(reader_give, READER_QUIET_MS);
}

// Gives the lines gathered to the live region as one message (a line each), once the page has settled.
function reader_give() {
  clearTimeout(reader.quiet);
  reader.quiet = null;
  if (reader.pending.length === 0 || !reader.settled) return;
  const message = document.createElement('div');
  message.textContent = reader.pending.join('\n');
  reader.pending = [];
  if (reader.stale) reader.log.replaceChildren(message);
  else reader.log.append(message);
  reader.stale = false;
}

// The page has loaded: the first message is given once the screen reader has spoken the page's arrival.
function reader_page_loaded() {
  setTimeout(() => {
    reader.settled = true;
    if (reader.quiet === null) reader_give();
  }, READER_SETTLE_MS);
}

// Whether a buffer line holds the prompt and the echo of its answer.
function reader_in_echo(y) {
  return reader.input !== null && y >= reader.input.line && y <= reader.echo_end;
}

// Announces the lines from the first not yet announced up to (not with) the line `end`, the echo left out.
function reader_announce_up_to(end) {
  for (let y = reader.next; y < end; ++y) {
    const text = reader_text(y).trim();
    if (text !== '' && !reader_in_echo(y)) reader_say(text);
  }
  reader.next = Math.max(end, reader.next);
}

// The rows of the screen as text, each in its own element, read as a line; only rows that changed are touched.
function reader_show_screen() {
  const terminal = reader.terminal;
  const buffer = reader_buffer();
  while (reader.rows.children.length < terminal.rows) {
    // A row of its own role: an element that was empty when the accessibility tree was built still counts as one.
    const row = document.createElement('div');
    row.setAttribute('role', 'paragraph');
    reader.rows.append(row);
  }
  while (reader.rows.children.length > terminal.rows) reader.rows.lastChild.remove();
  for (let y = 0; y < terminal.rows; ++y) {
    const text = reader_text(buffer.baseY + y);
    const row = reader.rows.children[y];
    if (row.textContent !== text) row.textContent = text;
  }
}

// A screen clear, as the emulator parses it. The program's writer clears a screen by erasing the display from the
// second row down and then the whole first row (ED from the top-left cell counts as well): that starts a new screen,
// and the live region holds that screen alone. A clear that draws the same screen at a new size is no new screen.
function reader_erased_display(params) {
  const buffer = reader_buffer();
  const mode = params.length > 0 ? params[0] : 0;
  reader.erased_below_top = mode === 0 && buffer.cursorX === 0 && buffer.cursorY === 1;
  if (mode === 2 || (mode === 0 && buffer.cursorX === 0 && buffer.cursorY === 0)) reader_new_screen();
  return false;
}

// An erased line: the whole first row, right after the rows below it, completes a clear.
function reader_erased_line(params) {
  const buffer = reader_buffer();
  const mode = params.length > 0 ? params[0] : 0;
  if (reader.erased_below_top && mode === 2 && buffer.cursorY === 0) reader_new_screen();
  reader.erased_below_top = false;
  return false;
}

// The screen has been cleared: what the live region holds goes, and the new screen's lines start at its top. Lines
// of the screen before still gathered are given first, and the log then empties with the new screen's first message.
function reader_new_screen() {
  reader.erased_below_top = false;
  if (reader.repainting) return;
  reader_follow_trim();
  if (reader.settled && reader.pending.length > 0) {
    reader_give();
    reader.stale = true;
  } else {
    reader.pending = [];
    reader.log.replaceChildren();
  }
  reader.input = null;
  reader.next = reader_buffer().baseY;
}

// After a write the program made with line_ends typed before it: the screen's rows, and what is new to announce.
function reader_written(line_ends, repaint) {
  reader_show_screen();
  reader_follow_trim();
  const buffer = reader_buffer();
  const cursor_line = reader_cursor_line();
  if (repaint) {
    // The same screen drawn at the new size: nothing is new; the prompt's row (if any) is where the cursor is.
    reader.repainting = false;
    if (reader.input !== null) reader.input.line = cursor_line;
    reader.echo_end = cursor_line;
    reader.next = cursor_line + 1;
    return;
  }
  if (reader.input !== null && reader.input.line_ends === line_ends) {
    // Still the same answer: every row it has reached below the prompt is its echo.
    let last = Math.max(cursor_line, reader.echo_end);
    for (let y = last + 1; y < buffer.length; ++y) if (reader_text(y).trim() !== '') last = y;
    reader.echo_end = last;
    return;
  }
  reader_announce_up_to(cursor_line);
  reader.input = null;
  if (!reader.waiting()) return;
  // A prompt: its row up to the cursor is announced, and what is typed from now on is the answer's echo.
  const prompt = reader_text(cursor_line).slice(0, buffer.cursorX).trim();
  if (prompt !== '') reader_say(prompt);
  reader.input = { line: cursor_line, line_ends };
  reader.echo_end = cursor_line;
  reader.next = cursor_line + 1;
}

// Hands the program's bytes to the emulator; the reader looks at them once they are parsed. A drawing at a new size
// is marked by an empty write in front of it, whose callback comes just before the emulator parses it.
function reader_write(bytes) {
  const line_ends = reader.line_ends;
  const repaint = reader.repaint_next;
  reader.repaint_next = false;
  if (repaint) reader.terminal.write('', () => { reader.repainting = true; });
  reader.terminal.write(bytes, () => reader_written(line_ends, repaint));
}

// Notes a key handed to the program: a line end (Enter, Ctrl+M, Ctrl+J) ends the answer typed at a prompt.
function reader_note_key(down, key) {
  if (down && (key[2] === 13 || key[2] === 10)) reader.line_ends += 1;
}

// The console has taken a new size: the program draws its screen again.
function reader_resized() {
  reader.repaint_next = true;
  reader_show_screen();
}

// The run has ended: once the last write is parsed, the last row if it is new and not an answer, given at once. The
// page's offer of a new run is no message: the focus on its button speaks it.
function reader_ended() {
  reader.terminal.write('', () => {
    reader_show_screen();
    reader_follow_trim();
    reader_announce_up_to(reader_cursor_line() + 1);
    reader_give();
  });
}

// Follows the emulator with the page's screen rows and live region (elements of the page from the start, so that the
// log is in the accessibility tree, empty, before anything is written to it). waiting tells whether the program
// waits for a key.
function reader_attach(terminal, waiting) {
  reader.terminal = terminal;
  reader.waiting = waiting;
  reader.rows = document.getElementById('screen-text');
  reader.log = document.getElementById('spoken');
  terminal.parser.registerCsiHandler({ final: 'J' }, reader_erased_display);
  terminal.parser.registerCsiHandler({ final: 'K' }, reader_erased_line);
  reader_show_screen();
  if (document.readyState === 'complete') reader_page_loaded();
  else window.addEventListener('load', reader_page_loaded, { once: true });
}
