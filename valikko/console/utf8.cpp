/*
 * Decodes one UTF-8 character per call: the lead byte picks a length, a range for the second byte
 * and a payload mask, and the loop then checks each further byte and folds in its low six bits.
 * Rejected and truncated input both report length 1, so a caller that advances by length always
 * moves forward.
 */
#include "console/utf8.h"

namespace {

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The range the second byte of a sequence must lie in; it excludes the
// overlong forms, the surrogates and what lies past U+10FFFF.
struct sequence_start {
    std::size_t length;
    unsigned char second_low;
    unsigned char second_high;
    unsigned char payload_mask;
};

sequence_start start_of(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF, 0x1F};
    if (b == 0xE0) return {3, 0xA0, 0xBF, 0x0F};
    // Must come before the E1 to EF test, which also covers 0xED and would let ED A0 80 through as
    // the surrogate U+D800.
    if (b == 0xED) return {3, 0x80, 0x9F, 0x0F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF, 0x0F};
    if (b == 0xF0) return {4, 0x90, 0xBF, 0x07};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF, 0x07};
    if (b == 0xF4) return {4, 0x80, 0x8F, 0x07};
    return {0, 0, 0, 0};
}

}  // namespace

utf8_char next_utf8_char(const char* p, const char* end) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (b[0] < 0x80) return {b[0], 1, true, false};
    const sequence_start start = start_of(b[0]);
    const utf8_char invalid{b[0], 1, false, false};
    if (start.length == 0) return invalid;
    char32_t code = b[0] & start.payload_mask;
    for (std::size_t i = 1; i < start.length; ++i) {
        // Earlier bytes have already fitted here, so E2 82 at the end of the text is truncated,
        // while E2 41 is invalid.
        if (i >= left) return {b[0], 1, false, true};
        const bool fits =
            i == 1 ? b[1] >= start.second_low && b[1] <= start.second_high : is_continuation(b[i]);
        if (!fits) return invalid;
        code = (code << 6) | (b[i] & 0x3F);
    }
    return {code, start.length, true, false};
}
