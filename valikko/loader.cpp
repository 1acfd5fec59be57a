// The script loader: reads a whole menu script once into the MENU_TABLE.
#include "loader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "entry.h"
#include "lookup.h"
#include "mjonot.h"
#include "variables.h"

const CODE_PAIR script_codes[] = {
    {'#', CODE_COMMENT},   {'|', CODE_FIELD},     {'(', CODE_REF_OPEN},
    {')', CODE_REF_CLOSE}, {'[', CODE_NAME_OPEN}, {']', CODE_NAME_CLOSE},
    {'@', CODE_COMMAND},   {';', CODE_SEPARATOR}, {0, 0},
};

char script_character(char byte) {
    for (const CODE_PAIR* pair = script_codes; pair->code != 0; ++pair)
        if (pair->code == static_cast<unsigned char>(byte)) return pair->character;
    return byte;
}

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

// An item line is decoded and split into its fields in one pass over the
// line, a block of bytes at a time: every block is translated into internal
// codes and stored whole, and only the bytes that end a plain run are looked
// at one by one: the end of the line, a backslash, and the comment and
// field codes (which also come from literal 0xF8/0xF9 bytes and escapes).
// Blocks may read and write past the end of the line, so both buffers have
// room for one more block after the longest line.
constexpr std::size_t WIDEST_BLOCK = 32;
constexpr std::size_t LINE_ROOM = SCRIPT_LINE_SIZE + WIDEST_BLOCK;

constexpr int SCRIPT_CODE_COUNT = sizeof script_codes / sizeof script_codes[0] - 1;

// Each block decoder stores the block at in, translated, at out, and
// returns a bit per byte that ends a plain run. This one goes byte by byte
// through the code table, where there are no vector instructions to use.
struct table_blocks {
    static constexpr std::size_t WIDTH = 16;
    static unsigned decode(const char* in, char* out) {
        const script_code_table& tables = script_code_tables();
        unsigned ends = 0;
        for (std::size_t i = 0; i < WIDTH; ++i) {
            const unsigned char raw = static_cast<unsigned char>(in[i]);
            const unsigned char decoded = tables.code[raw];
            out[i] = static_cast<char>(decoded);
            if (raw == 0 || raw == '\\' || decoded == CODE_COMMENT || decoded == CODE_FIELD)
                ends |= 1u << i;
        }
        return ends;
    }
};

#if defined(__SSE2__)
// A byte equal to a script character becomes its code by one XOR with the
// character XOR the code (each character has one pair).
struct sse2_blocks {
    static constexpr std::size_t WIDTH = 16;
    static unsigned decode(const char* in, char* out) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        __m128i flip = _mm_setzero_si128();
        for (int i = 0; i < SCRIPT_CODE_COUNT; ++i) {
            const char character = script_codes[i].character;
            const char difference = static_cast<char>(character ^ script_codes[i].code);
            flip = _mm_or_si128(flip, _mm_and_si128(_mm_cmpeq_epi8(raw, _mm_set1_epi8(character)),
                                                    _mm_set1_epi8(difference)));
        }
        const __m128i decoded = _mm_xor_si128(raw, flip);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), decoded);
        const __m128i ends = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(raw, _mm_setzero_si128()),
                         _mm_cmpeq_epi8(raw, _mm_set1_epi8('\\'))),
            _mm_or_si128(_mm_cmpeq_epi8(decoded, _mm_set1_epi8(static_cast<char>(CODE_COMMENT))),
                         _mm_cmpeq_epi8(decoded, _mm_set1_epi8(static_cast<char>(CODE_FIELD)))));
        return static_cast<unsigned>(_mm_movemask_epi8(ends));
    }
};

// With AVX2 the code of a byte is found by table look-ups instead of a
// comparison with every script character: the characters are kept in
// slots by a 4-bit hash, (c + c / 16) mod 16, under which the eight differ,
// and a byte is a script character when it equals the one in its slot.
unsigned char script_code_hash(unsigned char c) {
    return static_cast<unsigned char>((c + (c >> 4)) & 0x0F);
}

// The slots twice, once for each 128-bit half of a register. An empty slot
// holds 0 with nothing to flip, so a byte that matches it stays as it is.
struct hashed_script_codes {
    alignas(32) unsigned char character[32] = {};
    alignas(32) unsigned char flip[32] = {};
    bool usable = true;  // false if two characters shared a slot

    hashed_script_codes() {
        bool taken[16] = {};
        for (int i = 0; i < SCRIPT_CODE_COUNT; ++i) {
            const unsigned char c = static_cast<unsigned char>(script_codes[i].character);
            const unsigned char slot = script_code_hash(c);
            if (taken[slot]) usable = false;
            taken[slot] = true;
            character[slot] = character[slot + 16] = c;
            flip[slot] = flip[slot + 16] = c ^ script_codes[i].code;
        }
    }
};

const hashed_script_codes& hashed_codes() {
    static const hashed_script_codes codes;
    return codes;
}

struct avx2_blocks {
    static constexpr std::size_t WIDTH = 32;
    __attribute__((target("avx2"))) static unsigned decode(const char* in, char* out) {
        const hashed_script_codes& codes = hashed_codes();
        const __m256i low_nibble = _mm256_set1_epi8(0x0F);
        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(raw, 4), low_nibble);
        const __m256i slot = _mm256_and_si256(_mm256_add_epi8(raw, high), low_nibble);
        const __m256i characters =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(codes.character));
        const __m256i flips = _mm256_load_si256(reinterpret_cast<const __m256i*>(codes.flip));
        const __m256i is_script = _mm256_cmpeq_epi8(raw, _mm256_shuffle_epi8(characters, slot));
        const __m256i decoded =
            _mm256_xor_si256(raw, _mm256_and_si256(is_script, _mm256_shuffle_epi8(flips, slot)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), decoded);
        const __m256i ends = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(raw, _mm256_setzero_si256()),
                            _mm256_cmpeq_epi8(raw, _mm256_set1_epi8('\\'))),
            _mm256_or_si256(
                _mm256_cmpeq_epi8(decoded, _mm256_set1_epi8(static_cast<char>(CODE_COMMENT))),
                _mm256_cmpeq_epi8(decoded, _mm256_set1_epi8(static_cast<char>(CODE_FIELD)))));
        return static_cast<unsigned>(_mm256_movemask_epi8(ends));
    }
};
#endif

// The fields of an item line, decoded into a buffer of their own: text,
// keys and action, each from begin to end (not terminated). A field that
// the line does not reach is empty.
struct item_fields {
    char* begin[3];
    char* end[3];
};

// Decodes the line at in into out as decode_script_line would, cut at its
// first comment code and split at its field codes, without a pass of its
// own for each of those steps. Always inlined, so that each form of the
// blocks is compiled for its own instruction set.
template <class Blocks>
__attribute__((always_inline)) inline void decode_fields_with(char* in, char* out,
                                                              item_fields& fields) {
    int field = 0;
    fields.begin[0] = out;
    for (;;) {
        const unsigned ends = Blocks::decode(in, out);
        if (ends == 0) {
            in += Blocks::WIDTH;
            out += Blocks::WIDTH;
            continue;
        }
        const int plain = __builtin_ctz(ends);
        in += plain;
        out += plain;
        unsigned char code = static_cast<unsigned char>(*out);
        if (*in == 0) break;
        if (*in == '\\') {
            code = static_cast<unsigned char>(decode_escape(&in));
            if (code == 0) break;
        }
        ++in;
        if (code == CODE_COMMENT) break;
        if (code == CODE_FIELD) {
            // The separator's place is kept for the field's terminator.
            fields.end[field] = out++;
            if (++field == 3) break;  // a fourth field and further ones are dropped
            fields.begin[field] = out;
            continue;
        }
        *out++ = static_cast<char>(code);
    }
    if (field < 3) fields.end[field] = out;
    for (int i = field + 1; i < 3; ++i) fields.begin[i] = fields.end[i] = out;
}

#if defined(__SSE2__)
__attribute__((target("avx2"))) void decode_fields_avx2(char* in, char* out, item_fields& fields) {
    decode_fields_with<avx2_blocks>(in, out, fields);
}

void decode_item_fields(char* in, char* out, item_fields& fields) {
    static const bool has_avx2 = __builtin_cpu_supports("avx2") && hashed_codes().usable;
    if (has_avx2)
        decode_fields_avx2(in, out, fields);
    else
        decode_fields_with<sse2_blocks>(in, out, fields);
}
#else
void decode_item_fields(char* in, char* out, item_fields& fields) {
    decode_fields_with<table_blocks>(in, out, fields);
}
#endif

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

// text holds length characters and its terminator.
char* copy_field(const char* text, std::size_t length) {
    if (length == 0) return NO_TEXT;
    char* copy = field_texts.copy(text, length);
    return copy ? copy : NO_TEXT;
}

// The field without its trailing blanks, terminated in place, as a copy; an
// empty field is NO_TEXT.
char* copy_trimmed_field(char* begin, char* end) {
    while (end > begin && end[-1] == ' ') --end;
    if (end == begin) return NO_TEXT;
    *end = 0;
    return copy_field(begin, static_cast<std::size_t>(end - begin));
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

// A variable's value lives in a buffer at least as large as its declared
// length; when the buffer cannot grow, the loaded text stays as it is.
void size_value_buffer(MENU_ITEM& item) {
    item.size = static_cast<int16_t>(item.text == NO_TEXT ? 1 : std::strlen(item.text) + 1);
    int16_t length = leading_int16(item.keys);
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

// A line that is already decoded (what follows a header's type character),
// cut and split as decode_item_fields does.
void split_decoded_fields(char* line, item_fields& fields) {
    char* comment = std::strchr(line, static_cast<char>(CODE_COMMENT));
    if (comment) *comment = 0;
    int field = 0;
    fields.begin[0] = line;
    for (char* p = line;;) {
        char* bar = std::strchr(p, static_cast<char>(CODE_FIELD));
        if (!bar) {
            fields.end[field] = p + std::strlen(p);
            break;
        }
        fields.end[field] = bar;
        if (++field == 3) return;  // a fourth field and further ones are dropped
        p = bar + 1;
        fields.begin[field] = p;
    }
    for (int i = field + 1; i < 3; ++i) fields.begin[i] = fields.end[i] = fields.end[field];
}

void add_item(MENU* section, const item_fields& fields) {
    MENU_ITEM& item = section->items[section->count];
    const bool variable = type_in_set(variable_types, section->type);
    char* text = fields.begin[0];
    char* text_end = fields.end[0];
    if (!type_in_set(keep_trailing_types, section->type))
        while (text_end > text && text_end[-1] == ' ') --text_end;
    if (text_end == text) {
        item.text = NO_TEXT;
    } else {
        *text_end = 0;
        item.text = variable ? copy_value(text)
                             : copy_field(text, static_cast<std::size_t>(text_end - text));
    }
    if (item.text != NO_TEXT && type_in_set(left_trim_types, section->type))
        poista_alkutyhjat(item.text);
    item.keys = copy_trimmed_field(fields.begin[1], fields.end[1]);
    item.action = copy_trimmed_field(fields.begin[2], fields.end[2]);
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

// A decoded line: a comment, a section header (whose rest may hold an item
// or a further header) or an item line. Lines before the first header and
// item lines past a section's last item are passed over.
int16_t take_decoded_line(char* line, MENU*& section) {
    for (;;) {
        if (same_code(line[0], CODE_COMMENT)) return 0;
        if (!same_code(line[0], CODE_NAME_OPEN)) break;
        char* rest;
        const int16_t status = start_section(line, &section, &rest);
        if (status != 0 || !rest) return status;
        line = rest;
    }
    if (section && section->count < MAX_ITEMS) {
        item_fields fields;
        split_decoded_fields(line, fields);
        add_item(section, fields);
    }
    return 0;
}

// A line as read. Its first character alone tells a comment, a header or an
// item line unless it is a backslash; an item line is decoded and split in
// one pass into decoded, anything else decoded in place first.
int16_t take_line(char* line, char* decoded, MENU*& section) {
    const unsigned char first = static_cast<unsigned char>(line[0]);
    if (first != '\\') {
        const unsigned char code = script_code_tables().code[first];
        if (code == CODE_COMMENT) return 0;
        if (code != CODE_NAME_OPEN) {
            if (section && section->count < MAX_ITEMS) {
                item_fields fields;
                decode_item_fields(line, decoded, fields);
                add_item(section, fields);
            }
            return 0;
        }
    }
    decode_script_line(line);
    return take_decoded_line(line, section);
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

    // f_lue_jono reads the file as a PC text stream (no CR of a CR/LF pair,
    // no final Ctrl+Z). The bytes past a line's end are only read by the
    // decoding blocks, whose results there are never used; they start out
    // cleared all the same.
    char line[LINE_ROOM] = {};
    char decoded[LINE_ROOM];
    MENU* section = nullptr;
    while (f_lue_jono(file, line, SCRIPT_LINE_SIZE) >= 0) {
        const int16_t status = take_line(line, decoded, section);
        if (status != 0) {
            std::fclose(file);
            return status;
        }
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

// Length fields and integer variables share one reading: the leading
// decimal number, of which the low 16 bits count.
int16_t leading_int16(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + (*p - '0');
    if (negative) value = 0u - value;
    return static_cast<int16_t>(value & 0xFFFFu);
}
