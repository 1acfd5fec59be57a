// Code page 437 at the terminal: glyphs to Unicode, to the Latin sets and to
// ASCII stand-ins, one table each.
#include "console/cp437.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/utf8.h"

namespace {

// The Unicode character of each CP437 glyph. 0x00 has no glyph of its own.
const char16_t CP437_UNICODE[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 0x08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 0x18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 0x28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 0x38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 0x48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 0x58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 0x68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 0x78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

// The ASCII stand-in of each glyph, 16 codes a line.
const char CP437_STAND_IN[] =
    " ???????????????"   // 0x00
    "????????????????"   // 0x10
    " !\"#$%&'()*+,-./"  // 0x20
    "0123456789:;<=>?"   // 0x30
    "@ABCDEFGHIJKLMNO"   // 0x40
    "PQRSTUVWXYZ[\\]^_"  // 0x50
    "`abcdefghijklmno"   // 0x60
    "pqrstuvwxyz{|}~?"   // 0x70
    "????????????????"   // 0x80
    "????????????????"   // 0x90
    "????????????????"   // 0xA0
    "###|++++++|+++++"   // 0xB0
    "++++-++++++++=++"   // 0xC0
    "+++++++++++#####"   // 0xD0
    "????????????????"   // 0xE0
    "??????????????? ";  // 0xF0
static_assert(sizeof CP437_STAND_IN == 257, "one stand-in per code");

// ISO-8859-15 is ISO-8859-1 but for these eight bytes.
struct Latin9Change {
    unsigned char byte;
    char16_t unicode;
};
const Latin9Change LATIN9_CHANGES[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161},
                                       {0xB4, 0x017D}, {0xB8, 0x017E}, {0xBC, 0x0152},
                                       {0xBD, 0x0153}, {0xBE, 0x0178}};

bool is_latin(Charset charset) {
    return charset == Charset::latin1 || charset == Charset::latin9;
}

// The character of a byte 0xA0-0xFF of a Latin set.
char32_t latin_unicode(unsigned char byte, Charset charset) {
    if (charset == Charset::latin9)
        for (const Latin9Change& change : LATIN9_CHANGES)
            if (change.byte == byte) return change.unicode;
    return byte;
}

// The byte of a character in a Latin set, -1 when the set lacks it. The C0
// and C1 control ranges are never characters.
int latin_byte(char32_t ch, Charset charset) {
    if (ch >= 0x20 && ch <= 0x7E) return static_cast<int>(ch);
    if (charset == Charset::latin9)
        for (const Latin9Change& change : LATIN9_CHANGES) {
            if (change.unicode == ch) return change.byte;
            if (change.byte == ch) return -1;  // replaced in this set
        }
    if (ch >= 0xA0 && ch <= 0xFF) return static_cast<int>(ch);
    return -1;
}

bool is_control_code(unsigned char code) {
    return code < 0x20 || code == 0x7F;
}

// Upper case without '-' and '_': "utf-8", "UTF8" and "ISO_8859-1" compare
// as their standard names do.
std::string normalised(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        if (*p == '-' || *p == '_') continue;
        out += (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
    }
    return out;
}

}  // namespace

char32_t cp437_to_unicode(unsigned char code) {
    return CP437_UNICODE[code];
}

namespace {

// The codes by character: the characters below U+0800 (ASCII, the Latin and
// Greek letters among them) straight from a table, the rest (box drawing,
// blocks, arrows) by a binary search. Built once.
class cp437_by_unicode {
   public:
    cp437_by_unicode() {
        for (int16_t& code : small_) code = -1;
        for (int code = 0; code < 256; ++code) {
            const char32_t ch = CP437_UNICODE[code];
            if (ch < SMALL) {
                if (small_[ch] < 0) small_[ch] = static_cast<int16_t>(code);
            } else {
                large_[large_count_++] = {ch, static_cast<unsigned char>(code)};
            }
        }
        std::sort(large_, large_ + large_count_,
                  [](const entry& a, const entry& b) { return a.ch < b.ch; });
    }
    int find(char32_t ch) const {
        if (ch < SMALL) return small_[ch];
        const entry* end = large_ + large_count_;
        const entry* at =
            std::lower_bound(large_, end, ch, [](const entry& e, char32_t c) { return e.ch < c; });
        return at != end && at->ch == ch ? at->code : -1;
    }

   private:
    static constexpr char32_t SMALL = 0x800;
    struct entry {
        char32_t ch;
        unsigned char code;
    };
    int16_t small_[SMALL];
    entry large_[256];
    int large_count_ = 0;
};

}  // namespace

int unicode_to_cp437(char32_t ch) {
    static const cp437_by_unicode codes;
    return codes.find(ch);
}

char cp437_stand_in(unsigned char code) {
    return CP437_STAND_IN[code];
}

void append_utf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

Charset charset_of_codeset(const char* codeset) {
    if (codeset == nullptr) return Charset::ascii;
    const std::string name = normalised(codeset);
    if (name == "UTF8") return Charset::utf8;
    if (name == "ISO88591" || name == "LATIN1") return Charset::latin1;
    if (name == "ISO885915" || name == "LATIN9") return Charset::latin9;
    if (name == "IBM437" || name == "CP437") return Charset::cp437;
    return Charset::ascii;
}

namespace {

// The locale's name as the C library picks it for LC_CTYPE.
const char* locale_name() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return "C";
}

// The codeset of the user's locale, as terminal_charset() found it.
char locale_codeset[64];

}  // namespace

Charset terminal_charset() {
    static const Charset charset = [] {
        // Most locale names say their codeset ("fi_FI.UTF-8", "C.UTF-8",
        // "fi_FI.ISO-8859-15@euro"), and taking it from the name spares
        // every start loading the locale's files; "C" and "POSIX" are ASCII.
        std::string codeset = "ANSI_X3.4-1968";
        const std::string name = locale_name();
        const std::size_t dot = name.find('.');
        if (dot != std::string::npos) {
            codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
        } else if (name != "C" && name != "POSIX") {
            // A name without a codeset ("fi_FI"): ask the locale itself,
            // without leaving it in force: the rest of the program keeps
            // working on bytes in the C locale.
            const char* current = std::setlocale(LC_CTYPE, nullptr);
            const std::string saved = current ? current : "C";
            if (std::setlocale(LC_CTYPE, "") != nullptr) codeset = nl_langinfo(CODESET);
            std::setlocale(LC_CTYPE, saved.c_str());
        }
        locale_codeset[codeset.copy(locale_codeset, sizeof locale_codeset - 1)] = 0;
        return charset_of_codeset(codeset.c_str());
    }();
    return charset;
}

bool codeset_reads_bytes_alone(const char* codeset) {
    const std::string name = normalised(codeset ? codeset : "");
    for (const char* single : {"UTF8", "ASCII", "ANSIX3.41968", "USASCII", "ISO8859", "LATIN",
                               "KOI8", "CP125", "WINDOWS125", "IBM437", "CP437", "CP850",
                               "TIS620", "GEORGIANPS", "PT154", "ARMSCII8"})
        if (name.rfind(single, 0) == 0) return true;
    return false;
}

bool locale_reads_bytes_alone() {
    static const bool alone = [] {
        terminal_charset();
        return codeset_reads_bytes_alone(locale_codeset);
    }();
    return alone;
}

bool terminal_is_utf8() {
    return terminal_charset() == Charset::utf8;
}

void append_glyph(std::string& out, unsigned char code, Charset charset) {
    const unsigned char c = code == 0 ? ' ' : code;
    if (charset == Charset::utf8) {
        append_utf8(out, cp437_to_unicode(c));
    } else if (charset == Charset::cp437) {
        out += is_control_code(c) ? '?' : static_cast<char>(c);
    } else if (is_latin(charset)) {
        const int byte = latin_byte(cp437_to_unicode(c), charset);
        out += byte >= 0 ? static_cast<char>(byte) : cp437_stand_in(c);
    } else {
        out += cp437_stand_in(c);
    }
}

int typed_byte_to_cp437(unsigned char byte, Charset charset) {
    if (byte < 0x80) return -1;
    if (charset == Charset::cp437) return is_typed_code(byte) ? byte : -1;
    if (!is_latin(charset) || byte < 0xA0) return -1;
    // Only the upper half: a typed glyph of a control code is not that key.
    const int code = unicode_to_cp437(latin_unicode(byte, charset));
    return is_typed_code(code) ? code : -1;
}

std::string cp437_to_terminal(const char* text) {
    return cp437_to_terminal(text, terminal_charset());
}

std::string cp437_to_terminal(const char* text, Charset charset) {
    std::string out;
    if (text == nullptr) return out;
    for (const char* p = text; *p != 0; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n')
            out += '\n';
        else
            append_glyph(out, c, charset);
    }
    return out;
}

std::string cp437_to_locale_text(const std::string& text) {
    const Charset charset = terminal_charset();
    if (charset == Charset::ascii || charset == Charset::cp437) return text;
    std::string out;
    for (const char byte : text) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            out += byte;
        } else if (charset == Charset::utf8) {
            append_utf8(out, cp437_to_unicode(c));
        } else {
            const int latin = latin_byte(cp437_to_unicode(c), charset);
            out += latin >= 0 ? static_cast<char>(latin) : byte;
        }
    }
    return out;
}

std::string locale_text_to_cp437(const std::string& text) {
    const Charset charset = terminal_charset();
    if (charset == Charset::ascii || charset == Charset::cp437) return text;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += text[i++];
            continue;
        }
        char32_t ch = 0;
        if (charset == Charset::utf8) {
            const utf8_char read = next_utf8_char(text.data() + i, text.data() + text.size());
            ch = read.valid ? read.code : 0xFFFD;
            i += read.length;
        } else {
            ch = latin_unicode(c, charset);
            ++i;
        }
        const int code = unicode_to_cp437(ch);
        out += code >= 0x80 ? static_cast<char>(code) : '?';
    }
    return out;
}
