// The text values: the rules that turn text into a number, into capitals, and into an order.
#include "console/text_values.h"

#include <cstdint>
#include <new>

#include "console/number_text.h"

namespace {

// A decimal digit.
bool is_digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

// White space allowed between the leading blanks and the sign of a decimal number.
bool is_number_space(uint8_t byte) { return byte == ' ' || (byte >= 9 && byte <= 13); }

// The base a prefix letter after "&" names, or 0 when it names none.
int prefix_base(uint8_t letter) {
    switch (letter) {
        case 'B':
        case 'b': return 2;
        case 'O':
        case 'o': return 8;
        case 'H':
        case 'h': return 16;
        default: return 0;
    }
}

// The value of a digit in bases up to 16, or 16 for a byte that is no digit.
unsigned digit_value(uint8_t byte) {
    if (is_digit(byte)) return byte - '0';
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    return 16;
}

// Digits of the base from `at` on, in wrapping unsigned 64-bit arithmetic, read as a two's-complement integer.
double parse_prefixed(const Text& text, size_t at, unsigned base) {
    uint64_t value = 0;
    for (; at < text.size(); ++at) {
        unsigned digit = digit_value(static_cast<uint8_t>(text[at]));
        if (digit >= base) break;
        value = value * base + digit;
    }
    return static_cast<double>(static_cast<int64_t>(value));
}

// Appends the digits from `at` on to `out`; gives the index of the first byte that is no digit.
size_t take_digits(const Text& text, size_t at, Text& out) {
    while (at < text.size() && is_digit(static_cast<uint8_t>(text[at]))) out += text[at++];
    return at;
}

// The longest beginning from `at` in decimal form, with a plain "e" exponent for decimal_value; empty for none.
Text normalise_decimal(const Text& text, size_t at) {
    const size_t n = text.size();
    while (at < n && is_number_space(static_cast<uint8_t>(text[at]))) ++at;
    Text number;
    if (at < n && (text[at] == '+' || text[at] == '-')) number += text[at++];
    size_t before = number.size();
    at = take_digits(text, at, number);
    size_t digits = number.size() - before;
    if (at < n && text[at] == '.') {
        number += '.';
        before = number.size();
        at = take_digits(text, at + 1, number);
        digits += number.size() - before;
    }
    if (digits == 0) return Text();
    if (at < n && (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
        size_t exponent = at + 1;
        bool has_sign = exponent < n && (text[exponent] == '+' || text[exponent] == '-');
        size_t first_digit = exponent + (has_sign ? 1 : 0);
        if (first_digit < n && is_digit(static_cast<uint8_t>(text[first_digit]))) {
            number += 'e';
            if (has_sign) number += text[exponent];
            take_digits(text, first_digit, number);
        }
    }
    return number;
}

}  // namespace

// Leading blanks, then the &B/&H/&O prefix form or the longest decimal beginning; anything else gives 0.
double parse_number(const Text& text) {
    size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    if (at == text.size()) return 0.0;
    if (text.size() - at >= 2 && text[at] == '&') {
        int base = prefix_base(static_cast<uint8_t>(text[at + 1]));
        if (base != 0) return parse_prefixed(text, at + 2, static_cast<unsigned>(base));
    }
    try {
        Text number = normalise_decimal(text, at);
        if (number.empty()) return 0.0;
        // Read by our own exact code rather than strtod, the same on every console and with no long double
        // arithmetic in the browser build (a tenth of its program); the unit tests hold it to strtod's doubles.
        return decimal_value(number.c_str());
    } catch (const std::bad_alloc&) {
        return 0.0;
    }
}

// A copy with a to z made capitals; every other byte unchanged.
Text upper_case(const Text& text) {
    try {
        Text result = text;
        for (char& byte : result) {
            if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
        }
        return result;
    } catch (const std::bad_alloc&) {
        return Text();
    }
}

// -1, 0 or 1 by unsigned bytes, then by length.
int compare_text(const Text& a, const Text& b) {
    const size_t shorter = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < shorter; ++i) {
        uint8_t left = static_cast<uint8_t>(a[i]);
        uint8_t right = static_cast<uint8_t>(b[i]);
        if (left != right) return left > right ? 1 : -1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() > b.size() ? 1 : -1;
}
