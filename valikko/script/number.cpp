#include "script/number.h"

#include <cstdlib>
#include <string>

namespace {

const unsigned char* skip_white_space(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (is_white_space(*p)) ++p;
    return p;
}

// The sign and the digits of a leading integer, each digit handed to add.
template <class Add>
bool leading_sign_and_digits(const char* text, Add add) {
    const unsigned char* p = skip_white_space(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    for (; is_digit(*p); ++p) add(static_cast<unsigned>(*p - '0'));
    return negative;
}

}  // namespace

int16_t leading_int16(const char* text) {
    uint32_t value = 0;
    const bool negative =
        leading_sign_and_digits(text, [&](unsigned d) { value = value * 10u + d; });
    if (negative) value = 0u - value;
    return static_cast<int16_t>(value & 0xFFFFu);
}

int32_t leading_int_within(const char* text, int32_t low, int32_t high) {
    // Past the 32-bit range the exact value no longer matters.
    constexpr int64_t SATURATED = int64_t{1} << 40;
    int64_t value = 0;
    const bool negative = leading_sign_and_digits(text, [&](unsigned d) {
        if (value < SATURATED) value = value * 10 + d;
    });
    if (negative) value = -value;
    if (value < low) return low;
    if (value > high) return high;
    return static_cast<int32_t>(value);
}

double leading_real(const char* text) {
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
    if (!any_digit) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const unsigned char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (is_digit(*q)) {
            while (is_digit(*q)) ++q;
            p = q;
        }
    }
    const std::string number(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
    return std::strtod(number.c_str(), nullptr);
}
