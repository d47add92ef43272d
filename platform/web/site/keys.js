// The keyboard as the console sees it: for each KeyboardEvent.code, the virtual-key code, the set-1 scan code and
// whether it is an enhanced key (the grey keys, keypad Enter and slash, the right Ctrl and Alt). Keypad keys carry a
// second virtual-key code, the one they give as editing keys (Num Lock off, or Shift held).
'use strict';

// code, virtual key, scan code, enhanced, virtual key as an editing key (keypad only)
const KeyTable = [
  ['Escape', 0x1B, 0x01, false],
  ['Digit1', 0x31, 0x02, false],
  ['Digit2', 0x32, 0x03, false],
  ['Digit3', 0x33, 0x04, false],
  ['Digit4', 0x34, 0x05, false],
  ['Digit5', 0x35, 0x06, false],
  ['Digit6', 0x36, 0x07, false],
  ['Digit7', 0x37, 0x08, false],
  ['Digit8', 0x38, 0x09, false],
  ['Digit9', 0x39, 0x0A, false],
  ['Digit0', 0x30, 0x0B, false],
  ['Minus', 0xBD, 0x0C, false],
  ['Equal', 0xBB, 0x0D, false],
  ['Backspace', 0x08, 0x0E, false],
  ['Tab', 0x09, 0x0F, false],
  ['KeyQ', 0x51, 0x10, false],
  ['KeyW', 0x57, 0x11, false],
  ['KeyE', 0x45, 0x12, false],
  ['KeyR', 0x52, 0x13, false],
  ['KeyT', 0x54, 0x14, false],
  ['KeyY', 0x59, 0x15, false],
  ['KeyU', 0x55, 0x16, false],
  ['KeyI', 0x49, 0x17, false],
  ['KeyO', 0x4F, 0x18, false],
  ['KeyP', 0x50, 0x19, false],
  ['BracketLeft', 0xDB, 0x1A, false],
  ['BracketRight', 0xDD, 0x1B, false],
  ['Enter', 0x0D, 0x1C, false],
  ['ControlLeft', 0x11, 0x1D, false],
  ['KeyA', 0x41, 0x1E, false],
  ['KeyS', 0x53, 0x1F, false],
  ['KeyD', 0x44, 0x20, false],
  ['KeyF', 0x46, 0x21, false],
  ['KeyG', 0x47, 0x22, false],
  ['KeyH', 0x48, 0x23, false],
  ['KeyJ', 0x4A, 0x24, false],
  ['KeyK', 0x4B, 0x25, false],
  ['KeyL', 0x4C, 0x26, false],
  ['Semicolon', 0xBA, 0x27, false],
  ['Quote', 0xDE, 0x28, false],
  ['Backquote', 0xC0, 0x29, false],
  ['ShiftLeft', 0x10, 0x2A, false],
  ['Backslash', 0xDC, 0x2B, false],
  ['KeyZ', 0x5A, 0x2C, false],
  ['KeyX', 0x58, 0x2D, false],
  ['KeyC', 0x43, 0x2E, false],
  ['KeyV', 0x56, 0x2F, false],
  ['KeyB', 0x42, 0x30, false],
  ['KeyN', 0x4E, 0x31, false],
  ['KeyM', 0x4D, 0x32, false],
  ['Comma', 0xBC, 0x33, false],
  ['Period', 0xBE, 0x34, false],
  ['Slash', 0xBF, 0x35, false],
  ['ShiftRight', 0x10, 0x36, false],
  ['NumpadMultiply', 0x6A, 0x37, false],
  ['AltLeft', 0x12, 0x38, false],
  ['Space', 0x20, 0x39, false],
  ['CapsLock', 0x14, 0x3A, false],
  ['F1', 0x70, 0x3B, false],
  ['F2', 0x71, 0x3C, false],
  ['F3', 0x72, 0x3D, false],
  ['F4', 0x73, 0x3E, false],
  ['F5', 0x74, 0x3F, false],
  ['F6', 0x75, 0x40, false],
  ['F7', 0x76, 0x41, false],
  ['F8', 0x77, 0x42, false],
  ['F9', 0x78, 0x43, false],
  ['F10', 0x79, 0x44, false],
  ['NumLock', 0x90, 0x45, true],
  ['ScrollLock', 0x91, 0x46, false],
  ['Numpad7', 0x67, 0x47, false, 0x24],
  ['Numpad8', 0x68, 0x48, false, 0x26],
  ['Numpad9', 0x69, 0x49, false, 0x21],
  ['NumpadSubtract', 0x6D, 0x4A, false],
  ['Numpad4', 0x64, 0x4B, false, 0x25],
  ['Numpad5', 0x65, 0x4C, false, 0x0C],
  ['Numpad6', 0x66, 0x4D, false, 0x27],
  ['NumpadAdd', 0x6B, 0x4E, false],
  ['Numpad1', 0x61, 0x4F, false, 0x23],
  ['Numpad2', 0x62, 0x50, false, 0x28],
  ['Numpad3', 0x63, 0x51, false, 0x22],
  ['Numpad0', 0x60, 0x52, false, 0x2D],
  ['NumpadDecimal', 0x6E, 0x53, false, 0x2E],
  ['IntlBackslash', 0xE2, 0x56, false],
  ['F11', 0x7A, 0x57, false],
  ['F12', 0x7B, 0x58, false],
  ['NumpadEnter', 0x0D, 0x1C, true],
  ['ControlRight', 0x11, 0x1D, true],
  ['NumpadDivide', 0x6F, 0x35, true],
  ['PrintScreen', 0x2C, 0x37, true],
  ['AltRight', 0x12, 0x38, true],
  ['Pause', 0x13, 0x45, false],
  ['Home', 0x24, 0x47, true],
  ['ArrowUp', 0x26, 0x48, true],
  ['PageUp', 0x21, 0x49, true],
  ['ArrowLeft', 0x25, 0x4B, true],
  ['ArrowRight', 0x27, 0x4D, true],
  ['End', 0x23, 0x4F, true],
  ['ArrowDown', 0x28, 0x50, true],
  ['PageDown', 0x22, 0x51, true],
  ['Insert', 0x2D, 0x52, true],
  ['Delete', 0x2E, 0x53, true],
  ['MetaLeft', 0x5B, 0x5B, true],
  ['MetaRight', 0x5C, 0x5C, true],
  ['ContextMenu', 0x5D, 0x5D, true],
];

// The characters of keys that KeyboardEvent.key names rather than types.
const NamedKeyCharTable = [
  ['Enter', 13],
  ['Tab', 9],
  ['Backspace', 8],
  ['Escape', 27],
];

// With Ctrl (and without Alt) a key types a control character: the letters 1 to 26 and these.
const ControlCharTable = [
  ['[', 27], ['{', 27],
  ['\\', 28], ['|', 28],
  [']', 29], ['}', 29],
  ['^', 30], ['6', 30],
  ['_', 31], ['-', 31],
  ['@', 0], ['2', 0],
  [' ', 32],
];

// Control-key state bits of a console key event.
const RIGHT_ALT_PRESSED = 0x0001;
const LEFT_ALT_PRESSED = 0x0002;
const RIGHT_CTRL_PRESSED = 0x0004;
const LEFT_CTRL_PRESSED = 0x0008;
const SHIFT_PRESSED = 0x0010;
const NUMLOCK_ON = 0x0020;
const SCROLLLOCK_ON = 0x0040;
const CAPSLOCK_ON = 0x0080;
const ENHANCED_KEY = 0x0100;
const VK_CANCEL = 0x03;
const CANCEL_SCAN_CODE = 0x46;

const key_by_code = new Map(KeyTable.map((row) => [row[0], row]));
const named_key_chars = new Map(NamedKeyCharTable);
const control_chars = new Map(ControlCharTable);

// The right-hand Ctrl and Alt held now; the event's own flags say only that some Ctrl or Alt is held.
const held_right = { ctrl: false, alt: false };

// Notes a press or release of a right-hand Ctrl or Alt.
function keys_note_modifier(event, down) {
  if (event.code === 'ControlRight') held_right.ctrl = down;
  if (event.code === 'AltRight') held_right.alt = down;
}

// The character a key event types, as a Unicode code point, 0 for none.
function keys_character(event, row, ctrl, alt) {
  let character = 0;
  if ([...event.key].length === 1) character = event.key.codePointAt(0);
  else if (named_key_chars.has(event.key)) character = named_key_chars.get(event.key);
  // Keypad digits typed with Alt compose a character: they carry none of their own.
  if (alt && row[0].startsWith('Numpad') && character >= 0x30 && character <= 0x39) return 0;
  if (!ctrl || alt) return character;
  if (event.key === 'Backspace') return 127;
  if (event.key === 'Enter') return 10;
  const lower = character | 0x20;
  if (lower >= 0x61 && lower <= 0x7A) return lower - 0x60;
  if (character < 0x20) return character;
  const key = String.fromCodePoint(character);
  return control_chars.has(key) ? control_chars.get(key) : 0;
}

// The console key event of a browser key event, or null for a key the table lacks:
// [virtual key, scan code, code point, control-key state].
function keys_translate(event, down) {
  keys_note_modifier(event, down);
  const row = key_by_code.get(event.code);
  if (!row) return null;
  const ctrl = event.ctrlKey || (event.code.startsWith('Control') && down);
  const alt = event.altKey || (event.code.startsWith('Alt') && down);
  let state = 0;
  if (event.shiftKey) state |= SHIFT_PRESSED;
  if (ctrl) state |= held_right.ctrl ? RIGHT_CTRL_PRESSED : LEFT_CTRL_PRESSED;
  if (alt) state |= held_right.alt ? RIGHT_ALT_PRESSED : LEFT_ALT_PRESSED;
  if (event.getModifierState('NumLock')) state |= NUMLOCK_ON;
  if (event.getModifierState('CapsLock')) state |= CAPSLOCK_ON;
  if (event.getModifierState('ScrollLock')) state |= SCROLLLOCK_ON;
  if (row[3]) state |= ENHANCED_KEY;
  let virtual_key = row[1];
  let scan_code = row[2];
  // A keypad key that does not type its digit or point acts as the editing key printed on it.
  if (row[4] !== undefined && !/^[0-9.,]$/.test(event.key)) virtual_key = row[4];
  // Ctrl with Pause is Break.
  if (event.code === 'Pause' && ctrl) {
    virtual_key = VK_CANCEL;
    scan_code = CANCEL_SCAN_CODE;
    state |= ENHANCED_KEY;
  }
  return [virtual_key, scan_code, keys_character(event, row, ctrl, alt), state];
}
