// The page's one text entry, the answer to the game: it has the keyboard from the start, on every device, so that a
// screen reader finds an editable entry and types into the page (the terminal emulator's own helper entry is hidden
// from screen readers and hands its focus on to it).
//
// Text that reaches the page as text, not as keys: a soft keyboard's (a phone's, a tablet's), an input method's and a
// paste's. It becomes keys for the console, a key down and a key up per character (a soft keyboard sends no key up),
// through the same code page 437 rule as a key's character; a line end is Enter and a deletion backwards Backspace,
// each with the codes of the physical key.
//
// A tap on the console focuses the entry again, placed on the cursor's cell: on a phone that raises the soft
// keyboard, which a focus only does from inside the tap's own handler. What arrives in the element
// is taken from its beforeinput and composition events, and the element is kept empty. A physical key never comes
// this way twice: its keydown is turned into a key and its default action cancelled before text comes of it, and
// should the browser send the text all the same, the text of a key just handed over is dropped once.
'use strict';

// Keys that soft keyboards send as keydown events without a code: the physical key (by its code) they stand for.
const SoftKeyTable = [
  ['Enter', 'Enter'],
  ['Backspace', 'Backspace'],
  ['Tab', 'Tab'],
  ['Escape', 'Escape'],
  ['Delete', 'Delete'],
  ['ArrowLeft', 'ArrowLeft'],
  ['ArrowRight', 'ArrowRight'],
  ['ArrowUp', 'ArrowUp'],
  ['ArrowDown', 'ArrowDown'],
  ['Home', 'Home'],
  ['End', 'End'],
];

// The input types of beforeinput that act as a key: the physical key (by its code).
const InputKeyTable = [
  ['insertLineBreak', 'Enter'],
  ['insertParagraph', 'Enter'],
  ['deleteContentBackward', 'Backspace'],
];

const soft_key_codes = new Map(SoftKeyTable);
const input_key_codes = new Map(InputKeyTable);

const text_input = {
  element: null,         // the editable element a tap focuses
  terminal: null,
  hooks: null,           // { running, key, text, wake } from the page
  pointer: 'mouse',      // the kind of pointer that last went down on the console
  just_typed: null,      // the character of the key handed over last, while its event is still being handled
};

// A stand-in for a key event of the physical key with the code, with the modifiers of the event (if any).
function text_input_physical(code, event) {
  return { code, key: code, ctrlKey: !!event?.ctrlKey, altKey: !!event?.altKey, shiftKey: !!event?.shiftKey,
    getModifierState: (name) => !!event?.getModifierState?.(name) };
}

// Hands the physical key with the code to the program, pressed and released.
function text_input_press(code, event) {
  const stand_in = text_input_physical(code, event);
  const down = keys_translate(stand_in, true);
  const up = keys_translate(stand_in, false);
  if (down === null) return;
  text_input.hooks.key(true, down);
  text_input.hooks.key(false, up);
}

// Hands text to the program as keys: line ends (CR LF, CR or LF) as Enter, a tab as Tab, every other character as
// itself; then lets the program run.
function text_input_type(text) {
  for (const character of text.replace(/\r\n?/g, '\n')) {
    if (character === '\n') text_input_press('Enter');
    else if (character === '\t') text_input_press('Tab');
    else text_input.hooks.text(character.codePointAt(0));
  }
  text_input.hooks.wake();
}

// Notes the character of a key the page has just handed over from its keydown: should the browser still turn that
// keydown into text, the text is not typed a second time. The note lasts until the event has been handled.
function text_input_note_key(key) {
  if (key[2] === 0) return;
  const noted = { character: key[2] === 13 ? '\n' : String.fromCodePoint(key[2]) };
  text_input.just_typed = noted;
  setTimeout(() => {
    if (text_input.just_typed === noted) text_input.just_typed = null;
  }, 0);
}

// A keydown or keyup without a code comes from a soft keyboard: the page takes it here, or lets its text come as
// input events. Returns false for every key with a code (physical keys, whose way does not change).
function text_input_soft_key(event, down) {
  if (event.code !== '') return false;
  event.stopPropagation();
  const code = soft_key_codes.get(event.key);
  // A key whose text is still to come (key code 229, "Unidentified", "Process", or a character) is left to the
  // input events; its release, and a named key's, bring nothing more.
  if (!down || code === undefined) return true;
  event.preventDefault();
  text_input_press(code, event);
  if (code === 'Enter') text_input_note_key([0, 0, 13, 0]);
  text_input.hooks.wake();
  return true;
}

// The paste shortcuts, whose keydown the browser must keep so that the paste comes: Ctrl+V and Shift+Insert (which
// also reach the program as the keys they are), and Command+V on a Mac (the system's, not the program's).
function text_input_paste_key(event) {
  const ctrl_v = event.code === 'KeyV' && event.ctrlKey && !event.altKey;
  const shift_insert = event.code === 'Insert' && event.shiftKey && !event.ctrlKey && !event.altKey;
  const command_v = event.code === 'KeyV' && event.metaKey && !event.ctrlKey && !event.altKey;
  return ctrl_v || shift_insert ? 'console' : command_v ? 'system' : null;
}

// beforeinput on the element: text becomes keys, a line break Enter, a deletion Backspace; nothing stays in it.
function text_input_before_input(event) {
  if (!text_input.hooks.running()) return;
  if (event.inputType === 'insertCompositionText' || event.isComposing) return;  // its end brings the text
  if (event.cancelable) event.preventDefault();
  const code = input_key_codes.get(event.inputType);
  if (code !== undefined) {
    if (code === 'Enter' && text_input.just_typed?.character === '\n') {
      text_input.just_typed = null;
      return;
    }
    text_input_press(code);
    text_input.hooks.wake();
    return;
  }
  if (event.inputType !== 'insertText' || !event.data) return;
  if (text_input.just_typed !== null && event.data === text_input.just_typed.character) {
    text_input.just_typed = null;
    return;
  }
  text_input_type(event.data);
}

// The end of a composition brings its text, typed as keys.
function text_input_composed(event) {
  text_input.element.value = '';
  if (text_input.hooks.running() && event.data) text_input_type(event.data);
}

// A paste types its text as keys, as on a terminal or in the console's Edit menu; one with no text is left alone.
function text_input_paste(event) {
  if (!text_input.hooks.running()) return;
  const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
  if (!text) return;
  event.preventDefault();
  event.stopPropagation();
  text_input_type(text);
}

// Puts the element on the cursor's cell, so that the browser keeps it (and the prompt's row) in view, and an input
// method shows its window beside the cursor; while it has the keyboard.
function text_input_place() {
  if (document.activeElement !== text_input.element) return;
  const terminal = text_input.terminal;
  const screen = terminal.element.querySelector('.xterm-screen');
  const box = screen.getBoundingClientRect();
  const parent = text_input.element.offsetParent?.getBoundingClientRect() ?? { left: 0, top: 0 };
  const buffer = terminal.buffer.active;
  const left = box.left - parent.left + (buffer.cursorX * box.width) / terminal.cols;
  const top = box.top - parent.top + (buffer.cursorY * box.height) / terminal.rows;
  text_input.element.style.left = `${Math.min(left, box.right - parent.left - 1)}px`;
  text_input.element.style.top = `${top}px`;
}

// Focuses the element from a tap: a touch or a pen, not a mouse (whose focus the emulator hands on). A soft keyboard
// comes with a new focus only, so an element that has it already is blurred first.
function text_input_tapped(event) {
  if (!text_input.hooks.running()) return;
  if (event.type === 'click' && text_input.pointer === 'mouse') return;
  if (document.activeElement === text_input.element) text_input.element.blur();
  text_input_focus();
  text_input_place();
}

// The emulator's helper entry takes the focus (a click, the emulator's focus()): the answer entry takes it on. The
// emulator draws its cursor as focused while its helper entry is, so the answer entry's focus is passed on to it as
// events of its own.
function text_input_hand_focus_on(event) {
  if (event.isTrusted && !text_input.element.disabled) text_input_focus();
}
function text_input_mirror_focus(event) {
  text_input.terminal.textarea.dispatchEvent(new FocusEvent(event.type));
}

// Gives the answer entry the keyboard, where the emulator's focus() would end: one focus, not the helper's first.
function text_input_focus() {
  text_input.element.focus({ preventScroll: true });
}

// Makes the answer entry inside the emulator's element and follows the console. hooks: running() tells whether the
// program still runs; key(down, key) and text(code point) hand a key or a character to the program; wake() lets it
// run.
function text_input_attach(terminal, container, hooks) {
  text_input.terminal = terminal;
  text_input.hooks = hooks;
  const element = document.createElement('textarea');
  element.id = 'soft-keys';
  element.rows = 1;
  element.setAttribute('aria-label', 'Answer to the game');
  element.setAttribute('autocapitalize', 'off');
  element.setAttribute('autocorrect', 'off');
  element.setAttribute('autocomplete', 'off');
  element.setAttribute('spellcheck', 'false');
  element.setAttribute('inputmode', 'text');
  element.setAttribute('enterkeyhint', 'enter');
  terminal.element.append(element);
  text_input.element = element;
  const helper = terminal.textarea;
  helper.setAttribute('aria-hidden', 'true');
  helper.tabIndex = -1;
  helper.addEventListener('focus', text_input_hand_focus_on);
  element.addEventListener('focus', text_input_mirror_focus);
  element.addEventListener('blur', text_input_mirror_focus);
  element.addEventListener('beforeinput', text_input_before_input);
  element.addEventListener('input', (event) => {
    if (!event.isComposing) element.value = '';
  });
  element.addEventListener('compositionend', text_input_composed);
  window.addEventListener('paste', text_input_paste, true);
  container.addEventListener('pointerdown', (event) => { text_input.pointer = event.pointerType; }, true);
  // A touch brings compatibility mouse events after it, on which the emulator would take the focus back.
  container.addEventListener('mousedown', (event) => {
    if (text_input.pointer !== 'mouse') event.stopPropagation();
  }, true);
  container.addEventListener('touchend', text_input_tapped);
  container.addEventListener('click', text_input_tapped);
  terminal.onCursorMove(text_input_place);
  terminal.onResize(text_input_place);
}

// The run has ended: the element takes no more text.
function text_input_end() {
  text_input.element.blur();
  text_input.element.disabled = true;
}
