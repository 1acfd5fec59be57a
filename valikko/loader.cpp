// The script loader: reads a whole menu script once into the MENU_TABLE.
#include "loader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "entry.h"
#include "lookup.h"
#include "mjonot.h"
#include "variables.h"

const CODE_PAIR script_codes[] = {
    {'#', CODE_COMMENT},   {'|', CODE_FIELD},     {'(', CODE_REF_OPEN},
    {')', CODE_REF_CLOSE}, {'[', CODE_NAME_OPEN}, {']', CODE_NAME_CLOSE},
    {'@', CODE_COMMAND},   {';', CODE_SEPARATOR}, {0, 0},
};

const int16_t header_types[] = {SECTION_HEADED, SECTION_HEADED_TEXT, -1};
const int16_t left_trim_types[] = {SECTION_HEADED_TEXT, SECTION_TRIMMED, -1};
const int16_t keep_trailing_types[] = {SECTION_VARIABLE, -1};
const int16_t variable_types[] = {SECTION_VARIABLE, -1};
const int16_t message_hook_types[] = {SECTION_PLAIN, SECTION_HEADED, SECTION_HEADED_TEXT, -1};

static char no_text_storage[1] = {0};
char* const NO_TEXT = no_text_storage;

// The one-letter backslash escapes; the hexadecimal and line-ending forms are
// handled in decode_escape itself.
const CODE_PAIR escape_codes[] = {
    {'n', 0x0A}, {'r', 0x0D}, {'t', 0x09}, {'b', 0x08}, {'a', 0x07}, {'\\', '\\'}, {0, 0},
};

namespace {

// A value buffer's capacity is a 16-bit size, so the longest declarable value
// is one byte shorter than the largest size.
constexpr int16_t MAX_VALUE_LENGTH = INT16_MAX - 1;

int hex_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The script characters' codes as a 256-entry table, and the bytes a
// decoded line must stop at (the script characters and the backslash),
// both built once from script_codes.
struct script_code_table {
    unsigned char code[256];
    char stops[sizeof script_codes / sizeof script_codes[0] + 1];

    script_code_table() {
        bool taken[256] = {};
        for (int c = 0; c < 256; ++c) code[c] = static_cast<unsigned char>(c);
        int stop_count = 0;
        stops[stop_count++] = '\\';
        for (const CODE_PAIR* pair = script_codes; pair->character; ++pair) {
            const unsigned char c = static_cast<unsigned char>(pair->character);
            if (taken[c]) continue;  // the first pair of a character counts
            taken[c] = true;
            code[c] = pair->code;
            stops[stop_count++] = pair->character;
        }
        stops[stop_count] = 0;
    }
};

const script_code_table& script_code_tables() {
    static const script_code_table tables;
    return tables;
}

// The field texts of one load come from a few large blocks instead of one
// heap block each; release_menu_table() frees the blocks. Variable values
// stay in heap blocks of their own, since they are resized.
class text_arena {
   public:
    char* copy(const char* text, std::size_t length) {
        if (left_ < length + 1 && !new_block(length + 1)) return nullptr;
        char* copy = next_;
        std::memcpy(copy, text, length + 1);
        next_ += length + 1;
        left_ -= length + 1;
        return copy;
    }
    void release() {
        while (blocks_) {
            block* next = blocks_->next;
            std::free(blocks_);
            blocks_ = next;
        }
        next_ = nullptr;
        left_ = 0;
    }

   private:
    struct block {
        block* next;
    };
    static constexpr std::size_t BLOCK_SIZE = 64 * 1024;

    bool new_block(std::size_t needed) {
        const std::size_t size = std::max(BLOCK_SIZE, sizeof(block) + needed);
        block* fresh = static_cast<block*>(std::malloc(size));
        if (!fresh) return false;
        fresh->next = blocks_;
        blocks_ = fresh;
        next_ = reinterpret_cast<char*>(fresh) + sizeof(block);
        left_ = size - sizeof(block);
        return true;
    }

    block* blocks_ = nullptr;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

text_arena field_texts;

// Returns false at the end of the file. f_lue_jono reads the file as a PC
// text stream (no CR of a CR/LF pair, no final Ctrl+Z).
bool read_script_line(FILE* file, char* line) {
    if (f_lue_jono(file, line, SCRIPT_LINE_SIZE) < 0) return false;
    decode_script_line(line);
    return true;
}

char* copy_field(const char* text) {
    if (!text || !*text) return NO_TEXT;
    char* copy = field_texts.copy(text, std::strlen(text));
    return copy ? copy : NO_TEXT;
}

// A variable's value is a heap block of its own: size_value_buffer may
// resize it.
char* copy_value(const char* text) {
    if (!text || !*text) return NO_TEXT;
    char* copy = tee_jono(text);
    return copy ? copy : NO_TEXT;
}

void release_text(char* text) {
    if (text && text != NO_TEXT) std::free(text);
}

MENU* new_section() {
    MENU* section = static_cast<MENU*>(std::calloc(1, sizeof(MENU)));
    if (!section) return nullptr;
    for (MENU_ITEM& item : section->items) item = {NO_TEXT, NO_TEXT, NO_TEXT, 0};
    return section;
}

// The leading decimal number of a length field, as a 16-bit value.
int16_t read_length(const char* keys) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(keys);
    while (std::isspace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + (*p - '0');
    if (negative) value = 0u - value;
    return static_cast<int16_t>(value & 0xFFFFu);
}

// A variable's value lives in a buffer at least as large as its declared
// length; when the buffer cannot grow, the loaded text stays as it is.
void size_value_buffer(MENU_ITEM& item) {
    item.size = static_cast<int16_t>(item.text == NO_TEXT ? 1 : std::strlen(item.text) + 1);
    int16_t length = read_length(item.keys);
    if (length > MAX_VALUE_LENGTH) length = MAX_VALUE_LENGTH;
    if (length + 1 <= item.size) return;
    size_t new_size = static_cast<size_t>(length) + 1;
    char* buffer;
    if (item.text == NO_TEXT) {
        buffer = static_cast<char*>(std::calloc(new_size, 1));
    } else {
        buffer = static_cast<char*>(std::realloc(item.text, new_size));
        if (buffer) std::memset(buffer + item.size, 0, new_size - item.size);
    }
    if (!buffer) return;
    item.text = buffer;
    item.size = static_cast<int16_t>(new_size);
}

void add_item(MENU* section, char* line) {
    char* comment = std::strchr(line, static_cast<char>(CODE_COMMENT));
    if (comment) *comment = 0;

    char* fields[3] = {line, nullptr, nullptr};
    for (int i = 1; i < 3 && fields[i - 1]; ++i) {
        char* bar = std::strchr(fields[i - 1], static_cast<char>(CODE_FIELD));
        if (!bar) break;
        *bar = 0;
        fields[i] = bar + 1;
    }
    // A fourth field and further ones are dropped.
    if (fields[2]) {
        char* bar = std::strchr(fields[2], static_cast<char>(CODE_FIELD));
        if (bar) *bar = 0;
    }

    MENU_ITEM& item = section->items[section->count];
    const bool variable = type_in_set(variable_types, section->type);
    if (!type_in_set(keep_trailing_types, section->type)) poista_lopputyhjat(fields[0]);
    item.text = variable ? copy_value(fields[0]) : copy_field(fields[0]);
    if (item.text != NO_TEXT && type_in_set(left_trim_types, section->type))
        poista_alkutyhjat(item.text);
    item.keys = copy_field(fields[1] ? poista_lopputyhjat(fields[1]) : nullptr);
    item.action = copy_field(fields[2] ? poista_lopputyhjat(fields[2]) : nullptr);
    item.size = 0;

    if (variable)
        size_value_buffer(item);
    else if (item.keys != NO_TEXT)
        ++section->choosable;
    ++section->count;
}

bool name_is_message(const char* name) {
    static const char message_prefix[] = {
        static_cast<char>(CODE_NAME_OPEN), 'M', 'e', 's', 's', 'a', 'g', 'e', 0};
    return std::strstr(name, message_prefix) != nullptr;
}

int16_t type_of(char type_character, const char* name) {
    switch (type_character) {
        case '=':
            return SECTION_VARIABLE;
        case '-':
            return SECTION_TRIMMED;
        case '+':
            return SECTION_HEADED;
        case ' ':
            return name_is_message(name) ? SECTION_PLAIN : SECTION_HEADED_TEXT;
        default:
            return SECTION_OTHER;
    }
}

// Starts a section from its header line. On success *rest is what follows
// the type character, to be handled as the next line, or null when the
// header line yields no item.
int16_t start_section(char* line, MENU** section_out, char** rest) {
    MENU_TABLE& table = menu_table();
    *rest = nullptr;
    if (table.count >= MAX_MENUS) return 2;

    char* comment = std::strchr(line, static_cast<char>(CODE_COMMENT));
    if (comment) *comment = 0;

    MENU* section = new_section();
    if (!section) return 3;
    table.menus[table.count++] = section;
    *section_out = section;

    char* close = std::strchr(line, static_cast<char>(CODE_NAME_CLOSE));
    char* after = close ? close + 1 : line + std::strlen(line);
    char saved = *after;
    *after = 0;
    poista_lopputyhjat(line);
    section->name = tee_jono(line);
    *after = saved;
    if (!section->name) {
        section->name = NO_TEXT;
        return 3;
    }
    if (!close) return 0;

    if (*after != '=') poista_lopputyhjat(after);
    if (!*after) return 0;
    section->type = type_of(*after, section->name);
    *rest = after + 1;
    return 0;
}

}  // namespace

MENU_TABLE& menu_table() {
    static MENU_TABLE table{};
    return table;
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
        if (hex_digit_value(static_cast<unsigned char>(*q)) < 0) {
            *cursor = p + 2;
            return 'x';
        }
        unsigned value = 0;
        for (int digit; (digit = hex_digit_value(static_cast<unsigned char>(*q))) >= 0; ++q)
            value = (value * 16 + static_cast<unsigned>(digit)) & 0xFF;
        *cursor = q - 1;
        return static_cast<char>(value);
    }
    *cursor = p + 1;
    return static_cast<char>(next);
}

// Runs of plain characters are moved as a whole (not at all before the
// first escape, which is the only thing that makes the text shorter).
void decode_script_line(char* line) {
    if (!line) return;
    const script_code_table& tables = script_code_tables();
    char* out = line;
    char* in = line;
    for (;;) {
        const std::size_t plain = std::strcspn(in, tables.stops);
        if (out != in) std::memmove(out, in, plain);
        out += plain;
        in += plain;
        if (*in == 0) break;
        if (*in == '\\') {
            const char c = decode_escape(&in);
            *out++ = c;
            if (c == 0) return;
        } else {
            *out++ = static_cast<char>(tables.code[static_cast<unsigned char>(*in)]);
        }
        ++in;
    }
    *out = 0;
}

int16_t load_menu_file(const char* file_name, MENU_RUN* run, const APP_FUNC* app_funcs) {
    FILE* file = open_menu_file(file_name, ".mnu", "rt", nullptr);
    if (!file) return 1;
    // The stream's default buffer makes a read call per 4 KiB, which costs
    // more than everything else a load does; every return below closes the
    // file before the buffer can be used again.
    static char read_buffer[64 * 1024];
    std::setvbuf(file, read_buffer, _IOFBF, sizeof read_buffer);

    MENU_TABLE& table = menu_table();
    if (table.menus) release_menu_table();
    table.count = 0;
    table.app_funcs = app_funcs;
    if (run) run->app_funcs = app_funcs;
    table.current = nullptr;
    table.menus = static_cast<MENU**>(std::calloc(MAX_MENUS, sizeof(MENU*)));
    if (!table.menus) {
        std::fclose(file);
        return 3;
    }

    char buffer[SCRIPT_LINE_SIZE];
    do {
        if (!read_script_line(file, buffer)) {
            std::fclose(file);
            return 0;
        }
    } while (!same_code(buffer[0], CODE_NAME_OPEN));

    MENU* section = nullptr;
    char* line = buffer;
    for (;;) {
        if (same_code(line[0], CODE_COMMENT)) {
            // a comment line
        } else if (same_code(line[0], CODE_NAME_OPEN)) {
            char* rest;
            int16_t status = start_section(line, &section, &rest);
            if (status != 0) {
                std::fclose(file);
                return status;
            }
            if (rest) {
                line = rest;
                continue;
            }
        } else if (section->count < MAX_ITEMS) {
            add_item(section, line);
        }
        if (!read_script_line(file, buffer)) break;
        line = buffer;
    }
    std::fclose(file);
    return 0;
}

void release_menu_table() {
    MENU_TABLE& table = menu_table();
    if (table.menus) {
        for (int i = 0; i < MAX_MENUS && table.menus[i]; ++i) {
            MENU* section = table.menus[i];
            release_text(section->name);
            if (type_in_set(variable_types, section->type))
                for (int k = 0; k < section->count; ++k) release_text(section->items[k].text);
            std::free(section);
        }
        std::free(table.menus);
    }
    field_texts.release();
    table = MENU_TABLE{};
}
