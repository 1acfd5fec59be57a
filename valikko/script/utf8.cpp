/*
 * Tells whether a text is UTF-8 and converts it to code page 437, one output byte per character.
 * Both walks pass ASCII directly and decode the rest with next_utf8_char, but an invalid sequence
 * ends the first and becomes '?' in the second.
 */
#include "script/utf8.h"

#include <cstdint>
#include <cstring>

#include "console/cp437.h"

bool starts_with_utf8_bom(const char* text, std::size_t length) {
    return length >= UTF8_BOM_LENGTH && std::memcmp(text, UTF8_BOM, UTF8_BOM_LENGTH) == 0;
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
    // memcpy because p may be unaligned; the mask is the same in each byte, so byte order does not
    // matter.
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
        // Tested before valid, so a cut-off last character does not make the text not_utf8. It
        // does not set multibyte either: if nothing else is above 0x7F, the text reads as ascii.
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
        // Keeps a byte for the terminator: size 4 takes three characters, and a fourth sets cut.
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
