// The console's size from the room the window gives it, as a terminal's size comes from its window: 80 x 25 wherever
// 80 columns fit at a readable font (12 CSS px or more, as legibility audits count it), else as many columns (at
// least 40) and rows (10 to 25) as fit at that font, and a smaller font only where 40 columns or 10 rows do not fit
// even so. The room is the visual viewport's, so that a soft keyboard opening over the page shrinks the console and
// the console (with the prompt's row) stays in view; the console never reaches past the window's edges.
'use strict';

const FIT_COLUMNS = 80;
const FIT_ROWS = 25;
const FIT_LEAST_COLUMNS = 40;
const FIT_LEAST_ROWS = 10;
const FIT_READABLE_FONT = 12;
const FIT_SMALLEST_FONT = 4;
const FIT_MARGIN = 8;
// The font size the first guess is scaled from.
const FIT_PROBE_FONT = 20;

// The room the console may take, in CSS px at the page's own scale: the visible part of the window less a small
// margin and, once a run has ended, the line of the new-run offer below the console (until then the console takes
// all the room, and the offer's line shrinks it when it comes). A pinch zoom shrinks the visual viewport by its
// scale, which is taken out again, so that zooming in enlarges the console rather than refitting it.
function fit_room() {
  const offer = document.getElementById('ended');
  let below = 0;
  if (!offer.hidden) {
    const style = window.getComputedStyle(offer);
    below = offer.offsetHeight + parseFloat(style.marginTop) + parseFloat(style.marginBottom);
  }
  const view = window.visualViewport;
  let width = window.innerWidth;
  let height = window.innerHeight;
  if (view) {
    width = Math.min(width, view.width * view.scale);
    height = Math.min(height, view.height * view.scale);
  }
  return { width: width - FIT_MARGIN, height: height - below - FIT_MARGIN, full_height: height };
}

// The size of one cell at the font size (set on the emulator as it is measured).
function fit_cell(terminal, font) {
  if (terminal.options.fontSize !== font) terminal.options.fontSize = font;
  const box = terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
  return { width: box.width / terminal.cols, height: box.height / terminal.rows };
}

// The canvas whose text metrics stand for the emulator's, made at the first use.
let fit_metrics = null;

// The size of one cell at the font size as the emulator lays out columns x rows of them, found without setting the
// font on it (which measures and draws the whole console anew): the same text metrics of a "W" that the emulator
// takes, rows of whole device pixels, the screen's box of whole CSS pixels. Null where the browser has no such
// metrics; the emulator's own cells are the measure then.
function fit_model_cell(options, font, columns, rows) {
  if (fit_metrics === null) {
    const canvas = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1) : document.createElement('canvas');
    fit_metrics = canvas.getContext('2d') || false;
  }
  if (!fit_metrics) return null;
  fit_metrics.font = `${font}px ${options.fontFamily}`;
  const metrics = fit_metrics.measureText('W');
  const height = metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent;
  if (!(metrics.width > 0) || !(height > 0)) return null;
  const scale = window.devicePixelRatio || 1;
  const cell_width = metrics.width * scale + Math.round(options.letterSpacing || 0);
  const cell_height = Math.floor(Math.ceil(height * scale) * (options.lineHeight || 1));
  return { width: Math.round((cell_width * columns) / scale) / columns,
    height: Math.round((cell_height * rows) / scale) / rows };
}

// The model's measure of cells at a font size for an emulator with the options at columns x rows, or null where the
// browser gives no model.
function fit_model_measure(options, columns, rows) {
  if (fit_model_cell(options, FIT_PROBE_FONT, columns, rows) === null) return null;
  return { start: FIT_PROBE_FONT, cell: (font) => fit_model_cell(options, font, columns, rows) };
}

// How the fit measures cells at a font size for the emulator as it stands: the model where the browser gives one,
// the emulator's own cells otherwise.
function fit_measure(terminal) {
  return fit_model_measure(terminal.options, terminal.cols, terminal.rows) ||
    { start: terminal.options.fontSize, cell: (font) => fit_cell(terminal, font) };
}

// Whether columns x rows cells of the size fit the room.
function fit_fits(cell, columns, rows, room) {
  return cell.width * columns <= room.width && cell.height * rows <= room.height;
}

// The largest font size at which columns x rows cells fit the room: a first guess in proportion to the cells at the
// measure's starting size, then smaller sizes until the cells fit (a cell's size does not grow exactly in proportion
// to the font's). Null before the emulator has been laid out.
function fit_largest_font(measure, columns, rows, room) {
  let size = measure.start;
  let cell = measure.cell(size);
  if (cell.width === 0 || cell.height === 0) return null;
  const scale = Math.min(room.width / (cell.width * columns), room.height / (cell.height * rows));
  const guess = Math.max(FIT_SMALLEST_FONT, Math.floor(size * scale));
  if (guess !== size) {
    size = guess;
    cell = measure.cell(size);
  }
  while (size > FIT_SMALLEST_FONT && !fit_fits(cell, columns, rows, room)) {
    size -= 1;
    cell = measure.cell(size);
  }
  return size;
}

// The console's size and font for the room, with cells as the measure gives them: { columns, rows, font }, or null
// before the emulator is laid out.
function fit_plan(measure, room) {
  const font = fit_largest_font(measure, FIT_COLUMNS, FIT_ROWS, room);
  if (font === null) return null;
  if (font >= FIT_READABLE_FONT) return { columns: FIT_COLUMNS, rows: FIT_ROWS, font };
  // At the readable font, as many columns and rows as fit.
  let cell = measure.cell(FIT_READABLE_FONT);
  const columns = Math.min(FIT_COLUMNS, Math.floor(room.width / cell.width));
  const rows = Math.min(FIT_ROWS, Math.floor(room.height / cell.height));
  if (columns >= FIT_LEAST_COLUMNS && rows >= FIT_LEAST_ROWS) return { columns, rows, font: FIT_READABLE_FONT };
  // Too narrow (or too low) even so: the short side keeps its least count and the font shrinks until it fits; the
  // other side takes as many cells as fit at that font.
  for (let size = FIT_READABLE_FONT - 1; size >= FIT_SMALLEST_FONT; --size) {
    cell = measure.cell(size);
    const fitting_columns = Math.min(FIT_COLUMNS, Math.floor(room.width / cell.width));
    const fitting_rows = Math.min(FIT_ROWS, Math.floor(room.height / cell.height));
    if (fitting_columns < FIT_LEAST_COLUMNS || fitting_rows < FIT_LEAST_ROWS) continue;
    return { columns: columns < FIT_LEAST_COLUMNS ? FIT_LEAST_COLUMNS : fitting_columns,
      rows: rows < FIT_LEAST_ROWS ? FIT_LEAST_ROWS : fitting_rows, font: size };
  }
  return { columns: FIT_LEAST_COLUMNS, rows: FIT_LEAST_ROWS, font: FIT_SMALLEST_FONT };
}

// The size and font to open the emulator with (options as given to it, at columns x rows), so that the fit after it
// has opened finds both already right: the plan ({ columns, rows, font }) by the model of the cells, or null where
// there is none.
function fit_opening(options, columns, rows) {
  const measure = fit_model_measure(options, columns, rows);
  return measure === null ? null : fit_plan(measure, fit_room());
}

// Keeps the page's content inside the visual viewport when that is smaller than the window (a soft keyboard is
// open): as high as the visible part and moved to where it is. At a pinch zoom the page is left as it is.
function fit_place(main, room) {
  const view = window.visualViewport;
  const shrunk = view && Math.abs(view.scale - 1) < 0.01 && room.full_height < window.innerHeight;
  main.style.height = shrunk ? `${room.full_height}px` : '';
  main.style.transform = shrunk ? `translate(${view.offsetLeft}px, ${view.offsetTop}px)` : '';
}

// The room and the console's box at the last fit, as one text: a check finds nothing to do while both stay.
let fit_last = '';

// The room and the console's box now, as one text.
function fit_situation(terminal, room) {
  const box = terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
  return `${room.width} ${room.height} ${room.full_height} ${box.width} ${box.height}`;
}

// Fits the console to the room now: its font, and a new size when another one fits. on_resize is told of a new size
// after the emulator has taken it.
function fit_console(terminal, on_resize) {
  const room = fit_room();
  fit_place(document.querySelector('main'), room);
  const plan = fit_plan(fit_measure(terminal), room);
  if (plan === null) return;
  const resized = plan.columns !== terminal.cols || plan.rows !== terminal.rows;
  if (resized) terminal.resize(plan.columns, plan.rows);
  let font = plan.font;
  let cell = fit_cell(terminal, font);
  // The cells' sizes come in steps: should the whole console still reach past the room, a smaller font.
  while (font > FIT_SMALLEST_FONT && !fit_fits(cell, terminal.cols, terminal.rows, room)) {
    font -= 1;
    cell = fit_cell(terminal, font);
  }
  fit_last = fit_situation(terminal, room);
  if (resized) on_resize(terminal.cols, terminal.rows);
}

// Fits the console now and whenever the window or its visible part changes (turning the phone, a soft keyboard
// opening or closing, a window resized).
function fit_attach(terminal, on_resize) {
  const refit = () => fit_console(terminal, on_resize);
  refit();
  window.addEventListener('resize', refit);
  // The layout viewport, and the emulator's cells, can change with no resize event: a phone's page taking its
  // viewport's width at load, the emulator measuring its font anew. A check on the next frame follows them.
  let check_pending = false;
  const check_later = () => {
    if (check_pending) return;
    check_pending = true;
    window.requestAnimationFrame(() => {
      check_pending = false;
      if (fit_situation(terminal, fit_room()) !== fit_last) refit();
    });
  };
  if (typeof ResizeObserver === 'function') {
    const observer = new ResizeObserver(check_later);
    observer.observe(document.documentElement);
    observer.observe(terminal.element.querySelector('.xterm-screen'));
  }
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', refit);
    window.visualViewport.addEventListener('scroll', () => fit_place(document.querySelector('main'), fit_room()));
  }
}
