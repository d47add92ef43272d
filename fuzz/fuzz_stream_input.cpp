// Fuzz target: arbitrary bytes as redirected standard input, read prompt by prompt as the game reads its answers,
// each field compared with a plain reading of the same bytes by the field rules and turned into a number.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/line_input.h"
#include "console/text_values.h"
#include "console/line_editor_testing.h"
#include "console/line_input_testing.h"
#include "console/screen.h"
#include "console/screen_testing.h"
#include "fuzz/fuzz_support.h"
#include "platform/memory/memory_console.h"
#include "platform/text_mode.h"

namespace {

constexpr int MAX_PROMPTS = 200;
constexpr size_t FIELD_LIMIT = 4096;

// The input as the text-mode stream delivers it: CR LF as LF, nothing from a byte 26 on.
std::string text_mode_bytes(const uint8_t* data, size_t size) {
    platform::TextModeReader reader;
    size_t at = 0;
    auto next_raw = [&] { return at < size ? static_cast<int>(data[at++]) : -1; };
    std::string bytes;
    for (int byte = platform::text_mode_next(reader, next_raw); byte >= 0;
         byte = platform::text_mode_next(reader, next_raw)) {
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

// Blanks and tabs, the bytes skipped before a field and after a closing quote.
bool is_blank(char byte) { return byte == ' ' || byte == '\t'; }

// After a closing quote: blanks, then one comma, line feed, or carriage return (with a line feed after it).
void skip_delimiter(const std::string& s, size_t& i) {
    while (i < s.size() && is_blank(s[i])) ++i;
    if (i == s.size()) return;
    if (s[i] == ',' || s[i] == '\n') {
        ++i;
    } else if (s[i] == '\r') {
        ++i;
        if (i < s.size() && s[i] == '\n') ++i;
    }
}

// The next field of s from i by the field rules, written as plainly as they read; i moves past what it consumes.
std::string expected_field(const std::string& s, size_t& i) {
    while (i < s.size() && is_blank(s[i])) ++i;
    const bool quoted = i < s.size() && s[i] == '"';
    if (quoted) ++i;
    std::string field;
    while (i < s.size() && field.size() < FIELD_LIMIT) {
        const char byte = s[i++];
        if (byte == '\n' || (byte == ',' && !quoted)) break;
        if (byte == '\r') {
            if (i < s.size() && s[i] == '\n') ++i;
            break;
        }
        if (byte == '"' && quoted) {
            skip_delimiter(s, i);
            break;
        }
        field += byte;
    }
    return field.substr(0, field.find('\0'));
}

// The digits 0 to 9.
bool is_decimal_digit(char byte) { return byte >= '0' && byte <= '9'; }

// Digits of a base (2, 8 or 16) as the &B, &O and &H prefixes read them.
bool is_base_digit(char byte, int base) {
    if (base == 16) return is_decimal_digit(byte) || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
    return byte >= '0' && byte < '0' + base;
}

// parse_number on a field: never NaN; a whole number of up to 15 digits that nothing continues (no further digit,
// point or exponent letter) has exactly its value, and so has a prefixed number small enough to be exact; an
// ampersand without a prefix letter gives 0.
void check_number(const std::string& field, double value) {
    FUZZ_CHECK(!std::isnan(value));
    size_t at = field.find_first_not_of(' ');
    if (at == std::string::npos) {
        FUZZ_CHECK(value == 0);
        return;
    }
    if (field[at] == '&') {
        const char letter = at + 1 < field.size() ? static_cast<char>(field[at + 1] | 0x20) : 0;
        const int base = letter == 'h' ? 16 : letter == 'o' ? 8 : letter == 'b' ? 2 : 0;
        if (base == 0) {
            FUZZ_CHECK(value == 0);  // no prefix: the decimal form finds no number
            return;
        }
        size_t end = at + 2;
        while (end < field.size() && is_base_digit(field[end], base)) ++end;
        const size_t digits = end - at - 2;
        const size_t exact_digits = base == 16 ? 13 : base == 8 ? 17 : 53;
        if (digits <= exact_digits) {
            const std::string text = field.substr(at + 2, digits);
            const double expected = digits == 0 ? 0.0 : static_cast<double>(std::strtoull(text.c_str(), nullptr, base));
            FUZZ_CHECK(value == expected);
        }
        return;
    }
    size_t start = at;
    if (field[at] == '+' || field[at] == '-') ++at;
    size_t end = at;
    while (end < field.size() && is_decimal_digit(field[end])) ++end;
    if (end == at || end - at > 15) return;
    if (end < field.size() && std::string(".eEdD").find(field[end]) != std::string::npos) return;
    const double expected = static_cast<double>(std::strtoll(field.substr(start, end - start).c_str(), nullptr, 10));
    FUZZ_CHECK(value == expected);
}

// A console with redirected input holding the bytes and output going to a stream; the services as at start.
void start_program_with_input(const uint8_t* data, size_t size) {
    memory_console::reset(80, 25, 0, 24);
    memory_console::State& console = memory_console::state();
    console.input_is_console = false;
    console.output_is_console = false;
    console.stdin_bytes.assign(reinterpret_cast<const char*>(data), size);
    screen_reset_state();
    line_input_reset_state();
    line_editor_reset_state();
    keyboard_reset_state();
}

}  // namespace

// One run: the input as redirected standard input, read prompt by prompt until the program ends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start_program_with_input(data, size);
    const std::string stream = text_mode_bytes(data, size);
    size_t consumed = 0;
    bool ended = false;
    try {
        for (int prompt = 0; prompt < MAX_PROMPTS; ++prompt) {
            input_prompt("");
            // The program goes on at a prompt only while the stream holds another byte.
            FUZZ_CHECK(consumed < stream.size());
            Text field;
            read_field(field);
            FUZZ_CHECK(field.size() <= FIELD_LIMIT);
            FUZZ_CHECK(field == expected_field(stream, consumed));
            check_number(field, parse_number(field));
        }
    } catch (const memory_console::ProgramExit& exit) {
        FUZZ_CHECK(exit.status == 0);
        ended = true;
    }
    // The program ends at the prompt after the last field, and not before.
    if (ended) FUZZ_CHECK(consumed == stream.size());
    // Redirected input is read without prompt and without echo.
    FUZZ_CHECK(memory_console::state().stream_output.empty());
    return 0;
}
