#include "script/number.h"

#include <cstdlib>
#include <string>

namespace {

const unsigned char* skip_white_space(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (is_white_space(*p)) ++p;
    return p;
}

}  // namespace

int16_t leading_int16(const char* text) {
    const unsigned char* p = skip_white_space(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    uint32_t value = 0;
    for (; is_digit(*p); ++p) value = value * 10u + (*p - '0');
    if (negative) value = 0u - value;
    return static_cast<int16_t>(value & 0xFFFFu);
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
