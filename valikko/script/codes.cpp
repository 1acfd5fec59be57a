#include "script/codes.h"

#include <cstring>

#include "script/code_table.h"
#include "script/number.h"

char script_character(char byte) {
    for (const CODE_PAIR* pair = script_codes; pair->code != 0; ++pair)
        if (pair->code == static_cast<unsigned char>(byte)) return pair->character;
    return byte;
}

// The one-letter backslash escapes; the hexadecimal and line-ending forms are
// handled in decode_escape itself.
const CODE_PAIR escape_codes[] = {
    {'n', 0x0A}, {'r', 0x0D}, {'t', 0x09}, {'b', 0x08}, {'a', 0x07}, {'\\', '\\'}, {0, 0},
};

namespace {

constexpr script_code_table code_tables;

}  // namespace

const script_code_table& script_code_tables() {
    return code_tables;
}

bool is_internal_code(char byte) {
    return static_cast<unsigned char>(byte) >= CODE_COMMENT;
}

void decode_codes(char* text) {
    for (char* p = text; *p; ++p) *p = script_character(*p);
}

std::string decoded_text(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) out += script_character(*p);
    return out;
}

int16_t same_code(int a, int b) {
    return (a & 0xFF) == (b & 0xFF) ? 1 : 0;
}

char decode_escape(char** cursor) {
    char* p = *cursor;
    unsigned char next = static_cast<unsigned char>(p[1]);
    if (next == 0) return 0;  // a backslash that ends the line
    for (const CODE_PAIR* pair = escape_codes; pair->character; ++pair) {
        if (pair->character == static_cast<char>(next)) {
            *cursor = p + 1;
            return static_cast<char>(pair->code);
        }
    }
    if (next == '0') {
        if (p[2] != 'x') {
            *cursor = p + 1;
            return 0;  // \0 ends the line
        }
        // \0x with no digit gives a plain 'x' and the text goes on after it.
        char* q = p + 3;
        if (digit_value(static_cast<unsigned char>(*q), 16) < 0) {
            *cursor = p + 2;
            return 'x';
        }
        unsigned value = 0;
        for (int digit; (digit = digit_value(static_cast<unsigned char>(*q), 16)) >= 0; ++q)
            value = (value * 16 + static_cast<unsigned>(digit)) & 0xFF;
        *cursor = q - 1;
        return static_cast<char>(value);
    }
    *cursor = p + 1;
    return static_cast<char>(next);
}

char script_code(char byte) {
    return static_cast<char>(script_code_tables().code[static_cast<unsigned char>(byte)]);
}

const char* script_line_stops() {
    return script_code_tables().stops;
}

// Runs of plain characters are moved as a whole (not at all before the
// first escape, which is the only thing that makes the text shorter).
void decode_script_line(char* line) {
    if (!line) return;
    char* out = line;
    walk_script_line(
        line,
        [&out](const char* first, std::size_t length) {
            if (out != first) std::memmove(out, first, length);
            out += length;
        },
        [&out](const script_char& c) { *out++ = c.stored; });
    *out = 0;
}

const char* find_closing(const char* p, unsigned char close) {
    unsigned char open = static_cast<unsigned char>(*p);
    int depth = 0;
    for (; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == open) ++depth;
        if (c == close && --depth == 0) return p;
    }
    return p;
}
