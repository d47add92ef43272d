// Line input: the "? " prompt, which runs the line editor, and the fields of the pending input (typed line or
// redirected stream).
#include "console/line_input.h"
#include "console/line_input_testing.h"

#include <cstdint>
#include <new>
#include <utility>

#include "console/line_editor.h"
#include "console/screen.h"
#include "platform/platform.h"
#include "runtime/lifecycle.h"

namespace {

constexpr int END_OF_DATA = -1;       // no byte: past the typed line or the end of the redirected input
constexpr int NO_LOOK_AHEAD = -1;     // the look-ahead slot is empty
constexpr size_t FIELD_LIMIT = 4096;  // bytes one field holds at most

constexpr char PROMPT_MARK[] = "? ";

// The one pending input of the program.
struct InputLine {
    bool from_stream = false;        // false: the line typed at the console; true: redirected standard input
    Text line;                       // the console line most recently typed, without its line end
    size_t position = 0;             // bytes of line that read_field has consumed
    int look_ahead = NO_LOOK_AHEAD;  // a stream byte given back, the next one taken
};

InputLine input;

// --- Fields ---------------------------------------------------------------------------------------------------------

// The next byte of the pending input, or END_OF_DATA.
int next_byte() {
    if (!input.from_stream) {
        if (input.position >= input.line.size()) return END_OF_DATA;
        return static_cast<uint8_t>(input.line[input.position++]);
    }
    if (input.look_ahead != NO_LOOK_AHEAD) {
        int byte = input.look_ahead;
        input.look_ahead = NO_LOOK_AHEAD;
        return byte;
    }
    return platform::read_stdin_byte();
}

// Makes a byte just taken the next byte again.
void give_back(int byte) {
    if (byte == END_OF_DATA) return;
    if (input.from_stream) {
        input.look_ahead = byte;
    } else {
        --input.position;
    }
}

// The first byte after blanks and tabs.
int skip_blanks() {
    int byte = next_byte();
    while (byte == ' ' || byte == '\t') byte = next_byte();
    return byte;
}

// After a carriage return: a line feed directly after it belongs to the same line end.
void finish_carriage_return() {
    int byte = next_byte();
    if (byte != '\n') give_back(byte);
}

// After a closing quote: blanks, then at most one delimiter.
void delimiter_step() {
    int byte = skip_blanks();
    if (byte == '\n' || byte == ',') return;
    if (byte == '\r') {
        finish_carriage_return();
        return;
    }
    give_back(byte);
}

// Collects the bytes of one field into `field`; gives how many were stored.
size_t collect_field(char (&field)[FIELD_LIMIT]) {
    size_t stored = 0;
    int byte = skip_blanks();
    const bool quoted = byte == '"';
    if (quoted) byte = next_byte();
    for (;;) {
        if (byte == END_OF_DATA || byte == '\n') break;
        if (byte == '\r') {
            finish_carriage_return();
            break;
        }
        if (byte == ',' && !quoted) break;
        if (byte == '"' && quoted) {
            delimiter_step();
            break;
        }
        field[stored++] = static_cast<char>(byte);
        if (stored == FIELD_LIMIT) break;
        byte = next_byte();
    }
    return stored;
}

}  // namespace

// --- Operations -----------------------------------------------------------------------------------------------------

// Console: prompt, "? ", one edited line, the line end. Stream: nothing is written; when the input holds no
// further byte the program ends here with status 0, so one byte is read ahead into the look-ahead.
void input_prompt(const Text& prompt) {
    take_standard_handles();
    if (!platform::input_is_console()) {
        input.from_stream = true;
        if (input.look_ahead == NO_LOOK_AHEAD) {
            int byte = platform::read_stdin_byte();
            if (byte == END_OF_DATA) end_program(0);
            input.look_ahead = byte;
        }
        service_outcome = OUTCOME_SUCCESS;
        return;
    }
    input.from_stream = false;
    input.line.clear();
    input.position = 0;
    console_write(nullptr, 0, true);
    if (!prompt.empty()) print_text(prompt, false);
    console_write(reinterpret_cast<const uint8_t*>(PROMPT_MARK), 2, false);
    // When "? " ends in the bottom-right cell, its wrap is carried out now, so that the line starts where the
    // cursor stands.
    console_write(nullptr, 0, true);
    line_editor_set_lead(prompt, PROMPT_MARK);  // drawn again when a redraw of the line writes the prompt's row
    Text typed = edit_line();
    line_editor_clear_lead();
    const int outcome = service_outcome;
    print_line_end();
    input.line = std::move(typed);
    service_outcome = outcome;
}

// The next field, up to its first zero byte; the bytes after it stay pending.
void read_field(Text& destination) {
    char field[FIELD_LIMIT];
    size_t stored = collect_field(field);
    size_t length = 0;
    while (length < stored && field[length] != '\0') ++length;
    try {
        destination.assign(field, length);
        service_outcome = OUTCOME_SUCCESS;
    } catch (const std::bad_alloc&) {
        destination.clear();
        service_outcome = OUTCOME_OUT_OF_MEMORY;
    }
}

// The state at program start, for tests.
void line_input_reset_state() { input = InputLine{}; }
