#include "script/loader.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mjonot.h"
#include "script/code_table.h"
#include "script/codes.h"
#include "script/number.h"
#include "script/utf8.h"

struct section_records;

// The script's whole text, read at once into one block, where its lines are
// decoded in place and every name and field of the loaded script is kept:
// the block's size, then the bytes. A large text has a mapping of its own
// (`mapped` its size), a small one a heap block (`mapped` 0). Variable
// values stay in heap blocks of their own, since they are resized.
struct text_block {
    std::size_t room;  // bytes the text may take
    std::size_t mapped;
    bool zero_bytes;  // the text held one: no text file, as the program tells
    section_records* records;
};

// The sections' records and the list of their item lines not yet taken up,
// as many as the text can hold (a section takes at least two bytes, an item
// line one), and the items: a load with an observer gives each section its
// own as it starts, one without gives them all theirs at the end of the
// load, in one block that is memory only where a section is used.
struct section_records {
    int16_t section_room;
    int16_t line_room;
    int16_t line_count;
    bool pooled;       // the items are one block (pool), not one per section
    MENU* sections;    // in load order
    uint32_t* lines;   // an item line's offset in the text, DECODED_LINE set when
                       // it is decoded already (what follows a header's type
                       // character, a line that starts with a backslash)
    MENU_ITEM* pool;
};

namespace {

constexpr uint32_t DECODED_LINE = 0x80000000u;
static_assert(MAX_SCRIPT_BYTES + sizeof(text_block) < DECODED_LINE, "offsets leave the flag free");
static_assert(MAX_MENUS * MAX_ITEMS <= INT16_MAX, "line indexes are 16-bit");

// A text up to this size is read into the heap; a larger one gets a
// mapping filled at once, one system call for all its pages instead of a
// fault for each, which a small text does not repay.
constexpr std::size_t SMALL_TEXT = 64 * 1024;

// An item line is decoded and split into its fields in one pass over the
// line, a block of bytes at a time: every block is translated into internal
// codes and stored whole, and only the bytes that end a plain run are looked
// at one by one: the end of the line, a backslash, and the comment and
// field codes (which also come from literal 0xF8/0xF9 bytes and escapes).
// Blocks read past the end of the line, so the text has room for one more
// block after its end; they also write past it, so an item line is decoded
// into a line buffer of its own and its fields are put back where the line
// stood (they are never longer).
constexpr std::size_t WIDEST_BLOCK = 16;
constexpr std::size_t LINE_ROOM = SCRIPT_LINE_SIZE + WIDEST_BLOCK;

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

#endif

// A line already decoded (what follows a header's type character) goes
// through the same split: its bytes are stored as they are, and only the
// end of the line and the comment and field codes end a run.
struct decoded_blocks {
    static constexpr std::size_t WIDTH = 16;
    static unsigned decode(const char* in, char* out) {
        unsigned ends = 0;
        for (std::size_t i = 0; i < WIDTH; ++i) {
            const unsigned char byte = static_cast<unsigned char>(in[i]);
            out[i] = static_cast<char>(byte);
            if (byte == 0 || byte == CODE_COMMENT || byte == CODE_FIELD) ends |= 1u << i;
        }
        return ends;
    }
};

// The fields of an item line, decoded: text, keys and action, each from
// begin to end (not terminated). A field that the line does not reach is
// empty.
struct item_fields {
    char* begin[3];
    char* end[3];
};

// Decodes the line at in into out as decode_script_line would, cut at its
// first comment code and split at its field codes, without a pass of its
// own for each of those steps: every item's fields come from here, those of
// a line decoded already (decoded_blocks) too. Always inlined, so that each
// form of the blocks is compiled for its own instruction set.
template <class Blocks>
__attribute__((always_inline)) inline void decode_fields_with(const char* in, char* out,
                                                              item_fields& fields) {
    char* line = const_cast<char*>(in);  // decode_escape only moves along it
    int field = 0;
    fields.begin[0] = out;
    for (;;) {
        const unsigned ends = Blocks::decode(line, out);
        if (ends == 0) {
            line += Blocks::WIDTH;
            out += Blocks::WIDTH;
            continue;
        }
        const int plain = __builtin_ctz(ends);
        line += plain;
        out += plain;
        unsigned char code = static_cast<unsigned char>(*out);
        if (*line == 0) break;
        if (*line == '\\') {
            code = static_cast<unsigned char>(decode_escape(&line));
            if (code == 0) break;
        }
        ++line;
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
void decode_item_fields(const char* in, char* out, item_fields& fields) {
#if defined(VALIKKO_DECODE_BLOCKS)
    // A benchmark build fixes the form (table or sse2) to compare them.
    enum { table, sse2 };
    if (VALIKKO_DECODE_BLOCKS == table) return decode_fields_with<table_blocks>(in, out, fields);
#endif
    decode_fields_with<sse2_blocks>(in, out, fields);
}
#else
void decode_item_fields(const char* in, char* out, item_fields& fields) {
    decode_fields_with<table_blocks>(in, out, fields);
}
#endif

// One load: the table it fills, the section its item lines go to, and who
// wants to know (usually nobody). Without an observer a section's item lines
// are only listed, and taken up when the section is first used.
struct script_reader {
    MENU_TABLE& table;
    load_observer* observer;
    MENU* section = nullptr;
};

text_block* block_of(const script_reader& reader) {
    return reader.table.texts;
}

// The field from begin to end without its trailing blanks, terminated where
// it stands; an empty field is NO_TEXT.
char* trimmed_field(char* begin, char* end) {
    while (end > begin && end[-1] == ' ') --end;
    if (end == begin) return NO_TEXT;
    *end = 0;
    return begin;
}

// A variable's value is a heap block of its own: size_value_buffer may
// resize it.
char* copy_value(const char* text) {
    if (!text || !*text) return NO_TEXT;
    char* copy = tee_jono(text);
    return copy ? copy : NO_TEXT;
}

void clear_items(MENU& section) {
    for (int i = 0; i < MAX_ITEMS; ++i) section.items[i] = {NO_TEXT, NO_TEXT, NO_TEXT, 0};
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

// Fields decoded elsewhere, moved to where their line stands.
void move_fields(item_fields& fields, char* line) {
    const char* from = fields.begin[0];
    std::memmove(line, from, static_cast<std::size_t>(fields.end[2] - from));
    for (int i = 0; i < 3; ++i) {
        fields.begin[i] = line + (fields.begin[i] - from);
        fields.end[i] = line + (fields.end[i] - from);
    }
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
        item.text = variable ? copy_value(text) : text;
    }
    if (item.text != NO_TEXT && type_in_set(left_trim_types, section->type))
        poista_alkutyhjat(item.text);
    item.keys = trimmed_field(fields.begin[1], fields.end[1]);
    item.action = trimmed_field(fields.begin[2], fields.end[2]);
    item.size = 0;

    if (variable)
        size_value_buffer(item);
    else if (item.keys != NO_TEXT)
        ++section->choosable;
    ++section->count;
}

// An item line, decoded already or not, split into its fields and taken up
// as the section's next item.
void take_up_item(MENU* section, char* line, bool decoded) {
    char scratch[LINE_ROOM];
    item_fields fields;
    if (decoded)
        decode_fields_with<decoded_blocks>(line, scratch, fields);
    else
        decode_item_fields(line, scratch, fields);
    move_fields(fields, line);
    add_item(section, fields);
}

// An item line of the current section: taken up at once when the load is
// watched, else listed for the section's first use. Lines past the last
// item a section keeps are passed over.
void take_item_line(script_reader& reader, char* line, bool decoded) {
    MENU* section = reader.section;
    if (!section) return;
    if (section->count + section->lines >= MAX_ITEMS) {
        if (reader.observer) reader.observer->item_ignored(reader.table.count - 1);
        return;
    }
    if (reader.observer) {
        take_up_item(section, line, decoded);
        reader.observer->item_added(reader.table.count - 1, section->count - 1);
        return;
    }
    text_block* block = block_of(reader);
    section_records* records = block->records;
    if (records->line_count >= records->line_room) return;  // never: see its room
    const auto offset = static_cast<uint32_t>(line - reinterpret_cast<char*>(block));
    records->lines[records->line_count++] = offset | (decoded ? DECODED_LINE : 0);
    ++section->lines;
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
// header line yields no item. The name is ended where it stands, on the
// type character.
load_status start_section(script_reader& reader, char* line, char** rest) {
    MENU_TABLE& table = reader.table;
    *rest = nullptr;
    if (table.count >= MAX_MENUS) return LOAD_TOO_MANY_MENUS;

    char* comment = std::strchr(line, static_cast<char>(CODE_COMMENT));
    if (comment) *comment = 0;

    section_records* records = block_of(reader)->records;
    if (table.count >= records->section_room) return LOAD_OUT_OF_MEMORY;  // never: see its room
    MENU* section = &records->sections[table.count];
    *section = MENU{};
    section->first_line = records->line_count;
    if (reader.observer) {
        section->items = static_cast<MENU_ITEM*>(std::calloc(MAX_ITEMS, sizeof(MENU_ITEM)));
        if (!section->items) return LOAD_OUT_OF_MEMORY;
        clear_items(*section);
    } else {
        section->undecoded = block_of(reader);
    }
    table.menus[table.count++] = section;
    reader.section = section;
    if (reader.observer) reader.observer->section_started(table.count - 1);

    char* close = std::strchr(line, static_cast<char>(CODE_NAME_CLOSE));
    char* after = close ? close + 1 : line + std::strlen(line);
    if (close && *after != '=') poista_lopputyhjat(after);
    const char type_character = *after;
    *after = 0;
    poista_lopputyhjat(line);
    section->name = line;
    section->name_length = static_cast<int16_t>(std::strlen(line));
    section->lead[0] = line[0];
    section->lead[1] = line[0] ? line[1] : '\0';
    if (!close || !type_character) return LOAD_OK;
    section->type = type_of(type_character, section->name);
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
    take_item_line(reader, line, true);
    return LOAD_OK;
}

// A line as read, terminated where it ends. Its first character alone tells
// a comment, a header or an item line unless it is a backslash; an item line
// is decoded and split in one pass, anything else decoded in place first.
load_status take_line(script_reader& reader, char* line) {
    const unsigned char first = static_cast<unsigned char>(line[0]);
    if (first != '\\') {
        const unsigned char code = script_code_tables().code[first];
        if (code == CODE_COMMENT) return LOAD_OK;
        if (code != CODE_NAME_OPEN) {
            take_item_line(reader, line, false);
            return LOAD_OK;
        }
    }
    decode_script_line(line);
    return take_decoded_line(reader, line);
}

// --- The script's text ----------------------------------------------------

text_block* new_text_block(std::size_t bytes) {
    const std::size_t size = sizeof(text_block) + bytes + WIDEST_BLOCK;
    void* memory = nullptr;
    if (bytes <= SMALL_TEXT) {
        memory = std::malloc(size);
    } else {
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (memory == MAP_FAILED) memory = nullptr;
    }
    if (!memory) return nullptr;
    text_block* block = static_cast<text_block*>(memory);
    *block = {bytes, bytes <= SMALL_TEXT ? 0 : size, false, nullptr};
    return block;
}

void free_text_block(text_block* block) {
    if (block->mapped)
        munmap(block, block->mapped);
    else
        std::free(block);
}

char* bytes_of(text_block* block) {
    return reinterpret_cast<char*>(block + 1);
}

// Room for every section and item line a text of this length can hold.
section_records* new_section_records(std::size_t length) {
    const std::size_t sections = std::min<std::size_t>(MAX_MENUS, length / 2 + 1);
    const std::size_t lines = std::min<std::size_t>(MAX_MENUS * MAX_ITEMS, length + 1);
    const std::size_t size =
        sizeof(section_records) + sections * sizeof(MENU) + lines * sizeof(uint32_t);
    // Not cleared: a record is made when its section starts and a line's
    // entry when it is listed, so the pages past the last ones stay
    // untouched (a small script's room is mostly never used).
    char* memory = static_cast<char*>(std::malloc(size));
    if (!memory) return nullptr;
    section_records* records = new (memory) section_records{};
    records->sections = reinterpret_cast<MENU*>(memory + sizeof(section_records));
    records->lines = reinterpret_cast<uint32_t*>(records->sections + sections);
    records->section_room = static_cast<int16_t>(sections);
    records->line_room = static_cast<int16_t>(lines);
    return records;
}

// The items of every section of a load without an observer.
bool pool_items(section_records* records, const MENU_TABLE& table) {
    records->pooled = true;
    if (table.count == 0) return true;
    records->pool = static_cast<MENU_ITEM*>(
        std::calloc(static_cast<std::size_t>(table.count) * MAX_ITEMS, sizeof(MENU_ITEM)));
    if (!records->pool) return false;
    for (int i = 0; i < table.count; ++i) records->sections[i].items = records->pool + i * MAX_ITEMS;
    return true;
}

void free_section_records(section_records* records, const MENU_TABLE& table) {
    if (records->pooled)
        std::free(records->pool);
    else
        for (int i = 0; i < table.count; ++i) std::free(records->sections[i].items);
    std::free(records);
}

std::size_t room_of(const text_block* block) {
    return block->room;
}

// Up to room bytes of the stream, read() straight into the block when it has
// a descriptor (a stream nobody has read from, so its own buffer holds
// nothing); fread takes what is left after an error, so that the stream
// tells it (ferror).
std::size_t read_into(FILE* file, char* into, std::size_t room) {
    const int fd = fileno(file);
    std::size_t got = 0;
    while (fd >= 0 && got < room) {
        const ssize_t n = read(fd, into + got, room - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) return got;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got < room) got += std::fread(into + got, 1, room - got, file);
    return got;
}

// The whole stream, in a block of its own; its size the file's when the
// stream tells it. Null when memory runs out, or when the stream has more
// than MAX_SCRIPT_BYTES (a pipe or device that never ends), and then
// too_large is set.
text_block* read_stream(FILE* file, std::size_t& length, bool& too_large) {
    struct stat info {};
    std::size_t room = 64 * 1024;
    too_large = false;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0) {
        too_large = static_cast<std::uintmax_t>(info.st_size) > MAX_SCRIPT_BYTES;
        if (too_large) return nullptr;
        room = static_cast<std::size_t>(info.st_size) + 1;
    }
    text_block* block = new_text_block(room);
    length = 0;
    while (block) {
        length += read_into(file, bytes_of(block) + length, room_of(block) - length);
        if (length < room_of(block)) return block;  // the end of the stream, or an error
        too_large = length > MAX_SCRIPT_BYTES;
        text_block* larger =
            too_large ? nullptr
                      : new_text_block(std::min(room_of(block) * 2, MAX_SCRIPT_BYTES + 1));
        if (larger) std::memcpy(bytes_of(larger), bytes_of(block), length);
        free_text_block(block);
        block = larger;
    }
    return nullptr;
}

// A UTF-8 script: a byte-order mark at its start, or valid UTF-8 throughout
// with at least one multi-byte character. The mark is passed over.
bool is_utf8_text(char*& text, std::size_t& length) {
    const bool bom = starts_with_utf8_bom(text, length);
    if (!bom && read_as_utf8(text, length, false) != utf8_reading::utf8) return false;
    if (bom) {
        text += UTF8_BOM_LENGTH;
        length -= UTF8_BOM_LENGTH;
    }
    return true;
}

// The next line of the text from p on, as a text stream reads it: it ends
// at a line feed, a CR before the line feed is not part of it, nor is a
// Ctrl+Z that is the text's last byte. A UTF-8 line is turned into code page
// 437 where it stands (no character takes more room there); only then is
// it cut, so that the SCRIPT_LINE_SIZE - 1 characters it keeps count there,
// and a glyph that is a control code in code page 437 (a line feed's ◙)
// stays inside its line. The line is terminated where it ends; false at the
// end of the text.
struct text_line {
    char* text;
    bool cut;
    const char* original;  // a UTF-8 line as it stood, for an observer; else null
    std::size_t original_length;
};

bool next_line(char*& p, char* end, bool utf8, std::string* original, text_line& line) {
    if (p >= end) return false;
    char* feed = static_cast<char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    char* line_end = feed ? feed : end;
    if (feed && line_end > p && line_end[-1] == '\r') --line_end;
    if (!feed && line_end[-1] == 0x1A) --line_end;
    if (!feed && line_end == p) return false;  // only the final Ctrl+Z was left
    const std::size_t bytes = static_cast<std::size_t>(line_end - p);
    line.text = p;
    line.original = nullptr;
    line.original_length = 0;
    if (utf8) {
        if (original) {
            original->assign(p, bytes);
            line.original = original->data();
            line.original_length = bytes;
        }
        line_end = p + utf8_to_cp437(p, bytes, p, bytes + 1).length;
    }
    line.cut = line_end - p > SCRIPT_LINE_SIZE - 1;
    if (line.cut) line_end = p + SCRIPT_LINE_SIZE - 1;
    *line_end = 0;
    p = feed ? feed + 1 : end;
    return true;
}

load_status stop_load(load_observer* observer, load_status status) {
    if (status != LOAD_OK && observer) observer->load_stopped(status);
    return status;
}

// Empties the table and makes it ready for the sections of a load.
load_status begin_load(MENU_TABLE& table, const APP_FUNC* app_funcs) {
    if (table.menus) release_script(table);
    table.count = 0;
    table.app_funcs = app_funcs;
    table.current = nullptr;
    table.menus = static_cast<MENU**>(std::calloc(MAX_MENUS, sizeof(MENU*)));
    return table.menus ? LOAD_OK : LOAD_OUT_OF_MEMORY;
}

// Takes up the lines of the text held by the block, length bytes, which
// the table keeps from now on: the lines are decoded where they stand.
load_status take_text(text_block* block, std::size_t length, MENU_TABLE& table,
                      load_observer* observer) {
    table.texts = block;
    block->records = new_section_records(length);
    if (!block->records) return stop_load(observer, LOAD_OUT_OF_MEMORY);
    char* text = bytes_of(block);
    // The blocks decoded past a line's end read what follows the text too.
    std::memset(text + length, 0, WIDEST_BLOCK);
    block->zero_bytes = std::memchr(text, 0, length) != nullptr;
    const bool utf8 = is_utf8_text(text, length);
    std::string original;
    script_reader reader{table, observer};
    long number = 0;
    text_line line;
    load_status status = LOAD_OK;
    for (char* p = text; status == LOAD_OK && next_line(p, text + length, utf8,
                                                       observer ? &original : nullptr, line);) {
        ++number;
        if (observer)
            observer->line_read({number, line.text, line.cut, line.original, line.original_length});
        status = take_line(reader, line.text);
    }
    // What was loaded before a failure stays, with the items it needs.
    if (!observer && !pool_items(block->records, table) && status == LOAD_OK)
        status = LOAD_OUT_OF_MEMORY;
    return stop_load(observer, status);
}

}  // namespace

load_status load_script(FILE* file, MENU_TABLE& table, const APP_FUNC* app_funcs,
                        load_observer* observer) {
    const load_status begun = begin_load(table, app_funcs);
    if (begun != LOAD_OK) return begun;
    std::size_t length = 0;
    bool too_large = false;
    // The block the stream is read into is the one its lines are decoded in.
    text_block* block = read_stream(file, length, too_large);
    if (!block) return too_large ? LOAD_CANNOT_OPEN : LOAD_OUT_OF_MEMORY;
    return take_text(block, length, table, observer);
}

load_status load_script_text(const char* text, std::size_t length, MENU_TABLE& table,
                             const APP_FUNC* app_funcs, load_observer* observer) {
    const load_status begun = begin_load(table, app_funcs);
    if (begun != LOAD_OK) return begun;
    if (length > MAX_SCRIPT_BYTES) return LOAD_CANNOT_OPEN;
    text_block* block = new_text_block(length + 1);
    if (!block) return LOAD_OUT_OF_MEMORY;
    if (length) std::memcpy(bytes_of(block), text, length);
    return take_text(block, length, table, observer);
}

MENU* decoded_section(MENU* section) {
    if (!section || !section->undecoded) return section;
    text_block* block = section->undecoded;
    section->undecoded = nullptr;
    clear_items(*section);
    const uint32_t* lines = block->records->lines + section->first_line;
    for (int16_t k = 0; k < section->lines; ++k) {
        char* line = reinterpret_cast<char*>(block) + (lines[k] & ~DECODED_LINE);
        take_up_item(section, line, (lines[k] & DECODED_LINE) != 0);
    }
    section->lines = 0;
    return section;
}

void release_script(MENU_TABLE& table) {
    if (table.menus) {
        for (int i = 0; i < MAX_MENUS && table.menus[i]; ++i) {
            MENU* section = table.menus[i];
            if (type_in_set(variable_types, section->type))
                for (int k = 0; k < section->count; ++k)
                    if (section->items[k].text != NO_TEXT) std::free(section->items[k].text);
        }
        std::free(table.menus);
    }
    if (table.texts) {
        if (table.texts->records) free_section_records(table.texts->records, table);
        free_text_block(table.texts);
    }
    table = MENU_TABLE{};
}

bool loaded_text_holds_zero_bytes(const MENU_TABLE& table) {
    return table.texts && table.texts->zero_bytes;
}
