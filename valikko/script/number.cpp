/*
 * Reads the number at the start of a script text. The integer readers share read_signed, which
 * takes the blanks and the sign and leaves the digits to a reader passed in, so they differ just
 * in base and in whether a large number wraps or stops at a cap. Reals go another way:
 * leading_real_length finds where the number ends, and strtod converts that stretch alone.
 */
#include "script/number.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

const unsigned char* skip_white_space(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (is_white_space(*p)) ++p;
    return p;
}

// Digits of the base from q on; their value's low 32 bits. False when there
// is none.
bool read_digits(const unsigned char*& q, unsigned base, uint32_t& value) {
    const unsigned char* start = q;
    value = 0;
    // Unsigned arithmetic wraps instead of overflowing: 4294967297 comes out as 1.
    for (int digit; (digit = digit_value(*q, base)) >= 0; ++q)
        value = value * base + static_cast<uint32_t>(digit);
    return q > start;
}

// White space and a sign, then the digits read_number finds.
template <class DigitReader>
bool read_signed(const char*& p, int32_t& value, DigitReader read_number) {
    const unsigned char* q = skip_white_space(p);
    bool negative = false;
    if (*q == '+' || *q == '-') negative = (*q++ == '-');
    uint32_t magnitude = 0;
    if (!read_number(q, magnitude)) return false;
    // Negated as unsigned, since a signed negation could overflow: the magnitude 2147483648 with a
    // minus gives INT32_MIN.
    value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
    // p moves only on success: for "-x" it stays before the sign.
    p = reinterpret_cast<const char*>(q);
    return true;
}

}  // namespace

bool read_decimal(const char*& p, int32_t& value) {
    return read_signed(p, value, [](const unsigned char*& q, uint32_t& magnitude) {
        return read_digits(q, 10, magnitude);
    });
}

bool read_c_integer(const char*& p, int32_t& value) {
    return read_signed(p, value, [](const unsigned char*& q, uint32_t& magnitude) {
        if (*q != '0') return read_digits(q, 10, magnitude);
        ++q;  // a lone 0, and 0x without a hex digit, read as 0
        if (*q == 'x' || *q == 'X') {
            ++q;
            read_digits(q, 16, magnitude);
        } else {
            // The result is ignored because the leading 0 is already a number: "010" gives 8, "08"
            // gives 0 with p left on the 8.
            read_digits(q, 8, magnitude);
        }
        return true;
    });
}

int16_t leading_int16(const char* text) {
    int32_t value = 0;
    read_decimal(text, value);
    // 40000 becomes -25536.
    return static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
}

int32_t leading_int_within(const char* text, int32_t low, int32_t high) {
    // The digits stop growing the value at the 32-bit range: past a bound,
    // the exact value no longer matters.
    int32_t value = 0;
    read_signed(text, value, [](const unsigned char*& q, uint32_t& magnitude) {
        const unsigned char* start = q;
        for (magnitude = 0; is_digit(*q); ++q) {
            const uint64_t grown = uint64_t{magnitude} * 10 + (*q - '0');
            // Once at the cap the value stays there, as a further digit can only raise it again.
            magnitude = static_cast<uint32_t>(std::min<uint64_t>(grown, INT32_MAX));
        }
        return q > start;
    });
    // Without digits the 0 is clamped too: within 1..25 an empty text gives 1. low must not exceed
    // high.
    return std::clamp(value, low, high);
}

std::size_t leading_real_length(const char* text) {
    const unsigned char* start = skip_white_space(text);
    const unsigned char* p = start;
    if (*p == '+' || *p == '-') ++p;
    const unsigned char* digits = p;
    while (is_digit(*p)) ++p;
    bool any_digit = p > digits;
    if (*p == '.') {
        ++p;
        const unsigned char* fraction = p;
        while (is_digit(*p)) ++p;
        any_digit = any_digit || p > fraction;
    }
    if (!any_digit) return 0;
    if (*p == 'e' || *p == 'E') {
        // A second pointer looks ahead, so "1e+" ends after the 1.
        const unsigned char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (is_digit(*q)) {
            while (is_digit(*q)) ++q;
            p = q;
        }
    }
    return static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(text));
}

double leading_real(const char* text) {
    const std::size_t length = leading_real_length(text);
    if (length == 0) return 0.0;
    // The copy ends where the length does, so strtod sees "0" of "0x1F" and no hexadecimal form.
    return std::strtod(std::string(text, length).c_str(), nullptr);
}
