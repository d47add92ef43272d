// A tiny terminal behind a tty with its usual output processing: applies the bytes the layer writes (the sequences of
// tests/terminal_sequences.def and UTF-8 glyphs, with the pending wrap of the last column) to a grid of code points
// and their attributes, keeps the rows that scroll off, and counts everything a terminal layer must never send.
// What another program may leave behind (a scroll region, colours, origin, insert and no-wrap modes, the DEC
// line-drawing set, a shift out) comes in through feed_foreign, and every later byte shows through that state.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace emulator {

// One row of the list of sequences the layer sends: the emit_ function's name and the form the emulator accepts.
struct SequenceRow {
    const char* name;
    const char* form;
};

constexpr SequenceRow SequenceTable[] = {
#define SEQUENCE(name, form, ...) {#name, form},
#include "tests/terminal_sequences.def"
#undef SEQUENCE
};

// The control bytes a form may name.
struct ControlName {
    const char* name;
    char byte;
};

constexpr ControlName ControlNameTable[] = {
    {"CR", '\r'}, {"LF", '\n'}, {"BS", '\b'}, {"BEL", '\a'}, {"SI", '\x0f'},
};

// A row's form taken apart: a control sequence (marker, parameters, final byte), an escape sequence (intermediate
// bytes, final byte) or a string of control bytes.
struct SequenceForm {
    std::string name;
    bool csi = false;
    bool esc = false;
    std::string intermediates;            // of an escape sequence
    char marker = 0;                      // '?', '>', '<', or 0
    std::vector<std::string> parameters;  // "n", or the digits themselves
    char final_byte = 0;
    std::string controls;         // the control bytes of a control row
    std::string unknown_control;  // a control name the emulator does not know, empty when none
};

// The words of a form, split at spaces.
inline std::vector<std::string> form_words(const std::string& form) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < form.size()) {
        size_t end = form.find(' ', at);
        if (end == std::string::npos) end = form.size();
        if (end > at) words.push_back(form.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// Splits text at ';'; an empty text has no fields.
inline std::vector<std::string> parameter_fields(const std::string& text) {
    std::vector<std::string> fields;
    if (text.empty()) return fields;
    size_t at = 0;
    while (true) {
        size_t end = text.find(';', at);
        fields.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return fields;
        at = end + 1;
    }
}

inline SequenceForm parse_form(const SequenceRow& row) {
    SequenceForm form;
    form.name = row.name;
    std::vector<std::string> words = form_words(row.form);
    if (!words.empty() && words[0] == "CSI") {
        form.csi = true;
        std::string parameters = words.size() == 3 ? words[1] : "";
        if (!parameters.empty() && (parameters[0] == '?' || parameters[0] == '>' || parameters[0] == '<')) {
            form.marker = parameters[0];
            parameters.erase(0, 1);
        }
        form.parameters = parameter_fields(parameters);
        form.final_byte = words.back().size() == 1 ? words.back()[0] : '\0';
        return form;
    }
    if (!words.empty() && words[0] == "ESC" && words.size() >= 2) {
        form.esc = true;
        for (size_t i = 1; i + 1 < words.size(); ++i) form.intermediates += words[i];
        form.final_byte = words.back().size() == 1 ? words.back()[0] : '\0';
        return form;
    }
    for (const std::string& word : words) {
        const ControlName* known = nullptr;
        for (const ControlName& control : ControlNameTable)
            if (word == control.name) known = &control;
        if (known) form.controls += known->byte;
        else form.unknown_control = word;
    }
    return form;
}

// Every row's form, taken apart once.
inline const std::vector<SequenceForm>& sequence_forms() {
    static const std::vector<SequenceForm> forms = [] {
        std::vector<SequenceForm> parsed;
        for (const SequenceRow& row : SequenceTable) parsed.push_back(parse_form(row));
        return parsed;
    }();
    return forms;
}

// The received parameters (marker taken off) fit the form's: no more fields, each "n" all digits, the rest exact.
inline bool parameters_match(const std::vector<std::string>& form, const std::string& received) {
    std::vector<std::string> fields = parameter_fields(received);
    if (fields.size() > form.size()) return false;
    for (size_t i = 0; i < form.size(); ++i) {
        if (i >= fields.size()) {
            if (form[i] != "n") return false;
        } else if (form[i] == "n") {
            for (char c : fields[i])
                if (c < '0' || c > '9') return false;
        } else if (fields[i] != form[i]) {
            return false;
        }
    }
    return true;
}

// The list's row that the control sequence fits, or nullptr when it is none of them.
inline const SequenceForm* matching_form(const std::string& parameters, char final_byte) {
    char marker = 0;
    std::string rest = parameters;
    if (!rest.empty() && (rest[0] == '?' || rest[0] == '>' || rest[0] == '<' || rest[0] == '=')) {
        marker = rest[0];
        rest.erase(0, 1);
    }
    for (const SequenceForm& form : sequence_forms()) {
        bool fits = form.csi && form.marker == marker && form.final_byte == final_byte;
        if (fits && parameters_match(form.parameters, rest)) return &form;
    }
    return nullptr;
}

// The list's escape-sequence row of the intermediates and final byte, or nullptr.
inline const SequenceForm* matching_escape(const std::string& intermediates, char final_byte) {
    for (const SequenceForm& form : sequence_forms())
        if (form.esc && form.intermediates == intermediates && form.final_byte == final_byte) return &form;
    return nullptr;
}

// The DEC special graphics (line-drawing) set: what the bytes 0x60 to 0x7E show while it is in use.
constexpr char32_t DecGraphicsTable[] =
    U"\u25C6\u2592\u2409\u240C\u240D\u240A\u00B0\u00B1\u2424\u240B\u2518\u2510\u250C\u2514\u253C"
    U"\u23BA\u23BB\u2500\u23BC\u23BD\u251C\u2524\u2534\u252C\u2502\u2264\u2265\u03C0\u2260\u00A3\u00B7";

// The control byte is named by some row of the list.
inline bool control_in_list(char byte) {
    for (const SequenceForm& form : sequence_forms())
        if (form.controls.find(byte) != std::string::npos) return true;
    return false;
}

struct Screen {
    int width;
    int height;
    std::vector<std::u32string> rows;
    std::vector<std::vector<int>> attributes;  // per cell: the SGR code it was written or erased with, 0 normal
    std::vector<std::u32string> history;       // rows scrolled off the top, oldest first
    int x = 0;
    int y = 0;
    bool pending_wrap = false;
    bool cursor_visible = true;

    // The state the writer relies on, and what another program may have left instead.
    int scroll_top = 0;
    int scroll_bottom;  // the last row of the scroll region
    int attribute = 0;  // the SGR code in force (the last one set), 0 normal
    bool origin_mode = false;
    bool insert_mode = false;
    bool autowrap = true;
    bool g0_graphics = false;       // G0 is the DEC line-drawing set
    bool shifted_out = false;       // G1 is in use, which here is the DEC line-drawing set
    bool ambiguous_wide = false;    // draw every non-ASCII glyph two columns wide, as some terminals do
    bool line_feed_returns = true;  // LF also goes to column 1, as the tty's usual OPOST and ONLCR make it

    int bells = 0;
    int raw_controls = 0;       // control bytes that no row of the list names
    int unknown_sequences = 0;  // escape sequences outside the list, SGR among them
    int erase_display_at_home = 0;
    int invalid_utf8 = 0;
    std::vector<std::string> keyboard_sequences;  // "?u", ">27u", "<u", "c"

    Screen(int columns, int lines, char32_t fill = U' ')
        : width(columns),
          height(lines),
          rows(static_cast<size_t>(lines), std::u32string(columns, fill)),
          attributes(static_cast<size_t>(lines), std::vector<int>(static_cast<size_t>(columns), 0)),
          scroll_bottom(lines - 1) {}

    void feed(const std::string& bytes) {
        for (unsigned char byte : bytes) step(byte);
    }

    // Bytes of another program: also the scroll regions, SGR codes, modes and character sets that the layer never
    // sends (CSI t;b r, CSI n m, CSI ? 6 h, CSI 4 h, CSI ? 7 l, ESC ( 0, SO), none of them counted as faults.
    void feed_foreign(const std::string& bytes) {
        foreign = true;
        feed(bytes);
        foreign = false;
    }

    // The terminal is in the state the writer relies on.
    bool in_writers_state() const {
        return scroll_top == 0 && scroll_bottom == height - 1 && attribute == 0 && !origin_mode && !insert_mode &&
               autowrap && !g0_graphics && !shifted_out;
    }

    // Cells that show an attribute other than normal.
    int cells_with_attributes() const {
        int count = 0;
        for (const std::vector<int>& row : attributes)
            count += static_cast<int>(std::count_if(row.begin(), row.end(), [](int code) { return code != 0; }));
        return count;
    }

    // A new window size: cells keep their places from the top-left, new ones are blank, the cursor stays inside.
    void resize(int columns, int lines) {
        rows.resize(static_cast<size_t>(lines), std::u32string(static_cast<size_t>(columns), U' '));
        for (std::u32string& row : rows) row.resize(static_cast<size_t>(columns), U' ');
        attributes.resize(static_cast<size_t>(lines), std::vector<int>(static_cast<size_t>(columns), 0));
        for (std::vector<int>& row : attributes) row.resize(static_cast<size_t>(columns), 0);
        width = columns;
        height = lines;
        scroll_top = 0;
        scroll_bottom = lines - 1;
        x = std::min(x, width - 1);
        y = std::min(y, height - 1);
        pending_wrap = false;
    }

    // Row r as UTF-8 with trailing blanks removed.
    std::string row_text(int r) const {
        std::u32string row = rows[static_cast<size_t>(r)];
        while (!row.empty() && row.back() == U' ') row.pop_back();
        return to_utf8(row);
    }

    static std::string to_utf8(const std::u32string& text) {
        std::string out;
        for (char32_t c : text) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    // What the emulator does for a control sequence of the list, by the row's name.
    struct SequenceEffect {
        const char* name;
        void (Screen::*apply)(const std::string& parameters);
    };

    // What it does for a control byte of the list.
    struct ControlEffect {
        char byte;
        void (Screen::*apply)();
    };

    // The rows of the list that this emulator cannot act on, as "name (form)", for the sequence-list test.
    static std::vector<std::string> rows_without_effect() {
        std::vector<std::string> missing;
        for (size_t i = 0; i < sequence_forms().size(); ++i) {
            const SequenceForm& form = sequence_forms()[i];
            bool known = form.csi || form.esc ? sequence_effect(form.name) != nullptr : form.unknown_control.empty();
            for (char byte : form.controls) known = known && control_effect(byte) != nullptr;
            if (!known) missing.push_back(form.name + " (" + SequenceTable[i].form + ")");
        }
        return missing;
    }

    // The effects this emulator has for sequences or control bytes that no row of the list names any more.
    static std::vector<std::string> effects_without_row() {
        std::vector<std::string> stale;
        for (const SequenceEffect& effect : SequenceEffectTable) {
            bool listed = false;
            for (const SequenceForm& form : sequence_forms())
                listed = listed || ((form.csi || form.esc) && form.name == effect.name);
            if (!listed) stale.push_back(effect.name);
        }
        for (const ControlEffect& effect : ControlEffectTable)
            if (!control_in_list(effect.byte)) stale.push_back("control byte " + std::to_string(effect.byte));
        return stale;
    }

private:
    enum class State { Ground, Escape, EscapeIntermediate, Csi, Utf8 };
    State state = State::Ground;
    bool foreign = false;  // feed_foreign is at work
    std::string sequence;
    char32_t code_point = 0;
    int continuation = 0;

    static const SequenceEffect* sequence_effect(const std::string& name) {
        for (const SequenceEffect& effect : SequenceEffectTable)
            if (name == effect.name) return &effect;
        return nullptr;
    }

    static const ControlEffect* control_effect(char byte) {
        for (const ControlEffect& effect : ControlEffectTable)
            if (effect.byte == byte) return &effect;
        return nullptr;
    }

    void step(unsigned char byte) {
        switch (state) {
            case State::Escape:
                if (byte == '[') {
                    state = State::Csi;
                    sequence.clear();
                } else if (byte >= 0x20 && byte <= 0x2F) {
                    state = State::EscapeIntermediate;
                    sequence.assign(1, static_cast<char>(byte));
                } else {
                    ++unknown_sequences;
                    state = State::Ground;
                }
                return;
            case State::EscapeIntermediate:
                if (byte >= 0x20 && byte <= 0x2F) {
                    sequence += static_cast<char>(byte);
                } else {
                    escape(sequence, static_cast<char>(byte));
                    state = State::Ground;
                }
                return;
            case State::Csi:
                if (byte >= 0x40 && byte <= 0x7E) {
                    csi(sequence, static_cast<char>(byte));
                    state = State::Ground;
                } else {
                    sequence += static_cast<char>(byte);
                }
                return;
            case State::Utf8:
                if ((byte & 0xC0) != 0x80) {
                    ++invalid_utf8;
                    state = State::Ground;
                    step(byte);
                    return;
                }
                code_point = (code_point << 6) | (byte & 0x3F);
                if (--continuation == 0) {
                    state = State::Ground;
                    put(code_point);
                }
                return;
            case State::Ground: break;
        }
        if (byte == 0x1B) {
            state = State::Escape;
        } else if (byte < 0x20 || byte == 0x7F) {
            const ControlEffect* effect = control_effect(static_cast<char>(byte));
            if (effect && control_in_list(static_cast<char>(byte))) (this->*effect->apply)();
            else if (foreign && byte == 0x0E) shifted_out = true;
            else ++raw_controls;
        } else if (byte < 0x80) {
            put(byte);
        } else if ((byte & 0xE0) == 0xC0) {
            code_point = byte & 0x1F, continuation = 1, state = State::Utf8;
        } else if ((byte & 0xF0) == 0xE0) {
            code_point = byte & 0x0F, continuation = 2, state = State::Utf8;
        } else {
            ++invalid_utf8;
        }
    }

    void carriage_return() {
        x = 0;
        pending_wrap = false;
    }

    void line_feed() {
        pending_wrap = false;
        if (line_feed_returns) x = 0;
        next_row();
    }

    void backspace() {
        if (pending_wrap) pending_wrap = false, x = width - 2;
        else if (x > 0) --x;
    }

    void bell() { ++bells; }

    void shift_in() { shifted_out = false; }

    // One row down; on the scroll region's bottom row the region scrolls up instead, and a row leaving the top of
    // the screen goes into the history.
    void next_row() {
        if (y != scroll_bottom) {
            if (y < height - 1) ++y;
            return;
        }
        if (scroll_top == 0) history.push_back(rows.front());
        rows.erase(rows.begin() + scroll_top);
        rows.insert(rows.begin() + scroll_bottom, std::u32string(static_cast<size_t>(width), U' '));
        attributes.erase(attributes.begin() + scroll_top);
        attributes.insert(attributes.begin() + scroll_bottom, std::vector<int>(static_cast<size_t>(width), attribute));
    }

    // What the character shows as in the character set in use.
    char32_t in_character_set(char32_t c) const {
        bool graphics = shifted_out || g0_graphics;
        return graphics && c >= 0x60 && c <= 0x7E ? DecGraphicsTable[c - 0x60] : c;
    }

    void put(char32_t c) {
        if (pending_wrap) {
            pending_wrap = false;
            x = 0;
            next_row();
        }
        std::u32string& row = rows[static_cast<size_t>(y)];
        std::vector<int>& row_attributes = attributes[static_cast<size_t>(y)];
        if (insert_mode) {
            row.insert(row.begin() + x, U' ');
            row.pop_back();
            row_attributes.insert(row_attributes.begin() + x, 0);
            row_attributes.pop_back();
        }
        row[static_cast<size_t>(x)] = in_character_set(c);
        row_attributes[static_cast<size_t>(x)] = attribute;
        int advance = (ambiguous_wide && c >= 0x80) ? 2 : 1;
        if (x + advance >= width) {
            x = width - 1;
            pending_wrap = autowrap;
        } else {
            x += advance;
        }
    }

    // Field `index` of the parameters as a number; `fallback` when it is empty or left out.
    static int parameter(const std::string& text, size_t index, int fallback) {
        std::vector<std::string> fields = parameter_fields(text);
        if (index >= fields.size() || fields[index].empty()) return fallback;
        return std::stoi(fields[index]);
    }

    // Erased cells take the attribute in force, as with xterm's background colour erase.
    void erase(int row, int from, int to) {
        for (int c = from; c <= to; ++c) {
            rows[static_cast<size_t>(row)][static_cast<size_t>(c)] = U' ';
            attributes[static_cast<size_t>(row)][static_cast<size_t>(c)] = attribute;
        }
    }

    // In origin mode rows count from the scroll region's top and stay within it.
    void cursor_position(const std::string& p) {
        int top = origin_mode ? scroll_top : 0;
        int bottom = origin_mode ? scroll_bottom : height - 1;
        y = std::min(top + std::max(parameter(p, 0, 1), 1) - 1, bottom);
        x = std::min(std::max(parameter(p, 1, 1), 1), width) - 1;
        pending_wrap = false;
    }

    void home() { cursor_position(""); }

    void set_scroll_region(int top, int bottom) {
        if (top >= bottom || bottom > height) return;
        scroll_top = top - 1;
        scroll_bottom = bottom - 1;
        home();
    }

    void designate_ascii(const std::string&) { g0_graphics = false; }

    void attributes_normal(const std::string&) { attribute = 0; }

    void insert_mode_off(const std::string&) { insert_mode = false; }

    void autowrap_on(const std::string&) { autowrap = true; }

    void origin_mode_off(const std::string&) {
        origin_mode = false;
        home();
    }

    void scroll_region_whole(const std::string&) { set_scroll_region(1, height); }

    // What the layer never sends, but another program may: applied only by feed_foreign.
    bool foreign_csi(const std::string& p, char final_byte) {
        if (final_byte == 'r') set_scroll_region(parameter(p, 0, 1), parameter(p, 1, height));
        else if (final_byte == 'm') attribute = parameter(p, 0, 0);
        else if (p == "?6" && final_byte == 'h') origin_mode = true, home();
        else if (p == "4" && final_byte == 'h') insert_mode = true;
        else if (p == "?7" && final_byte == 'l') autowrap = false;
        else return false;
        return true;
    }

    // A complete escape sequence other than CSI: the effect of its row of the list, or counted when it is none.
    void escape(const std::string& intermediates, char final_byte) {
        if (foreign && intermediates == "(" && final_byte == '0') return void(g0_graphics = true);
        const SequenceForm* form = matching_escape(intermediates, final_byte);
        const SequenceEffect* effect = form ? sequence_effect(form->name) : nullptr;
        if (!effect) return void(++unknown_sequences);
        (this->*effect->apply)("");
    }

    void cursor_forward(const std::string& p) {
        x = std::min(x + std::max(parameter(p, 0, 1), 1), width - 1);
        pending_wrap = false;
    }

    void cursor_back(const std::string& p) {
        x = std::max(x - std::max(parameter(p, 0, 1), 1), 0);
        pending_wrap = false;
    }

    void erase_line_right(const std::string&) { erase(y, x, width - 1); }

    void erase_whole_line(const std::string&) { erase(y, 0, width - 1); }

    void erase_screen_below(const std::string&) {
        if (x == 0 && y == 0) ++erase_display_at_home;
        erase(y, x, width - 1);
        for (int r = y + 1; r < height; ++r) erase(r, 0, width - 1);
    }

    void cursor_hide(const std::string&) { cursor_visible = false; }

    void cursor_show(const std::string&) { cursor_visible = true; }

    void keyboard_flags_query(const std::string&) { keyboard_sequences.push_back("?u"); }

    void device_attributes_query(const std::string&) { keyboard_sequences.push_back("c"); }

    void keyboard_flags_push(const std::string&) { keyboard_sequences.push_back(">27u"); }

    void keyboard_flags_pop(const std::string&) { keyboard_sequences.push_back("<u"); }

    // A complete control sequence: the effect of its row of the list, or counted when it is none of them.
    void csi(const std::string& parameters, char final_byte) {
        const SequenceForm* form = matching_form(parameters, final_byte);
        const SequenceEffect* effect = form ? sequence_effect(form->name) : nullptr;
        if (!effect && foreign && foreign_csi(parameters, final_byte)) return;
        if (!effect) return void(++unknown_sequences);
        std::string rest = form->marker ? parameters.substr(1) : parameters;
        (this->*effect->apply)(rest);
    }

    static constexpr SequenceEffect SequenceEffectTable[] = {
        {"cursor_position", &Screen::cursor_position},
        {"cursor_forward", &Screen::cursor_forward},
        {"cursor_back", &Screen::cursor_back},
        {"erase_line_right", &Screen::erase_line_right},
        {"erase_whole_line", &Screen::erase_whole_line},
        {"erase_screen_below", &Screen::erase_screen_below},
        {"cursor_hide", &Screen::cursor_hide},
        {"cursor_show", &Screen::cursor_show},
        {"keyboard_flags_query", &Screen::keyboard_flags_query},
        {"device_attributes_query", &Screen::device_attributes_query},
        {"keyboard_flags_push", &Screen::keyboard_flags_push},
        {"keyboard_flags_pop", &Screen::keyboard_flags_pop},
        {"designate_ascii", &Screen::designate_ascii},
        {"attributes_normal", &Screen::attributes_normal},
        {"insert_mode_off", &Screen::insert_mode_off},
        {"autowrap_on", &Screen::autowrap_on},
        {"origin_mode_off", &Screen::origin_mode_off},
        {"scroll_region_whole", &Screen::scroll_region_whole},
    };

    static constexpr ControlEffect ControlEffectTable[] = {
        {'\r', &Screen::carriage_return}, {'\n', &Screen::line_feed}, {'\b', &Screen::backspace}, {'\a', &Screen::bell},
        {'\x0f', &Screen::shift_in},
    };
};

}  // namespace emulator
