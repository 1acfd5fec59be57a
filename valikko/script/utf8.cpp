#include "script/utf8.h"

#include <cstdint>
#include <cstring>

#include "console/cp437.h"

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
    if (b == 0xED) return {3, 0x80, 0x9F, 0x0F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF, 0x0F};
    if (b == 0xF0) return {4, 0x90, 0xBF, 0x07};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF, 0x07};
    if (b == 0xF4) return {4, 0x80, 0x8F, 0x07};
    return {0, 0, 0, 0};
}

}  // namespace

bool starts_with_utf8_bom(const char* text, std::size_t length) {
    return length >= UTF8_BOM_LENGTH && std::memcmp(text, UTF8_BOM, UTF8_BOM_LENGTH) == 0;
}

utf8_char next_utf8_char(const char* p, const char* end) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (b[0] < 0x80) return {b[0], 1, true, false};
    const sequence_start start = start_of(b[0]);
    const utf8_char invalid{b[0], 1, false, false};
    if (start.length == 0) return invalid;
    char32_t code = b[0] & start.payload_mask;
    for (std::size_t i = 1; i < start.length; ++i) {
        if (i >= left) return {b[0], 1, false, true};
        const bool fits =
            i == 1 ? b[1] >= start.second_low && b[1] <= start.second_high : is_continuation(b[i]);
        if (!fits) return invalid;
        code = (code << 6) | (b[i] & 0x3F);
    }
    return {code, start.length, true, false};
}

unsigned char cp437_code_of(char32_t ch) {
    if (ch < 0x80) return static_cast<unsigned char>(ch);
    const int code = unicode_to_cp437(ch);
    return code < 0 ? '?' : static_cast<unsigned char>(code);
}

namespace {

// Whether the eight bytes at p are all below 0x80.
bool ascii_word(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

}  // namespace

utf8_reading read_as_utf8(const char* text, std::size_t length, bool cut) {
    const char* end = text + length;
    bool multibyte = false;
    for (const char* p = text; p < end;) {
        if (static_cast<unsigned char>(*p) < 0x80) {
            // Script texts are mostly ASCII: eight bytes at a time.
            while (end - p >= 8 && ascii_word(p)) p += 8;
            while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
            continue;
        }
        const utf8_char c = next_utf8_char(p, end);
        if (c.truncated && cut) break;
        if (!c.valid) return utf8_reading::not_utf8;
        multibyte = true;
        p += c.length;
    }
    return multibyte ? utf8_reading::utf8 : utf8_reading::ascii;
}

cp437_text utf8_to_cp437(const char* in, std::size_t length, char* out, std::size_t size) {
    cp437_text result{0, false};
    if (size == 0) return result;
    const char* end = in + length;
    for (const char* p = in; p < end;) {
        if (result.length + 1 >= size) {
            result.cut = true;
            break;
        }
        if (static_cast<unsigned char>(*p) < 0x80) {
            out[result.length++] = *p++;
            continue;
        }
        const utf8_char c = next_utf8_char(p, end);
        out[result.length++] = c.valid ? static_cast<char>(cp437_code_of(c.code)) : '?';
        p += c.length;
    }
    out[result.length] = 0;
    return result;
}
