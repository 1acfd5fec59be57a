#include "script/loader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "mjonot.h"
#include "script/code_table.h"
#include "script/codes.h"
#include "script/number.h"
#include "script/utf8.h"

// The field texts of one load come from a few large blocks instead of one
// heap block each; release_script() frees the blocks. Variable values stay
// in heap blocks of their own, since they are resized.
struct text_block {
    text_block* next;
    std::size_t left;
    char* free_space;
};

namespace {

constexpr std::size_t TEXT_BLOCK_SIZE = 64 * 1024;

// An item line is decoded and split into its fields in one pass over the
// line, a block of bytes at a time: every block is translated into internal
// codes and stored whole, and only the bytes that end a plain run are looked
// at one by one: the end of the line, a backslash, and the comment and
// field codes (which also come from literal 0xF8/0xF9 bytes and escapes).
// Blocks may read and write past the end of the line, so both buffers have
// room for one more block after the longest line.
constexpr std::size_t WIDEST_BLOCK = 32;
constexpr std::size_t LINE_ROOM = SCRIPT_LINE_SIZE + WIDEST_BLOCK;

// Each block decoder stores the block at in, translated, at out, and
// returns a bit per byte that ends a plain run; `high` gets a bit per byte
// above 0x7F (which tells a UTF-8 file at no cost of its own). This one goes
// byte by byte through the code table, where there are no vector
// instructions to use.
struct table_blocks {
    static constexpr std::size_t WIDTH = 16;
    static unsigned decode(const char* in, char* out, unsigned& high) {
        const script_code_table& tables = script_code_tables();
        unsigned ends = 0;
        high = 0;
        for (std::size_t i = 0; i < WIDTH; ++i) {
            const unsigned char raw = static_cast<unsigned char>(in[i]);
            const unsigned char decoded = tables.code[raw];
            out[i] = static_cast<char>(decoded);
            if (raw == 0 || raw == '\\' || decoded == CODE_COMMENT || decoded == CODE_FIELD)
                ends |= 1u << i;
            if (raw & 0x80) high |= 1u << i;
        }
        return ends;
    }
};

#if defined(__SSE2__)
// A byte equal to a script character becomes its code by one XOR with the
// character XOR the code (each character has one pair).
struct sse2_blocks {
    static constexpr std::size_t WIDTH = 16;
    static unsigned decode(const char* in, char* out, unsigned& high) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        high = static_cast<unsigned>(_mm_movemask_epi8(raw));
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
    __attribute__((target("avx2"))) static unsigned decode(const char* in, char* out,
                                                           unsigned& high) {
        const hashed_script_codes& codes = hashed_codes();
        const __m256i low_nibble = _mm256_set1_epi8(0x0F);
        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        high = static_cast<unsigned>(_mm256_movemask_epi8(raw));
        const __m256i high_nibble = _mm256_and_si256(_mm256_srli_epi16(raw, 4), low_nibble);
        const __m256i slot = _mm256_and_si256(_mm256_add_epi8(raw, high_nibble), low_nibble);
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
// the line does not reach is empty. Whether the bytes read held one above
// 0x7F, and where reading stopped before the end of the line (at a comment,
// a fourth field or a \\0), or null.
struct item_fields {
    char* begin[3];
    char* end[3];
    bool high_byte;
    const char* unread;
};

// Decodes the line at in into out as decode_script_line would, cut at its
// first comment code and split at its field codes, without a pass of its
// own for each of those steps. Always inlined, so that each form of the
// blocks is compiled for its own instruction set.
// Only a reading that may still be UTF-8 looks out for bytes above 0x7F
// (`Judging`); the others do none of that work.
template <class Blocks, bool Judging>
__attribute__((always_inline)) inline void decode_fields_with(char* in, char* out,
                                                              item_fields& fields) {
    int field = 0;
    fields.begin[0] = out;
    fields.unread = nullptr;
    unsigned high_bytes = 0;
    for (;;) {
        unsigned high;
        const unsigned ends = Blocks::decode(in, out, high);
        if (ends == 0) {
            if (Judging) high_bytes |= high;
            in += Blocks::WIDTH;
            out += Blocks::WIDTH;
            continue;
        }
        const int plain = __builtin_ctz(ends);
        if (Judging) high_bytes |= high & ((1u << plain) - 1);
        in += plain;
        out += plain;
        unsigned char code = static_cast<unsigned char>(*out);
        if (*in == 0) break;
        if (*in == '\\') {
            const char* escape = in;
            code = static_cast<unsigned char>(decode_escape(&in));
            if (Judging)
                for (const char* p = escape; p <= in; ++p) high_bytes |= *p & 0x80;
            if (code == 0) {
                fields.unread = in + 1;
                break;
            }
        } else if (Judging) {
            high_bytes |= *in & 0x80;  // a literal code byte
        }
        ++in;
        if (code == CODE_COMMENT) {
            fields.unread = in;
            break;
        }
        if (code == CODE_FIELD) {
            // The separator's place is kept for the field's terminator.
            fields.end[field] = out++;
            if (++field == 3) {  // a fourth field and further ones are dropped
                fields.unread = in;
                break;
            }
            fields.begin[field] = out;
            continue;
        }
        *out++ = static_cast<char>(code);
    }
    fields.high_byte = high_bytes != 0;
    if (field < 3) fields.end[field] = out;
    for (int i = field + 1; i < 3; ++i) fields.begin[i] = fields.end[i] = out;
}

#if defined(__SSE2__)
template <bool Judging>
__attribute__((target("avx2"))) void decode_fields_avx2(char* in, char* out, item_fields& fields) {
    decode_fields_with<avx2_blocks, Judging>(in, out, fields);
}

template <bool Judging>
__attribute__((always_inline)) inline void decode_item_fields(char* in, char* out,
                                                              item_fields& fields) {
#if defined(VALIKKO_DECODE_BLOCKS)
    // A benchmark build fixes the form (table, sse2 or avx2) to compare them.
    enum { table, sse2, avx2 };
    static const bool has_avx2 = VALIKKO_DECODE_BLOCKS == avx2;
    if (VALIKKO_DECODE_BLOCKS == table)
        return decode_fields_with<table_blocks, Judging>(in, out, fields);
#else
    static const bool has_avx2 = __builtin_cpu_supports("avx2") && hashed_codes().usable;
#endif
    if (has_avx2)
        decode_fields_avx2<Judging>(in, out, fields);
    else
        decode_fields_with<sse2_blocks, Judging>(in, out, fields);
}
#else
template <bool Judging>
void decode_item_fields(char* in, char* out, item_fields& fields) {
    decode_fields_with<table_blocks, Judging>(in, out, fields);
}
#endif

// Whether a line holds a byte above 0x7F. The loader's line buffers have
// room for a block past the longest line, so a block may read past the end
// of the line; only the bytes before its terminator count.
bool has_high_byte(const char* line) {
#if defined(__SSE2__)
    for (const char* p = line;; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned ends =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())));
        unsigned high = static_cast<unsigned>(_mm_movemask_epi8(block));
        if (ends) return (high & ((1u << __builtin_ctz(ends)) - 1)) != 0;
        if (high) return true;
    }
#else
    for (const char* p = line; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return true;
    return false;
#endif
}

// Whether the lines of a code page 437 reading are all valid UTF-8 with at
// least one multi-byte character among them. Only a line with a byte above
// 0x7F needs a look (item lines tell that from their decoding); once a line
// is not UTF-8 the question is settled.
class utf8_judge {
   public:
    bool open() const { return !settled_; }
    void take(const char* line, bool cut) {
        if (has_high_byte(line)) judge_line(line, cut);
    }
    void take_item(const char* line, const item_fields& fields, bool cut) {
        if (fields.high_byte || (fields.unread && has_high_byte(fields.unread)))
            judge_line(line, cut);
    }
    bool says_utf8() const { return multibyte_; }

   private:
    void judge_line(const char* line, bool cut) {
        switch (read_as_utf8(line, std::strlen(line), cut)) {
            case utf8_reading::utf8:
                multibyte_ = true;
                break;
            case utf8_reading::not_utf8:
                multibyte_ = false;
                settled_ = true;
                break;
            case utf8_reading::ascii:
                break;
        }
    }
    bool settled_ = false;
    bool multibyte_ = false;
};

// One load: the table it fills, the section its item lines go to, and who
// wants to know (usually nobody).
struct script_reader {
    MENU_TABLE& table;
    load_observer* observer;
    utf8_judge* judge = nullptr;  // while a code page 437 reading may still be UTF-8
    bool line_cut = false;
    MENU* section = nullptr;

    bool judging() const { return judge && judge->open(); }
};

bool new_text_block(MENU_TABLE& table, std::size_t needed) {
    const std::size_t size = std::max(TEXT_BLOCK_SIZE, sizeof(text_block) + needed);
    text_block* fresh = static_cast<text_block*>(std::malloc(size));
    if (!fresh) return false;
    fresh->next = table.texts;
    fresh->left = size - sizeof(text_block);
    fresh->free_space = reinterpret_cast<char*>(fresh) + sizeof(text_block);
    table.texts = fresh;
    return true;
}

char* copy_to_blocks(MENU_TABLE& table, const char* text, std::size_t length) {
    text_block* block = table.texts;
    if ((!block || block->left < length + 1) && !new_text_block(table, length + 1)) return nullptr;
    block = table.texts;
    char* copy = block->free_space;
    std::memcpy(copy, text, length + 1);
    block->free_space += length + 1;
    block->left -= length + 1;
    return copy;
}

// text holds length characters and its terminator.
char* copy_field(MENU_TABLE& table, const char* text, std::size_t length) {
    if (length == 0) return NO_TEXT;
    char* copy = copy_to_blocks(table, text, length);
    return copy ? copy : NO_TEXT;
}

// The field without its trailing blanks, terminated in place, as a copy; an
// empty field is NO_TEXT.
char* copy_trimmed_field(MENU_TABLE& table, char* begin, char* end) {
    while (end > begin && end[-1] == ' ') --end;
    if (end == begin) return NO_TEXT;
    *end = 0;
    return copy_field(table, begin, static_cast<std::size_t>(end - begin));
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
    const int32_t length = leading_int_within(item.keys, -1, MAX_VALUE_LENGTH);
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

void add_item(script_reader& reader, const item_fields& fields) {
    MENU* section = reader.section;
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
        item.text = variable
                        ? copy_value(text)
                        : copy_field(reader.table, text, static_cast<std::size_t>(text_end - text));
    }
    if (item.text != NO_TEXT && type_in_set(left_trim_types, section->type))
        poista_alkutyhjat(item.text);
    item.keys = copy_trimmed_field(reader.table, fields.begin[1], fields.end[1]);
    item.action = copy_trimmed_field(reader.table, fields.begin[2], fields.end[2]);
    item.size = 0;

    if (variable)
        size_value_buffer(item);
    else if (item.keys != NO_TEXT)
        ++section->choosable;
    ++section->count;
    if (reader.observer) reader.observer->item_added(reader.table.count - 1, section->count - 1);
}

void ignore_item(script_reader& reader) {
    if (reader.observer) reader.observer->item_ignored(reader.table.count - 1);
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
load_status start_section(script_reader& reader, char* line, char** rest) {
    MENU_TABLE& table = reader.table;
    *rest = nullptr;
    if (table.count >= MAX_MENUS) return LOAD_TOO_MANY_MENUS;

    char* comment = std::strchr(line, static_cast<char>(CODE_COMMENT));
    if (comment) *comment = 0;

    MENU* section = new_section();
    if (!section) return LOAD_OUT_OF_MEMORY;
    table.menus[table.count++] = section;
    reader.section = section;
    if (reader.observer) reader.observer->section_started(table.count - 1);

    char* close = std::strchr(line, static_cast<char>(CODE_NAME_CLOSE));
    char* after = close ? close + 1 : line + std::strlen(line);
    char saved = *after;
    *after = 0;
    poista_lopputyhjat(line);
    section->name = tee_jono(line);
    *after = saved;
    if (!section->name) {
        section->name = NO_TEXT;
        return LOAD_OUT_OF_MEMORY;
    }
    if (!close) return LOAD_OK;

    if (*after != '=') poista_lopputyhjat(after);
    if (!*after) return LOAD_OK;
    section->type = type_of(*after, section->name);
    *rest = after + 1;
    return LOAD_OK;
}

// A decoded line: a comment, a section header (whose rest may hold an item
// or a further header) or an item line. Lines before the first header and
// item lines past a section's last item are passed over.
load_status take_decoded_line(script_reader& reader, char* line) {
    for (;;) {
        if (same_code(line[0], CODE_COMMENT)) return LOAD_OK;
        if (!same_code(line[0], CODE_NAME_OPEN)) break;
        char* rest;
        const load_status status = start_section(reader, line, &rest);
        if (status != LOAD_OK || !rest) return status;
        line = rest;
    }
    if (!reader.section) return LOAD_OK;
    if (reader.section->count < MAX_ITEMS) {
        item_fields fields;
        split_decoded_fields(line, fields);
        add_item(reader, fields);
    } else {
        ignore_item(reader);
    }
    return LOAD_OK;
}

// A line as read. Its first character alone tells a comment, a header or an
// item line unless it is a backslash; an item line is decoded and split in
// one pass into decoded, anything else decoded in place first.
__attribute__((always_inline)) inline load_status take_line(script_reader& reader, char* line,
                                                            char* decoded) {
    const unsigned char first = static_cast<unsigned char>(line[0]);
    if (first != '\\') {
        const unsigned char code = script_code_tables().code[first];
        if (code != CODE_NAME_OPEN && code != CODE_COMMENT && reader.section &&
            reader.section->count < MAX_ITEMS) {
            item_fields fields;
            if (reader.judging()) {
                decode_item_fields<true>(line, decoded, fields);
                reader.judge->take_item(line, fields, reader.line_cut);
            } else {
                decode_item_fields<false>(line, decoded, fields);
            }
            add_item(reader, fields);
            return LOAD_OK;
        }
        if (reader.judging()) reader.judge->take(line, reader.line_cut);
        if (code == CODE_COMMENT) return LOAD_OK;
        if (code != CODE_NAME_OPEN) {
            if (reader.section) ignore_item(reader);
            return LOAD_OK;
        }
    } else if (reader.judging()) {
        reader.judge->take(line, reader.line_cut);
    }
    decode_script_line(line);
    return take_decoded_line(reader, line);
}

// --- Reading the lines ----------------------------------------------------

// A UTF-8 line of SCRIPT_LINE_SIZE - 1 characters can take four bytes for
// each of them.
constexpr int UTF8_LINE_SIZE = (SCRIPT_LINE_SIZE - 1) * UTF8_MAX_CHAR + 1;

void tell_line(script_reader& reader, long number, const char* line, bool cut, const char* original,
               std::size_t original_length) {
    if (reader.observer) reader.observer->line_read({number, line, cut, original, original_length});
}

load_status stop(script_reader& reader, load_status status) {
    if (status != LOAD_OK && reader.observer) reader.observer->load_stopped(status);
    return status;
}

// Empties the table for a reading of its own.
bool start_table(MENU_TABLE& table, const APP_FUNC* app_funcs) {
    if (table.menus) release_script(table);
    table.count = 0;
    table.app_funcs = app_funcs;
    table.current = nullptr;
    table.menus = static_cast<MENU**>(std::calloc(MAX_MENUS, sizeof(MENU*)));
    return table.menus != nullptr;
}

// f_lue_jono reads the file as a PC text stream (no CR of a CR/LF pair, no
// final Ctrl+Z). The bytes past a line's end are only read by the decoding
// blocks, whose results there are never used; they start out cleared all the
// same.
struct line_buffers {
    char line[LINE_ROOM] = {};
    char decoded[LINE_ROOM];
};

// The code page 437 reading, which is also where a UTF-8 file is found out.
load_status read_cp437_lines(FILE* file, script_reader& reader, bool* bom) {
    line_buffers buffers;
    long number = 0;
    int16_t result;
    while ((result = f_lue_jono(file, buffers.line, SCRIPT_LINE_SIZE)) >= 0) {
        ++number;
        // With a byte-order mark the file is read again as UTF-8 at once; a
        // stream that cannot go back is read on as it is.
        if (number == 1 && starts_with_utf8_bom(buffers.line, std::strlen(buffers.line)) &&
            std::fseek(file, 0, SEEK_SET) == 0) {
            *bom = true;
            return LOAD_OK;
        }
        reader.line_cut = result == 1;
        tell_line(reader, number, buffers.line, reader.line_cut, nullptr, 0);
        const load_status status = take_line(reader, buffers.line, buffers.decoded);
        if (status != LOAD_OK) return stop(reader, status);
    }
    return LOAD_OK;
}

// The UTF-8 reading: each line is read whole (up to the bytes its kept
// characters can take) and turned into code page 437.
load_status read_utf8_lines(FILE* file, script_reader& reader) {
    line_buffers buffers;
    char raw[UTF8_LINE_SIZE];
    long number = 0;
    int16_t result;
    while ((result = f_lue_jono(file, raw, UTF8_LINE_SIZE)) >= 0) {
        ++number;
        const char* original = raw;
        std::size_t length = std::strlen(raw);
        if (number == 1 && starts_with_utf8_bom(raw, length)) {
            original += UTF8_BOM_LENGTH;
            length -= UTF8_BOM_LENGTH;
        }
        const cp437_text converted =
            utf8_to_cp437(original, length, buffers.line, SCRIPT_LINE_SIZE);
        const bool cut = result == 1 || converted.cut;
        tell_line(reader, number, buffers.line, cut, original, length);
        const load_status status = take_line(reader, buffers.line, buffers.decoded);
        if (status != LOAD_OK) return stop(reader, status);
    }
    return LOAD_OK;
}

}  // namespace

load_status load_script(FILE* file, MENU_TABLE& table, const APP_FUNC* app_funcs,
                        load_observer* observer) {
    if (!start_table(table, app_funcs)) return LOAD_OUT_OF_MEMORY;
    utf8_judge judge;
    script_reader reader{table, observer, &judge};
    bool bom = false;
    const load_status status = read_cp437_lines(file, reader, &bom);
    if (!bom && !(judge.says_utf8() && std::fseek(file, 0, SEEK_SET) == 0)) return status;
    std::clearerr(file);
    if (!start_table(table, app_funcs)) return LOAD_OUT_OF_MEMORY;
    if (observer) observer->reading_again_as_utf8();
    script_reader again{table, observer};
    return read_utf8_lines(file, again);
}

void release_script(MENU_TABLE& table) {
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
    while (table.texts) {
        text_block* next = table.texts->next;
        std::free(table.texts);
        table.texts = next;
    }
    table = MENU_TABLE{};
}
