// Turns the bytes a terminal sends for keys into console key events, and picks out the terminal's replies.
//
// Input is cut into units: a plain byte, a UTF-8 character, ESC + a unit (Alt), a control sequence (CSI or SS3), an
// X10 mouse report (CSI M and three bytes) or a control string (ESC ] P _ ^ or X, up to ST = ESC \; an
// operating-system command also up to BEL). A unit is complete, a prefix (its bytes wait in the pending buffer) or
// broken (a byte arrived that cannot continue it). The shape of a sequence comes from ECMA-48 (CSI: parameters
// 30-3F, intermediates 20-2F, final 40-7E; SS3: one byte); its meaning comes from the tables below, so a complete
// sequence that no table knows is dropped whole. Mouse reports and control strings are always dropped; a string is
// not kept at all, only skipped to its end, however long it is. A control byte that no string holds (Enter, Tab,
// Backspace, ...) breaks a string off and arrives as its key.
//
// Rules for what cannot be decoded:
// - A broken sequence is dropped and the byte that broke it is decoded as if it came first (so a control byte or an
//   ESC inside a sequence still arrives as its key). ESC [, ESC O and ESC with a string's introducer that go no
//   further are Alt with that key.
// - The wait for the rest counts from the last byte received. A pending unit whose wait runs out is resolved: ESC
//   is the Escape key, ESC and one byte that may begin a sequence is Alt with that byte, an unfinished character is
//   dropped, and an unfinished control sequence is dropped with its tail: the bytes of it that arrive later (within
//   TAIL_WAIT_MS of each other) are skipped up to its final byte, so that a slow link never types a sequence's tail.
// - While the program awaits the answers to its queries, bytes that may begin one wait until ANSWER_WAIT_MS after
//   the queries.
// - A sequence that outgrows the pending buffer is skipped up to its final byte.
#include "platform/terminal/key_decoder.h"

#include <cstring>
#include <iterator>

#include "platform/cp437.h"
#include "platform/virtual_keys.h"

namespace terminal {

using namespace platform;

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint32_t ALT_PRESSED = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

// A complete escape sequence without modifier parameters, the key it stands for, and modifiers it implies.
struct SequenceRow {
    const char* bytes;
    KeyCodes key;
    uint32_t state;
};

// Sequences with a modifier parameter (CSI 1;m X, CSI n;m ~) are looked up here with the parameter removed.
constexpr SequenceRow SequenceTable[] = {
    // xterm, VTE, kitty, foot, ghostty, tmux, screen: cursor keys, normal mode
    {"\x1b[A", KEY_UP, 0},
    {"\x1b[B", KEY_DOWN, 0},
    {"\x1b[C", KEY_RIGHT, 0},
    {"\x1b[D", KEY_LEFT, 0},
    {"\x1b[H", KEY_HOME, 0},
    {"\x1b[F", KEY_END, 0},
    // xterm, VTE, tmux, screen: cursor keys, application mode (DECCKM)
    {"\x1bOA", KEY_UP, 0},
    {"\x1bOB", KEY_DOWN, 0},
    {"\x1bOC", KEY_RIGHT, 0},
    {"\x1bOD", KEY_LEFT, 0},
    {"\x1bOH", KEY_HOME, 0},
    {"\x1bOF", KEY_END, 0},
    // xterm, VTE, tmux, screen, rxvt-unicode, Linux console: editing keys and F5-F12
    {"\x1b[2~", KEY_INSERT, 0},
    {"\x1b[3~", KEY_DELETE, 0},
    {"\x1b[5~", KEY_PAGE_UP, 0},
    {"\x1b[6~", KEY_PAGE_DOWN, 0},
    {"\x1b[15~", KEY_F5, 0},
    {"\x1b[17~", KEY_F6, 0},
    {"\x1b[18~", KEY_F7, 0},
    {"\x1b[19~", KEY_F8, 0},
    {"\x1b[20~", KEY_F9, 0},
    {"\x1b[21~", KEY_F10, 0},
    {"\x1b[23~", KEY_F11, 0},
    {"\x1b[24~", KEY_F12, 0},
    // xterm, VTE, tmux, screen: F1-F4
    {"\x1bOP", KEY_F1, 0},
    {"\x1bOQ", KEY_F2, 0},
    {"\x1bOR", KEY_F3, 0},
    {"\x1bOS", KEY_F4, 0},
    // xterm-style modified F1-F4 (the SS3 becomes CSI), kitty's unmodified F1, F2, F4
    {"\x1b[P", KEY_F1, 0},
    {"\x1b[Q", KEY_F2, 0},
    {"\x1b[R", KEY_F3, 0},
    {"\x1b[S", KEY_F4, 0},
    // xterm, VTE, kitty: keypad 5 with Num Lock off
    {"\x1b[E", KEY_KEYPAD_CLEAR, 0},
    {"\x1bOE", KEY_KEYPAD_CLEAR, 0},
    // tmux, screen, Linux console: Home and End
    {"\x1b[1~", KEY_HOME, 0},
    {"\x1b[4~", KEY_END, 0},
    // rxvt-unicode (and kitty's alternates): Home, End, F1-F4
    {"\x1b[7~", KEY_HOME, 0},
    {"\x1b[8~", KEY_END, 0},
    {"\x1b[11~", KEY_F1, 0},
    {"\x1b[12~", KEY_F2, 0},
    {"\x1b[13~", KEY_F3, 0},
    {"\x1b[14~", KEY_F4, 0},
    // rxvt-unicode: Shift+arrows, Ctrl+arrows
    {"\x1b[a", KEY_UP, SHIFT_PRESSED},
    {"\x1b[b", KEY_DOWN, SHIFT_PRESSED},
    {"\x1b[c", KEY_RIGHT, SHIFT_PRESSED},
    {"\x1b[d", KEY_LEFT, SHIFT_PRESSED},
    {"\x1bOa", KEY_UP, LEFT_CTRL_PRESSED},
    {"\x1bOb", KEY_DOWN, LEFT_CTRL_PRESSED},
    {"\x1bOc", KEY_RIGHT, LEFT_CTRL_PRESSED},
    {"\x1bOd", KEY_LEFT, LEFT_CTRL_PRESSED},
    // Linux console: F1-F5, keypad 5 with Num Lock off
    {"\x1b[[A", KEY_F1, 0},
    {"\x1b[[B", KEY_F2, 0},
    {"\x1b[[C", KEY_F3, 0},
    {"\x1b[[D", KEY_F4, 0},
    {"\x1b[[E", KEY_F5, 0},
    {"\x1b[G", KEY_KEYPAD_CLEAR, 0},
    // all of them: Shift+Tab
    {"\x1b[Z", KEY_TAB, SHIFT_PRESSED},
    // tmux, xterm (VT220 keyboard), Linux console: keypad in application mode (DECKPAM)
    {"\x1bOp", KEY_KEYPAD_0, 0},
    {"\x1bOq", KEY_KEYPAD_1, 0},
    {"\x1bOr", KEY_KEYPAD_2, 0},
    {"\x1bOs", KEY_KEYPAD_3, 0},
    {"\x1bOt", KEY_KEYPAD_4, 0},
    {"\x1bOu", KEY_KEYPAD_5, 0},
    {"\x1bOv", KEY_KEYPAD_6, 0},
    {"\x1bOw", KEY_KEYPAD_7, 0},
    {"\x1bOx", KEY_KEYPAD_8, 0},
    {"\x1bOy", KEY_KEYPAD_9, 0},
    {"\x1bOn", KEY_KEYPAD_DECIMAL, 0},
    {"\x1bOj", KEY_KEYPAD_MULTIPLY, 0},
    {"\x1bOk", KEY_KEYPAD_ADD, 0},
    {"\x1bOl", KEY_KEYPAD_ADD, 0},  // the Linux console's keypad plus (xterm's keypad comma, absent from PC keyboards)
    {"\x1bOm", KEY_KEYPAD_SUBTRACT, 0},
    {"\x1bOo", KEY_KEYPAD_DIVIDE, 0},
    {"\x1bOM", KEY_KEYPAD_ENTER, 0},
    // kitty: keypad 5 with Num Lock off (KP_BEGIN)
    {"\x1b[57427~", KEY_KEYPAD_CLEAR, 0},
};

// A kitty key number that is not a character, and the key it stands for.
struct KittyKeyRow {
    uint32_t code;
    KeyCodes key;
};

constexpr KittyKeyRow KittyKeyTable[] = {
    {27, KEY_ESCAPE},
    {13, KEY_ENTER},
    {9, KEY_TAB},
    {127, KEY_BACKSPACE},
    {57358, {0x14, 0x3A, 0, 0}},             // CAPS_LOCK
    {57359, {0x91, 0x46, 0, 0}},             // SCROLL_LOCK
    {57360, {0x90, 0x45, 0, ENHANCED_KEY}},  // NUM_LOCK
    {57361, {0x2C, 0x37, 0, ENHANCED_KEY}},  // PRINT_SCREEN
    {57362, {0x13, 0x45, 0, 0}},             // PAUSE
    {57363, {0x5D, 0x5D, 0, ENHANCED_KEY}},  // MENU
    {57399, KEY_KEYPAD_0},
    {57400, KEY_KEYPAD_1},
    {57401, KEY_KEYPAD_2},
    {57402, KEY_KEYPAD_3},
    {57403, KEY_KEYPAD_4},
    {57404, KEY_KEYPAD_5},
    {57405, KEY_KEYPAD_6},
    {57406, KEY_KEYPAD_7},
    {57407, KEY_KEYPAD_8},
    {57408, KEY_KEYPAD_9},
    {57409, KEY_KEYPAD_DECIMAL},
    {57410, KEY_KEYPAD_DIVIDE},
    {57411, KEY_KEYPAD_MULTIPLY},
    {57412, KEY_KEYPAD_SUBTRACT},
    {57413, KEY_KEYPAD_ADD},
    {57414, KEY_KEYPAD_ENTER},
    {57415, {0, 0, '=', 0}},  // KP_EQUAL: no such key on a PC keypad, its character only
    {57416, {0, 0, ',', 0}},  // KP_SEPARATOR: likewise
    {57417, KEY_KEYPAD_LEFT},
    {57418, KEY_KEYPAD_RIGHT},
    {57419, KEY_KEYPAD_UP},
    {57420, KEY_KEYPAD_DOWN},
    {57421, KEY_KEYPAD_PAGE_UP},
    {57422, KEY_KEYPAD_PAGE_DOWN},
    {57423, KEY_KEYPAD_HOME},
    {57424, KEY_KEYPAD_END},
    {57425, KEY_KEYPAD_INSERT},
    {57426, KEY_KEYPAD_DELETE},
    {57427, KEY_KEYPAD_CLEAR},
    {57441, {VK_SHIFT, 0x2A, 0, 0}},               // LEFT_SHIFT
    {57442, {VK_CONTROL, 0x1D, 0, 0}},             // LEFT_CONTROL
    {57443, {VK_MENU, 0x38, 0, 0}},                // LEFT_ALT
    {57444, {0x5B, 0x5B, 0, ENHANCED_KEY}},        // LEFT_SUPER
    {57447, {VK_SHIFT, 0x36, 0, 0}},               // RIGHT_SHIFT
    {57448, {VK_CONTROL, 0x1D, 0, ENHANCED_KEY}},  // RIGHT_CONTROL
    {57449, {VK_MENU, 0x38, 0, ENHANCED_KEY}},     // RIGHT_ALT
    {57450, {0x5C, 0x5C, 0, ENHANCED_KEY}},        // RIGHT_SUPER
    {57453, {VK_MENU, 0x38, 0, ENHANCED_KEY}},     // ISO_LEVEL3_SHIFT, the AltGr key of some layouts
};

// Kitty's modifier keys, each with the control-key bit it stands for (both keys of a pair share it) and its own flag
// among the modifier keys held. Kitty reports a modifier key's own bit as it was before the event (0.26: the Alt
// bit clear on Alt's press, still set on its release), others may report it as after; a console record has it set
// on the press and clear on the release, unless the other key of the pair is still held.
struct ModifierKeyRow {
    uint32_t code;
    uint32_t state_bit;
    uint8_t held_flag;
};

constexpr ModifierKeyRow ModifierKeyTable[] = {
    {57441, SHIFT_PRESSED, 1 << 0},      // LEFT_SHIFT
    {57447, SHIFT_PRESSED, 1 << 1},      // RIGHT_SHIFT
    {57442, LEFT_CTRL_PRESSED, 1 << 2},  // LEFT_CONTROL
    {57448, LEFT_CTRL_PRESSED, 1 << 3},  // RIGHT_CONTROL
    {57443, LEFT_ALT_PRESSED, 1 << 4},   // LEFT_ALT
    {57449, LEFT_ALT_PRESSED, 1 << 5},   // RIGHT_ALT
};

// Kitty's other Private Use Area numbers (media keys, Hyper, Meta, ...) are keys the console has no event for.
constexpr uint32_t KITTY_PRIVATE_FIRST = 57344;
constexpr uint32_t KITTY_PRIVATE_LAST = 63743;

// --- Cutting bytes into units -----------------------------------------------------------------------------------

enum class Cut : uint8_t {
    NeedMore,      // a prefix: wait for more bytes
    Complete,      // the first `length` bytes are one unit
    Broken,        // the first `length` bytes started a unit that the next byte cannot continue
    StringBegins,  // the first `length` bytes begin a control string: it is skipped up to its end
};

struct CutResult {
    Cut cut;
    size_t length;
};

constexpr bool is_parameter_byte(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool is_intermediate_byte(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool is_final_byte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
constexpr bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }

constexpr uint8_t BEL = 0x07;
constexpr uint8_t CAN = 0x18;
constexpr uint8_t SUB = 0x1A;

// The byte after ESC that opens a control string: an operating-system command, a device control string, an
// application program command, a privacy message or a start of string.
constexpr bool is_string_introducer(uint8_t b) { return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X'; }

// A byte that no control string holds: a control byte other than those that end one, or DEL. It breaks a string
// off and arrives as its key, so that Enter, Tab or Backspace typed after Alt with an introducer is never lost.
constexpr bool breaks_string(uint8_t b) {
    return (b < 0x20 && b != ESC && b != BEL && b != CAN && b != SUB) || b == 0x7F;
}

// The shape of the start of a control string, p[0] = ESC, p[1] its introducer. An empty string (ST, or BEL after
// an operating-system command, at once) is complete; CAN or SUB cancel it; ESC and anything but a backslash, or a
// byte that breaks a string, leave the introducer alone (Alt with that key). Any other byte begins the text.
CutResult cut_string_start(const uint8_t* p, size_t n) {
    if (n == 2) return {Cut::NeedMore, 0};
    uint8_t b = p[2];
    if (b == ESC) {
        if (n == 3) return {Cut::NeedMore, 0};
        return p[3] == '\\' ? CutResult{Cut::Complete, 4} : CutResult{Cut::Broken, 2};
    }
    if (b == CAN || b == SUB || (b == BEL && p[1] == ']')) return {Cut::Complete, 3};
    if (breaks_string(b)) return {Cut::Broken, 2};
    return {Cut::StringBegins, 3};
}

// The shape of a CSI sequence starting at p[0] = ESC, p[1] = '['.
CutResult cut_csi(const uint8_t* p, size_t n) {
    size_t i = 2;
    if (n > 2 && p[2] == 'M') {  // an X10 mouse report: CSI M and three bytes, each 32 or more
        for (size_t k = 3; k < n && k < 6; ++k) {
            if (p[k] < 0x20) return {Cut::Broken, k};
        }
        return n < 6 ? CutResult{Cut::NeedMore, 0} : CutResult{Cut::Complete, 6};
    }
    if (n > 2 && p[2] == '[') {  // Linux console function keys: CSI [ and one final byte
        if (n == 3) return {Cut::NeedMore, 0};
        return is_final_byte(p[3]) ? CutResult{Cut::Complete, 4} : CutResult{Cut::Broken, 3};
    }
    while (i < n && is_parameter_byte(p[i])) ++i;
    // rxvt-unicode ends Shift+key with '$', which is an intermediate byte by the grammar.
    if (i < n && p[i] == '$' && i > 2 && is_digit(p[2]) && is_digit(p[i - 1])) return {Cut::Complete, i + 1};
    while (i < n && is_intermediate_byte(p[i])) ++i;
    if (i == n) return {Cut::NeedMore, 0};
    return is_final_byte(p[i]) ? CutResult{Cut::Complete, i + 1} : CutResult{Cut::Broken, i};
}

// The shape of a UTF-8 character: lead byte, then continuation bytes in the ranges that rule out overlong forms,
// surrogates and code points beyond U+10FFFF.
CutResult cut_utf8(const uint8_t* p, size_t n) {
    uint8_t lead = p[0];
    size_t continuations;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {Cut::Broken, 1};  // a stray continuation byte or a lead that no valid character has
    }
    for (size_t i = 1; i <= continuations; ++i) {
        if (i == n) return {Cut::NeedMore, 0};
        if (p[i] < low || p[i] > high) return {Cut::Broken, i};
        low = 0x80;
        high = 0xBF;
    }
    return {Cut::Complete, continuations + 1};
}

// The shape of a unit that does not begin with ESC: a byte, or (with UTF-8) a character.
CutResult cut_character(const uint8_t* p, size_t n, bool utf8) {
    if (utf8 && p[0] >= 0x80) return cut_utf8(p, n);
    return {Cut::Complete, 1};
}

// The shape of an SS3 sequence starting at p[0] = ESC, p[1] = 'O': one byte follows.
CutResult cut_ss3(const uint8_t* p, size_t n) {
    if (n == 2) return {Cut::NeedMore, 0};
    return (p[2] >= 0x20 && p[2] <= 0x7E) ? CutResult{Cut::Complete, 3} : CutResult{Cut::Broken, 2};
}

// The shape of a unit with Alt in front (the ESC before it), from the shape of the unit alone.
CutResult with_alt(CutResult inner) {
    if (inner.cut == Cut::NeedMore) return inner;
    return {inner.cut, inner.length + 1};
}

// The shape of the unit at the start of p. Every unit that is not a sequence ends in a byte or a character, cut in
// one place so that the cut of a character is inlined into the loop that takes every byte.
CutResult cut_unit(const uint8_t* p, size_t n, bool utf8) {
    bool alt = p[0] == ESC;
    if (alt) {
        if (n == 1) return {Cut::NeedMore, 0};
        if (p[1] == '[') return cut_csi(p, n);
        if (p[1] == 'O') return cut_ss3(p, n);
        if (is_string_introducer(p[1])) return cut_string_start(p, n);
        if (p[1] == ESC) {
            // ESC ESC: Alt+Escape, or Alt in front of a whole sequence (rxvt-unicode). No key is Alt with a control
            // string or with a terminal's answer: the first ESC is the Escape key, typed before it.
            if (n == 2) return {Cut::NeedMore, 0};
            if (is_string_introducer(p[2]) || (n > 3 && p[2] == '[' && p[3] == '?')) return {Cut::Complete, 1};
            if (p[2] == '[') return with_alt(cut_csi(p + 1, n - 1));
            if (p[2] == 'O') return with_alt(cut_ss3(p + 1, n - 1));
            return {Cut::Complete, 2};
        }
    }
    // A byte or a character, with Alt in front when an ESC came first.
    CutResult character = cut_character(p + alt, n - alt, utf8);
    return alt ? with_alt(character) : character;
}

// --- Emitting ---------------------------------------------------------------------------------------------------

// Appends a key event; a keypad digit typed with Alt held gives no character, as in an Alt+keypad composition.
void emit_key(std::vector<Decoded>& out, const KeyCodes& key, uint32_t state, bool key_down) {
    Decoded decoded{};
    decoded.kind = DecodedKind::Key;
    decoded.record.type = InputEventType::Key;
    KeyEventRecord& event = decoded.record.key;
    event.key_down = key_down;
    event.repeat_count = 1;
    event.virtual_key_code = key.virtual_key_code;
    event.virtual_scan_code = key.virtual_scan_code;
    event.control_key_state = key.control_key_state | state;
    bool keypad_digit = key.virtual_key_code >= VK_NUMPAD0 && key.virtual_key_code <= VK_NUMPAD9;
    event.ascii_char = (keypad_digit && (event.control_key_state & ALT_PRESSED) != 0) ? 0 : key.ascii_char;
    out.push_back(decoded);
}

void emit_reply(std::vector<Decoded>& out, DecodedKind kind, int value) {
    Decoded decoded{};
    decoded.kind = kind;
    decoded.record.type = InputEventType::Other;
    decoded.value = value;
    out.push_back(decoded);
}

// The key behind a single byte: a control byte, a printable ASCII character, or (without UTF-8) a byte 80-FF.
KeyCodes key_for_byte(uint8_t b) {
    if (b < 0x20) return ControlKeyTable[b];
    if (b == 0x7F) return KEY_BACKSPACE;
    const LayoutKey* layout = virtual_keys_layout_key(b);
    if (layout == nullptr) return KeyCodes{0, 0, b, 0};
    return KeyCodes{layout->virtual_key_code, layout->virtual_scan_code, b, layout->shift ? SHIFT_PRESSED : 0};
}

// The code point of a complete, valid UTF-8 character.
uint32_t utf8_code_point(const uint8_t* p, size_t n) {
    uint32_t value = (n == 2) ? (p[0] & 0x1F) : (n == 3) ? (p[0] & 0x0F) : (p[0] & 0x07);
    for (size_t i = 1; i < n; ++i) value = (value << 6) | (p[i] & 0x3F);
    return value;
}

// A byte or a UTF-8 character typed as a key; a character the code page lacks is dropped.
void decode_character(const uint8_t* p, size_t n, uint32_t state, std::vector<Decoded>& out) {
    if (n == 1) {
        emit_key(out, key_for_byte(p[0]), state, true);
        return;
    }
    int byte = key_decoder_typed_byte(utf8_code_point(p, n));
    if (byte < 0) return;
    emit_key(out, KeyCodes{0, 0, static_cast<uint8_t>(byte), 0}, state, true);
}

// --- Control sequences ------------------------------------------------------------------------------------------

constexpr int MAX_PARAMETERS = 4;
constexpr int MAX_SUBPARAMETERS = 4;
constexpr int32_t ABSENT = -1;
constexpr int32_t VALUE_LIMIT = 10000000;

// The parameters of a CSI sequence: fields separated by ';', each with sub-fields separated by ':'.
struct Parameters {
    int32_t values[MAX_PARAMETERS][MAX_SUBPARAMETERS];
    int count;       // fields written, 0 when the sequence has no parameter bytes
    uint8_t marker;  // a private marker '<' '=' '>' '?' in front, or 0
    bool irregular;  // bytes the field syntax does not allow (a marker further on, intermediates)
};

int32_t parameter_value(const Parameters& parameters, int field, int sub, int32_t fallback) {
    int32_t value = parameters.values[field][sub];
    return value == ABSENT ? fallback : value;
}

// Reads the bytes between the introducer ESC [ and the final byte.
Parameters parse_parameters(const uint8_t* p, size_t n) {
    Parameters parameters{};
    for (auto& field : parameters.values) {
        for (int32_t& value : field) value = ABSENT;
    }
    size_t i = 0;
    if (n > 0 && p[0] >= 0x3C && p[0] <= 0x3F) parameters.marker = p[i++];
    if (i < n) parameters.count = 1;
    int field = 0;
    int sub = 0;
    for (; i < n; ++i) {
        uint8_t b = p[i];
        if (is_digit(b)) {
            if (field < MAX_PARAMETERS && sub < MAX_SUBPARAMETERS) {
                int32_t& value = parameters.values[field][sub];
                int32_t digit = b - '0';
                value = (value == ABSENT) ? digit : (value >= VALUE_LIMIT ? VALUE_LIMIT : value * 10 + digit);
            }
        } else if (b == ';') {
            ++field;
            sub = 0;
            ++parameters.count;
        } else if (b == ':') {
            ++sub;
        } else {
            parameters.irregular = true;
        }
    }
    return parameters;
}

// Control-key state bits from a modifier parameter (1 + bits: Shift 1, Alt 2, Ctrl 4, Caps Lock 64, Num Lock 128).
uint32_t modifier_state(int32_t parameter) {
    uint32_t bits = parameter > 1 ? static_cast<uint32_t>(parameter - 1) : 0;
    uint32_t state = 0;
    if (bits & 1) state |= SHIFT_PRESSED;
    if (bits & 2) state |= LEFT_ALT_PRESSED;
    if (bits & 4) state |= LEFT_CTRL_PRESSED;
    if (bits & 64) state |= CAPSLOCK_ON;
    if (bits & 128) state |= NUMLOCK_ON;
    return state;
}

// True when a row's sequence is exactly the n bytes at p. It stops at the first byte that differs, so that most rows
// are told apart by their second or third byte without measuring them.
bool sequence_matches(const char* row_bytes, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (row_bytes[i] == '\0' || static_cast<uint8_t>(row_bytes[i]) != p[i]) return false;
    }
    return row_bytes[n] == '\0';
}

const SequenceRow* find_sequence(const uint8_t* p, size_t n) {
    for (const SequenceRow& row : SequenceTable) {
        if (sequence_matches(row.bytes, p, n)) return &row;
    }
    return nullptr;
}

// Kitty's event type (1 press, 2 repeat, 3 release; absent means press): true for a press or a repeat.
constexpr bool event_type_valid(int32_t event) { return event >= 1 && event <= 3; }
constexpr bool event_is_down(int32_t event) { return event != 3; }

// The character Ctrl gives with a key on a US keyboard (the key named by its unshifted character), 0 for none.
uint8_t control_character(uint32_t key_char, bool shift) {
    if (key_char >= 'a' && key_char <= 'z') return static_cast<uint8_t>(key_char - 'a' + 1);
    switch (key_char) {
        case '[': return 0x1B;
        case '\\': return 0x1C;
        case ']': return 0x1D;
        case ' ': return ' ';
        case '2': return 0;
        case '6': return shift ? 0x1E : 0;
        case '-': return shift ? 0x1F : 0;
        default: return 0;
    }
}

// A code point as a code-page byte, 0 when the code page lacks it.
uint8_t cp437_or_zero(int32_t code_point) {
    if (code_point < 0) return 0;
    int byte = key_decoder_typed_byte(static_cast<uint32_t>(code_point));
    return byte < 0 ? 0 : static_cast<uint8_t>(byte);
}

// The character of a kitty text key: Ctrl's control character (by the US key), else the text sent along, else the
// shifted key (with Shift), else the key itself; Caps Lock turns the case of a letter that came without text.
uint8_t kitty_text_character(int32_t code, int32_t key_char, int32_t shifted, int32_t text, uint32_t state) {
    bool shift = (state & SHIFT_PRESSED) != 0;
    if (state & LEFT_CTRL_PRESSED) {
        int32_t lower = (key_char >= 'A' && key_char <= 'Z') ? key_char - 'A' + 'a' : key_char;
        return control_character(static_cast<uint32_t>(lower), shift);
    }
    if (text != ABSENT) return cp437_or_zero(text);
    int32_t typed = code;
    if (shift) {
        if (shifted != ABSENT) {
            typed = shifted;
        } else if (code >= 0x20 && code <= 0x7E) {
            typed = virtual_keys_layout_shifted(static_cast<uint8_t>(code));
        }
    }
    if ((state & CAPSLOCK_ON) && shifted == ABSENT) {
        if (typed >= 'a' && typed <= 'z') {
            typed -= 'a' - 'A';
        } else if (typed >= 'A' && typed <= 'Z') {
            typed += 'a' - 'A';
        }
    }
    return cp437_or_zero(typed);
}

// The state of a kitty key event with the modifier keys' own bits as a console record has them. The keys held are
// followed from their presses and releases; an event whose mods lack a pair's bit shows that neither key of the pair
// is held (a release the program never saw, as when the window lost the focus).
uint32_t with_modifier_keys(KeyDecoder& decoder, int32_t code, bool key_down, uint32_t state) {
    const ModifierKeyRow* own = nullptr;
    for (const ModifierKeyRow& row : ModifierKeyTable)
        if (static_cast<int32_t>(row.code) == code) own = &row;
    uint8_t own_pair = 0;  // the held flags of both keys of the event's own pair
    for (const ModifierKeyRow& row : ModifierKeyTable) {
        if (own != nullptr && row.state_bit == own->state_bit) own_pair |= row.held_flag;
        else if ((state & row.state_bit) == 0) decoder.modifier_keys_held &= ~row.held_flag;
    }
    if (own == nullptr) return state;
    if (key_down) decoder.modifier_keys_held |= own->held_flag;
    else decoder.modifier_keys_held &= ~own->held_flag;
    return (decoder.modifier_keys_held & own_pair) != 0 ? state | own->state_bit : state & ~own->state_bit;
}

// A kitty key event: CSI code[:shifted[:base]] ; mods[:event] ; text u.
void decode_kitty_event(KeyDecoder& decoder, const Parameters& parameters, uint32_t extra_state,
                        std::vector<Decoded>& out) {
    int32_t code = parameter_value(parameters, 0, 0, ABSENT);
    if (code == ABSENT || parameters.count > 3) return;
    int32_t shifted = parameter_value(parameters, 0, 1, ABSENT);
    int32_t base = parameter_value(parameters, 0, 2, ABSENT);
    uint32_t state = modifier_state(parameter_value(parameters, 1, 0, 1)) | extra_state;
    int32_t event = parameter_value(parameters, 1, 1, 1);
    if (!event_type_valid(event)) return;
    bool key_down = event_is_down(event);
    state = with_modifier_keys(decoder, code, key_down, state);
    int32_t text = parameters.count > 2 ? parameter_value(parameters, 2, 0, ABSENT) : ABSENT;

    for (const KittyKeyRow& row : KittyKeyTable) {
        if (row.code != static_cast<uint32_t>(code)) continue;
        KeyCodes key = row.key;
        if ((state & LEFT_CTRL_PRESSED) && key.virtual_key_code == VK_RETURN) key.ascii_char = 10;
        if ((state & LEFT_CTRL_PRESSED) && key.virtual_key_code == VK_BACK) key.ascii_char = 0x7F;
        emit_key(out, key, state, key_down);
        return;
    }
    if (code >= static_cast<int32_t>(KITTY_PRIVATE_FIRST) && code <= static_cast<int32_t>(KITTY_PRIVATE_LAST)) return;

    // A text key: the physical key comes from the base-layout key when given, else from the key's own character.
    int32_t key_char = (base >= 0x20 && base <= 0x7E) ? base : code;
    KeyCodes key{0, 0, 0, 0};
    if (key_char >= 0x20 && key_char <= 0x7E) {
        const LayoutKey* layout = virtual_keys_layout_key(static_cast<uint8_t>(key_char));
        key.virtual_key_code = layout->virtual_key_code;
        key.virtual_scan_code = layout->virtual_scan_code;
    }
    key.ascii_char = kitty_text_character(code, key_char, shifted, text, state);
    emit_key(out, key, state, key_down);
}

// A cursor key, Home, End, F1-F4 or keypad 5 with a letter final, or an editing or function key with '~' (rxvt-unicode
// writes '$' for Shift, '^' for Ctrl, '@' for both); the modifier parameter and kitty's event type are taken off and
// the rest looked up.
void decode_key_sequence(const uint8_t* p, size_t n, const Parameters& parameters, uint32_t extra_state,
                         std::vector<Decoded>& out) {
    uint8_t final_byte = p[n - 1];
    uint32_t state = extra_state;
    bool numbered = final_byte == '~';
    if (final_byte == '$' || final_byte == '^' || final_byte == '@') {
        if (parameters.count != 1) return;  // rxvt-unicode's forms carry no modifier parameter
        numbered = true;
        state |= final_byte == '$'   ? SHIFT_PRESSED
                 : final_byte == '^' ? LEFT_CTRL_PRESSED
                                     : LEFT_CTRL_PRESSED | SHIFT_PRESSED;
    }
    if (parameters.count > 2 || parameters.values[0][1] != ABSENT) return;
    int32_t number = parameter_value(parameters, 0, 0, ABSENT);
    if (numbered ? number == ABSENT : (number != ABSENT && number != 1)) return;

    bool key_down = true;
    if (parameters.count == 2) {
        state |= modifier_state(parameter_value(parameters, 1, 0, 1));
        int32_t event = parameter_value(parameters, 1, 1, 1);
        if (!event_type_valid(event)) return;
        key_down = event_is_down(event);
    }

    // The same sequence without its parameters: ESC [ number ~ or ESC [ final.
    uint8_t canonical[16] = {ESC, '['};
    size_t length = 2;
    if (numbered) {
        uint8_t digits[12];
        size_t count = 0;
        for (int32_t rest = number; count == 0 || rest > 0; rest /= 10) {
            digits[count++] = static_cast<uint8_t>('0' + rest % 10);
        }
        while (count > 0) canonical[length++] = digits[--count];
        canonical[length++] = '~';
    } else {
        canonical[length++] = final_byte;
    }
    const SequenceRow* row = find_sequence(canonical, length);
    if (row != nullptr) emit_key(out, row->key, row->state | state, key_down);
}

// A complete CSI or SS3 sequence at p (p[0] = ESC): a key, a reply, or nothing (a mouse report among them).
void decode_sequence(KeyDecoder& decoder, const uint8_t* p, size_t n, uint32_t extra_state, std::vector<Decoded>& out) {
    if (p[1] == '[' && p[2] == 'M') return;
    if (p[1] == 'O' || (n == 4 && p[2] == '[')) {
        const SequenceRow* row = find_sequence(p, n);
        if (row != nullptr) emit_key(out, row->key, row->state | extra_state, true);
        return;
    }
    uint8_t final_byte = p[n - 1];
    Parameters parameters = parse_parameters(p + 2, n - 3);
    if (parameters.irregular) return;
    if (parameters.marker == '?') {
        if (final_byte == 'u') emit_reply(out, DecodedKind::KittyFlags, parameter_value(parameters, 0, 0, 0));
        if (final_byte == 'c') {
            emit_reply(out, DecodedKind::DeviceAttributes, parameter_value(parameters, 0, 0, 0));
            decoder.answer_until_ms = 0;  // the last answer to the program's queries
        }
        return;
    }
    if (parameters.marker != 0) return;
    if (final_byte == 'u') {
        if (decoder.kitty) decode_kitty_event(decoder, parameters, extra_state, out);
        return;
    }
    decode_key_sequence(p, n, parameters, extra_state, out);
}

// A complete unit at p: a byte or character (ESC alone among them), Alt with one, a sequence, or an empty control
// string (dropped).
void decode_unit(KeyDecoder& decoder, const uint8_t* p, size_t n, std::vector<Decoded>& out) {
    if (p[0] != ESC || n == 1) {
        decode_character(p, n, 0, out);
        return;
    }
    if (is_string_introducer(p[1])) return;
    if (n == 2) {
        emit_key(out, key_for_byte(p[1]), LEFT_ALT_PRESSED, true);  // Alt with a byte, Alt+Escape included
        return;
    }
    if (p[1] == '[' || p[1] == 'O') {
        decode_sequence(decoder, p, n, 0, out);
        return;
    }
    if (p[1] == ESC) {
        decode_sequence(decoder, p + 1, n - 1, LEFT_ALT_PRESSED, out);
        return;
    }
    decode_character(p + 1, n - 1, LEFT_ALT_PRESSED, out);
}

// Removes the first count pending bytes.
void drop_pending(KeyDecoder& decoder, size_t count) {
    std::memmove(decoder.pending, decoder.pending + count, decoder.pending_length - count);
    decoder.pending_length -= count;
}

// Starts skipping the control string whose opening bytes are pending. They are always all the pending bytes: the
// third byte decides that a string begins, and it is the byte that came last.
void begin_string(KeyDecoder& decoder) {
    decoder.skipping = Skipping::String;
    decoder.string_ends_at_bell = decoder.pending[1] == ']';
    decoder.pending_length = 0;
}

// True when a key is Alt with the byte after ESC when nothing follows it: ESC [, ESC O, ESC ESC, and ESC with a
// control string's introducer.
bool alone_is_alt_key(uint8_t second) {
    return second == '[' || second == 'O' || second == ESC || is_string_introducer(second);
}

// Decodes whatever the pending bytes complete, leaving a prefix (if any) pending.
void process_pending(KeyDecoder& decoder, std::vector<Decoded>& out) {
    while (decoder.pending_length > 0) {
        CutResult result = cut_unit(decoder.pending, decoder.pending_length, decoder.utf8);
        if (result.cut == Cut::NeedMore) {
            if (decoder.pending_length == sizeof(decoder.pending)) {
                decoder.pending_length = 0;  // only a control sequence grows this long
                decoder.skipping = Skipping::SequenceTail;
            }
            return;
        }
        if (result.cut == Cut::StringBegins) {
            begin_string(decoder);
            return;
        }
        if (result.cut == Cut::Complete) {
            decode_unit(decoder, decoder.pending, result.length, out);
        } else if (result.length == 2 && decoder.pending[0] == ESC && alone_is_alt_key(decoder.pending[1])) {
            emit_key(out, key_for_byte(decoder.pending[1]), LEFT_ALT_PRESSED, true);  // and then no more of it
        }
        drop_pending(decoder, result.length);
    }
}

// Takes one byte while something is being skipped; false when the byte is not part of it and must be decoded.
bool skip_byte(KeyDecoder& decoder, uint8_t b) {
    switch (decoder.skipping) {
        case Skipping::Nothing: return false;
        case Skipping::SequenceTail:
            if (is_parameter_byte(b) || is_intermediate_byte(b)) return true;
            decoder.skipping = Skipping::Nothing;
            return is_final_byte(b);
        case Skipping::MouseBytes:
            if (b < 0x20) {
                decoder.skipping = Skipping::Nothing;  // no byte of a report: a key
                return false;
            }
            if (--decoder.skip_count == 0) decoder.skipping = Skipping::Nothing;
            return true;
        case Skipping::String:
            if (breaks_string(b)) {
                decoder.skipping = Skipping::Nothing;  // the string is broken off: the byte is a key
                return false;
            }
            if (b == ESC) {
                decoder.skipping = Skipping::StringEscape;
            } else if (b == CAN || b == SUB || (b == BEL && decoder.string_ends_at_bell)) {
                decoder.skipping = Skipping::Nothing;
            }
            return true;
        case Skipping::StringEscape:
            decoder.skipping = Skipping::Nothing;
            if (b == '\\') return true;  // ST: the string is over
            // Any other byte breaks the string off: its ESC begins the next unit.
            decoder.pending[0] = ESC;
            decoder.pending_length = 1;
            return false;
    }
    return false;
}

// True when a parameter byte leaves the pending bytes a prefix of a control sequence, as they were: they are ESC [
// and parameter bytes only, with room for more.
bool parameter_continues(const KeyDecoder& decoder, uint8_t b) {
    size_t n = decoder.pending_length;
    return is_parameter_byte(b) && n >= 2 && n < sizeof decoder.pending - 1 && decoder.pending[0] == ESC &&
           decoder.pending[1] == '[' && (n == 2 || is_parameter_byte(decoder.pending[n - 1]));
}

// One byte: skipped, a key of its own, or added to the pending unit (cut again only when it may end the unit).
void feed_byte(KeyDecoder& decoder, uint8_t b, std::vector<Decoded>& out) {
    if (decoder.skipping != Skipping::Nothing && skip_byte(decoder, b)) return;
    if (decoder.pending_length == 0 && b != ESC && !(decoder.utf8 && b >= 0x80)) {
        emit_key(out, key_for_byte(b), 0, true);
        return;
    }
    bool still_prefix = parameter_continues(decoder, b);
    decoder.pending[decoder.pending_length++] = b;
    if (!still_prefix) process_pending(decoder, out);
}

// After the wait for a control sequence's rest ran out: the bytes of its tail still to come are skipped. The
// sequence may follow an ESC (Alt); a mouse report's tail is a count of bytes.
void begin_tail(KeyDecoder& decoder) {
    const uint8_t* p = decoder.pending;
    size_t n = decoder.pending_length;
    if (n >= 2 && p[1] == ESC) {
        ++p;
        --n;
    }
    if (n < 3 || p[1] != '[') return;
    if (p[2] == 'M') {
        decoder.skipping = Skipping::MouseBytes;
        decoder.skip_count = static_cast<uint8_t>(6 - n);
    } else {
        decoder.skipping = Skipping::SequenceTail;
    }
}

// True when the pending bytes may be the start of an answer to a query (ESC [ ? and parameters), or of Escape and
// then one.
bool may_begin_answer(const uint8_t* p, size_t n) {
    if (n >= 2 && p[1] == ESC) {
        ++p;
        --n;
    }
    if (n >= 2 && p[1] != '[') return false;
    if (n >= 3 && p[2] != '?') return false;
    for (size_t i = 3; i < n; ++i) {
        if (!is_parameter_byte(p[i])) return false;
    }
    return true;
}

}  // namespace

// The glyphs the code page shows for control bytes (such as U+2190 for ESC) are text on the screen, not keys.
int key_decoder_typed_byte(uint32_t code_point) {
    int byte = unicode_to_cp437(code_point);
    if (code_point >= 0x80 && byte >= 0 && byte < 0x20) return -1;
    return byte;
}

void key_decoder_reset(KeyDecoder& decoder, bool utf8) {
    decoder = KeyDecoder{};
    decoder.utf8 = utf8;
}

void key_decoder_feed(KeyDecoder& decoder, const uint8_t* bytes, size_t count, uint64_t now_ms,
                      std::vector<Decoded>& out) {
    key_decoder_expire(decoder, now_ms, out);
    if (count == 0) return;
    if (decoder.skipping != Skipping::Nothing && now_ms - decoder.last_byte_ms > TAIL_WAIT_MS) {
        decoder.skipping = Skipping::Nothing;  // long after: whatever comes now is typed
    }
    decoder.last_byte_ms = now_ms;
    for (size_t i = 0; i < count; ++i) feed_byte(decoder, bytes[i], out);
}

void key_decoder_expire(KeyDecoder& decoder, uint64_t now_ms, std::vector<Decoded>& out) {
    uint64_t deadline_ms = 0;
    if (!key_decoder_pending(decoder, deadline_ms) || now_ms < deadline_ms) return;
    const uint8_t* p = decoder.pending;
    size_t n = decoder.pending_length;
    if (n == 1 && p[0] == ESC) {
        emit_key(out, KEY_ESCAPE, 0, true);
    } else if (n == 2 && p[0] == ESC && alone_is_alt_key(p[1])) {
        emit_key(out, key_for_byte(p[1]), LEFT_ALT_PRESSED, true);
    } else if (n == 3 && p[0] == ESC && is_string_introducer(p[1]) && p[2] == ESC) {
        emit_key(out, key_for_byte(p[1]), LEFT_ALT_PRESSED, true);  // no string after all: Alt with it, then Escape
        emit_key(out, KEY_ESCAPE, 0, true);
    } else if (p[0] == ESC) {
        begin_tail(decoder);
    }
    decoder.pending_length = 0;
}

bool key_decoder_pending(const KeyDecoder& decoder, uint64_t& deadline_ms) {
    if (decoder.pending_length == 0) return false;
    deadline_ms = decoder.last_byte_ms + ESCAPE_WAIT_MS;
    if (decoder.answer_until_ms > deadline_ms && may_begin_answer(decoder.pending, decoder.pending_length)) {
        deadline_ms = decoder.answer_until_ms;
    }
    return true;
}

void key_decoder_expect_answer(KeyDecoder& decoder, uint64_t now_ms) {
    decoder.answer_until_ms = now_ms + ANSWER_WAIT_MS;
}

}  // namespace terminal
