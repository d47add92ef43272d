// The exact decimal expansion of a double and the "%g" layout of its rounded digits; a decimal read to the nearest
// double by exact integer division.
#include "console/number_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// The largest integer either needs: a divisor of up to 10^1111 with the quotient's 55 bits beside it (3,746 bits).
constexpr size_t LIMBS = 128;
// Its decimal digits (767 at most).
constexpr size_t MAX_DIGITS = 780;

// An unsigned integer in 32-bit limbs, the lowest first.
struct BigNumber {
    std::array<uint32_t, LIMBS> limbs{};
    size_t size = 0;
};

void multiply_small(BigNumber& number, uint32_t factor) {
    uint64_t carry = 0;
    for (size_t i = 0; i < number.size; ++i) {
        const uint64_t product = static_cast<uint64_t>(number.limbs[i]) * factor + carry;
        number.limbs[i] = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    if (carry != 0) number.limbs[number.size++] = static_cast<uint32_t>(carry);
}

void add_small(BigNumber& number, uint32_t addend) {
    uint64_t carry = addend;
    for (size_t i = 0; i < number.size && carry != 0; ++i) {
        const uint64_t sum = number.limbs[i] + carry;
        number.limbs[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
    if (carry != 0) number.limbs[number.size++] = static_cast<uint32_t>(carry);
}

// Shifts left by `bits`.
void shift_left(BigNumber& number, int bits) {
    for (; bits > 0; bits -= 31) multiply_small(number, uint32_t{1} << (bits < 31 ? bits : 31));
}

// Shifts right by one bit.
void halve(BigNumber& number) {
    for (size_t i = 0; i < number.size; ++i) {
        const uint32_t high = i + 1 < number.size ? number.limbs[i + 1] << 31 : 0;
        number.limbs[i] = (number.limbs[i] >> 1) | high;
    }
    if (number.size > 0 && number.limbs[number.size - 1] == 0) --number.size;
}

int compare(const BigNumber& a, const BigNumber& b) {
    if (a.size != b.size) return a.size < b.size ? -1 : 1;
    for (size_t i = a.size; i-- > 0;) {
        if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
    }
    return 0;
}

// a -= b, where a >= b.
void subtract(BigNumber& a, const BigNumber& b) {
    int64_t borrow = 0;
    for (size_t i = 0; i < a.size; ++i) {
        int64_t difference = static_cast<int64_t>(a.limbs[i]) - (i < b.size ? b.limbs[i] : 0) - borrow;
        borrow = difference < 0 ? 1 : 0;
        a.limbs[i] = static_cast<uint32_t>(difference + (borrow << 32));
    }
    while (a.size > 0 && a.limbs[a.size - 1] == 0) --a.size;
}

int bit_length(const BigNumber& number) {
    if (number.size == 0) return 0;
    return static_cast<int>(32 * number.size) - std::countl_zero(number.limbs[number.size - 1]);
}

// Multiplies by base^power (nothing when the power is not above 0), in factors that fit 32 bits: 10^9, 5^13.
void multiply_by_power(BigNumber& number, uint32_t base, int power) {
    while (power > 0) {
        uint64_t factor = 1;
        for (; power > 0 && factor * base <= std::numeric_limits<uint32_t>::max(); --power) factor *= base;
        multiply_small(number, static_cast<uint32_t>(factor));
    }
}

// Divides by `divisor` in place; gives the remainder.
uint32_t divide_small(BigNumber& number, uint32_t divisor) {
    uint64_t remainder = 0;
    for (size_t i = number.size; i-- > 0;) {
        const uint64_t part = (remainder << 32) | number.limbs[i];
        number.limbs[i] = static_cast<uint32_t>(part / divisor);
        remainder = part % divisor;
    }
    while (number.size > 0 && number.limbs[number.size - 1] == 0) --number.size;
    return static_cast<uint32_t>(remainder);
}

// The decimal digits of `number` (not zero), the most significant first, into `digits`; gives their count.
size_t decimal_digits(BigNumber number, std::array<char, MAX_DIGITS>& digits) {
    size_t count = 0;
    while (number.size > 0) {
        uint32_t group = divide_small(number, 1000000000U);
        for (int i = 0; i < 9; ++i) {
            digits[count++] = static_cast<char>('0' + group % 10);
            group /= 10;
        }
    }
    while (count > 1 && digits[count - 1] == '0') --count;
    for (size_t i = 0; i < count / 2; ++i) std::swap(digits[i], digits[count - 1 - i]);
    return count;
}

// Rounds the `count` digits to `wanted` ones (half to even), padding with zeros; gives the change of the exponent
// (1 when rounding up carried out of the first digit).
int round_digits(std::array<char, MAX_DIGITS>& digits, size_t count, size_t wanted) {
    if (count <= wanted) {
        for (size_t i = count; i < wanted; ++i) digits[i] = '0';
        return 0;
    }
    bool up = digits[wanted] > '5';
    if (digits[wanted] == '5') {
        bool beyond = false;
        for (size_t i = wanted + 1; i < count && !beyond; ++i) beyond = digits[i] != '0';
        up = beyond || ((digits[wanted - 1] - '0') % 2 == 1);
    }
    if (!up) return 0;
    for (size_t i = wanted; i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return 0;
        }
        digits[i] = '0';
    }
    digits[0] = '1';
    return 1;
}

}  // namespace

size_t format_general(double value, int digits, char* out) {
    size_t length = 0;
    const auto bits = std::bit_cast<uint64_t>(value);
    if ((bits >> 63) != 0) out[length++] = '-';
    const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    if (biased == 0x7ff || (biased == 0 && mantissa == 0)) {
        const char* word = biased == 0 ? "0" : mantissa != 0 ? "nan" : "inf";
        while (*word != '\0') out[length++] = *word++;
        out[length] = '\0';
        return length;
    }
    int exponent = biased == 0 ? -1074 : biased - 1075;
    if (biased != 0) mantissa |= uint64_t{1} << 52;
    while ((mantissa & 1) == 0) {
        mantissa >>= 1;
        ++exponent;
    }
    // The value is mantissa * 2^exponent: as a whole number, times 10^-shift when the exponent is negative
    // (mantissa * 5^-exponent / 10^-exponent).
    BigNumber number;
    number.limbs[0] = static_cast<uint32_t>(mantissa);
    number.limbs[1] = static_cast<uint32_t>(mantissa >> 32);
    number.size = number.limbs[1] != 0 ? 2 : 1;
    shift_left(number, exponent);
    multiply_by_power(number, 5, -exponent);
    const int shift = exponent < 0 ? -exponent : 0;
    std::array<char, MAX_DIGITS> text{};
    const size_t count = decimal_digits(number, text);
    const size_t wanted = static_cast<size_t>(digits);
    const int point = static_cast<int>(count) - 1 - shift + round_digits(text, count, wanted);
    // The fraction's digits: all after the first, or after the integer part, with trailing zeros dropped.
    const bool plain = point >= -4 && point < digits;
    size_t first_fraction = plain && point > 0 ? static_cast<size_t>(point) + 1 : 1;
    size_t end = wanted;
    while (end > first_fraction && text[end - 1] == '0') --end;
    if (plain && point < 0) {
        out[length++] = '0';
        out[length++] = '.';
        for (int i = -1; i > point; --i) out[length++] = '0';
        first_fraction = 0;
    } else {
        for (size_t i = 0; i < first_fraction; ++i) out[length++] = text[i];
        if (end > first_fraction) out[length++] = '.';
    }
    for (size_t i = first_fraction; i < end; ++i) out[length++] = text[i];
    if (!plain) {
        out[length++] = 'e';
        out[length++] = point < 0 ? '-' : '+';
        const int magnitude = point < 0 ? -point : point;
        if (magnitude >= 100) out[length++] = static_cast<char>('0' + magnitude / 100);
        out[length++] = static_cast<char>('0' + magnitude / 10 % 10);
        out[length++] = static_cast<char>('0' + magnitude % 10);
    }
    out[length] = '\0';
    return length;
}

double decimal_value(const char* text) {
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    // The significant digits as a whole number (those past the first MAX_SIGNIFICANT only as a last 1 when any is
    // not 0: no halfway point between two doubles has that many) and the power of ten that scales it.
    constexpr int MAX_SIGNIFICANT = 780;
    BigNumber numerator;
    int significant = 0;
    int scale = 0;
    bool dropped = false;
    bool seen_point = false;
    for (;; ++text) {
        if (*text == '.' && !seen_point) {
            seen_point = true;
            continue;
        }
        if (*text < '0' || *text > '9') break;
        if (significant == 0 && *text == '0') {
            if (seen_point) --scale;
            continue;
        }
        if (significant < MAX_SIGNIFICANT) {
            multiply_small(numerator, 10);
            add_small(numerator, static_cast<uint32_t>(*text - '0'));
            ++significant;
            if (seen_point) --scale;
        } else {
            dropped = dropped || *text != '0';
            if (!seen_point) ++scale;
        }
    }
    if (dropped) {
        multiply_small(numerator, 10);
        add_small(numerator, 1);
        --scale;
    }
    if (*text == 'e' || *text == 'E') {
        ++text;
        const bool negative_exponent = *text == '-';
        if (*text == '-' || *text == '+') ++text;
        int exponent = 0;
        // Past 100000 the exponent is beyond every double either way: the digits after that change nothing.
        for (; *text >= '0' && *text <= '9'; ++text) {
            if (exponent < 100000) exponent = exponent * 10 + (*text - '0');
        }
        scale += negative_exponent ? -exponent : exponent;
    }
    const double sign = negative ? -1.0 : 1.0;
    const int magnitude = significant + (dropped ? 1 : 0) + scale;  // the value is below 10^magnitude
    if (numerator.size == 0 || magnitude < -330) return sign * 0.0;
    if (magnitude > 310) return sign * std::numeric_limits<double>::infinity();
    BigNumber denominator;
    denominator.limbs[0] = 1;
    denominator.size = 1;
    multiply_by_power(scale >= 0 ? numerator : denominator, 10, scale >= 0 ? scale : -scale);
    // The quotient's first bit has weight 2^top or 2^(top + 1); its last kept bit, 2^low, is the mantissa's last bit
    // or the smallest subnormal's. The quotient scaled by 2^(1 - low) holds the mantissa and one more bit.
    const int top = bit_length(numerator) - bit_length(denominator) - 1;
    int low = top - 52 < -1074 ? -1074 : top - 52;
    if (1 - low > 0) {
        shift_left(numerator, 1 - low);
    } else {
        shift_left(denominator, low - 1);
    }
    BigNumber step = denominator;
    shift_left(step, 55);
    uint64_t quotient = 0;
    for (int bit = 55; bit >= 0; --bit) {
        if (compare(numerator, step) >= 0) {
            subtract(numerator, step);
            quotient |= uint64_t{1} << bit;
        }
        halve(step);
    }
    bool sticky = numerator.size != 0;
    if (quotient >= uint64_t{1} << 54) {
        sticky = sticky || (quotient & 1) != 0;
        quotient >>= 1;
        ++low;
    }
    uint64_t mantissa = quotient >> 1;
    if ((quotient & 1) != 0 && (sticky || (mantissa & 1) != 0)) ++mantissa;
    if (mantissa == uint64_t{1} << 53) {
        mantissa >>= 1;
        ++low;
    }
    uint64_t bits = mantissa;
    if (mantissa >= uint64_t{1} << 52) {
        const int biased = low + 1075;
        if (biased >= 0x7ff) return sign * std::numeric_limits<double>::infinity();
        bits = (static_cast<uint64_t>(biased) << 52) | (mantissa - (uint64_t{1} << 52));
    }
    return sign * std::bit_cast<double>(bits);
}
