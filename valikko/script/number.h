// The one reader of characters and numbers in script texts: every module
// asks it where a number ends and what it is.
#pragma once

#include <cstddef>
#include <cstdint>

inline bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
// The value of a digit of the base (up to 16, either case of a-f); -1 for
// any other character.
inline int digit_value(unsigned char c, unsigned base) {
    unsigned value = 99;
    if (is_digit(c))
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? static_cast<int>(value) : -1;
}
// Blank, tab, line feed, vertical tab, form feed, carriage return.
inline bool is_white_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads a decimal integer from p on, as the scan format "%d" does: white
// space, one optional sign, digits; the value's low 32 bits. On success p
// is left behind the digits; false, with p unchanged, when no digit comes.
bool read_decimal(const char*& p, int32_t& value);
// The same as "%i" reads: decimal, octal after a leading 0, hexadecimal
// after 0x or 0X.
bool read_c_integer(const char*& p, int32_t& value);

// The leading decimal integer of a text: white space, one optional sign,
// digits up to the first other character; 0 when there are none. Its low 16
// bits, taken as signed.
int16_t leading_int16(const char* text);
// The same leading integer held within low..high instead of wrapped: a
// number beyond the bounds (however many digits it has) gives the bound.
int32_t leading_int_within(const char* text, int32_t low, int32_t high);
// The leading real of a text in plain decimal notation (white space, sign,
// digits with an optional point, optional exponent); 0.0 when there is none.
// No hexadecimal forms, inf or nan.
double leading_real(const char* text);
// How many characters of the text that real takes, white space included; 0
// when there is none.
std::size_t leading_real_length(const char* text);
