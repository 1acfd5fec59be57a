// The field editor and the I command.
//
// The editor changes a one-line text in its caller's buffer, in place, at
// the remembered cursor. The screen edge narrows the field, so a field never
// reaches column 80; a filter may rewrite the text before every drawing.
#include "interp/editor.h"

#include <cstring>
#include <string>

#include "console/keys.h"
#include "interp/commands.h"
#include "interp/engine.h"
#include "interp/variables.h"
#include "mjonot.h"
#include "screen/screen.h"
#include "script/codes.h"

const FILTER filter_table[] = {
    {"JI", jono_isoksi},     {"JP", jono_pieneksi},     {"JA", jono_alku_isoksi},
    {"PT", poista_tyhjat},   {"PA", poista_alkutyhjat}, {"PL", poista_lopputyhjat},
    {"P2", poista_2_tyhjat}, {nullptr, nullptr},
};

namespace {

constexpr int EDIT_NAME_SIZE = 80;

struct field_edit {
    char* text;
    int16_t size;
    int16_t width;
    int16_t start_x;
    int16_t start_y;
    int16_t offset;
    bool first_key;
    int16_t widest;
    std::string start_text;  // whole, however long: Esc gives all of it back
};

// What a key does to the field: go on editing, or end with a key code.
constexpr int16_t GO_ON = 0;

int16_t text_length(const char* text) {
    return static_cast<int16_t>(std::strlen(text));
}

// The buffer size, unless the field would then reach column 80.
int16_t field_width(int16_t start_x, int16_t size) {
    if (start_x + size >= screen_width()) return static_cast<int16_t>(screen_width() - 1 - start_x);
    return size;
}

// The field holds at most width - 1 characters (none when the cursor is at
// or past the last column).
int16_t field_capacity(const field_edit& field) {
    return field.width > 1 ? static_cast<int16_t>(field.width - 1) : 0;
}

void restore_start_text(field_edit& field) {
    kopioi_jono(field.text, field.size, field.start_text.c_str());
}

int16_t key_backspace(field_edit& field) {
    if (field.offset > 0) {
        field.offset--;
        poista_alusta(field.text + field.offset, 1);
    }
    return GO_ON;
}

int16_t key_enter(field_edit&) {
    return KEY_ENTER;
}

int16_t key_esc(field_edit& field) {
    restore_start_text(field);
    return KEY_ESC;
}

int16_t key_ctrl_backspace(field_edit& field) {
    field.text[0] = 0;
    field.offset = 0;
    return GO_ON;
}

int16_t key_alt_backspace(field_edit& field) {
    restore_start_text(field);
    field.offset = 0;
    return GO_ON;
}

int16_t key_home(field_edit& field) {
    field.offset = 0;
    return GO_ON;
}

// Left and Right may step outside the text; the next turn brings the offset
// back within it.
int16_t key_left(field_edit& field) {
    field.offset--;
    return GO_ON;
}

int16_t key_right(field_edit& field) {
    field.offset++;
    return GO_ON;
}

int16_t key_end(field_edit& field) {
    field.offset = text_length(field.text);
    return GO_ON;
}

int16_t key_del(field_edit& field) {
    if (field.text[field.offset] != 0) poista_alusta(field.text + field.offset, 1);
    return GO_ON;
}

struct EDIT_KEY {
    uint16_t code;
    int16_t (*act)(field_edit& field);
    bool clears_first_key;
};

const EDIT_KEY edit_keys[] = {
    {KEY_BACKSPACE, key_backspace, true},
    {KEY_ENTER, key_enter, false},
    {KEY_ESC, key_esc, false},
    {KEY_CTRL_BACKSPACE, key_ctrl_backspace, true},
    {KEY_ALT_BACKSPACE, key_alt_backspace, true},
    {KEY_HOME, key_home, true},
    {KEY_LEFT, key_left, true},
    {KEY_RIGHT, key_right, true},
    {KEY_END, key_end, true},
    {KEY_DEL, key_del, true},
    {0, nullptr, false},
};

// A typed character: 32..255 except 127 and the internal codes 0xF8..0xFF,
// which would turn a typed value into commands or references when it is
// shown later.
bool is_typed_character(uint16_t key) {
    return key >= 32 && key <= 255 && key != KEY_CTRL_BACKSPACE && key < CODE_COMMENT;
}

// The first character typed replaces the text; later ones are inserted.
void type_character(field_edit& field, uint16_t key) {
    if (field.first_key) {
        field.text[0] = 0;
        field.offset = 0;
    }
    field.first_key = false;
    lisaa_merkki(field.text, field.width, static_cast<char>(key), field.offset);
    field.offset++;
}

// Returns GO_ON, or the key that ends the editing.
int16_t act_on_key(field_edit& field, uint16_t key) {
    for (const EDIT_KEY* row = edit_keys; row->act; ++row) {
        if (row->code != key) continue;
        if (row->clears_first_key) field.first_key = false;
        return row->act(field);
    }
    if (is_typed_character(key)) type_character(field, key);
    return GO_ON;
}

void draw_field(field_edit& field) {
    int16_t length = text_length(field.text);
    if (length > field.widest) field.widest = length;
    if (field.offset < 0) field.offset = 0;
    if (field.offset > length) field.offset = length;

    move_cursor(field.start_x, field.start_y);
    put_text(field.text);
    // Blanks cover what a longer earlier text left; past the screen edge
    // put_text would clip them anyway.
    for (int16_t drawn = length; drawn < field.widest && cursor_x() < screen_width(); ++drawn)
        put_text(" ");
    move_cursor(static_cast<int16_t>(field.start_x + field.offset), field.start_y);
}

// Puts the codes of the running I command in force and the previous ones
// back afterwards, also when the editing ends by an end of input.
class filter_codes_scope {
   public:
    explicit filter_codes_scope(const char* codes) : saved_(engine().filter_codes) {
        engine().filter_codes = codes;
    }
    ~filter_codes_scope() { engine().filter_codes = saved_; }
    filter_codes_scope(const filter_codes_scope&) = delete;
    filter_codes_scope& operator=(const filter_codes_scope&) = delete;

   private:
    const char* saved_;
};

}  // namespace

char* filter_text(char* text) {
    const char* codes = engine().filter_codes;
    if (!codes) return text;
    for (const FILTER* row = filter_table; row->code; ++row) {
        if (std::strstr(codes, row->code)) row->filter(text);
    }
    return text;
}

const char* cmd_edit(char* command) {
    if (std::strlen(command) < operand_offset(cmd_edit)) return nullptr;
    char name[EDIT_NAME_SIZE];
    kopioi_jono(name, EDIT_NAME_SIZE, command_operand(command, cmd_edit));
    const char* codes = nullptr;
    char* separator = std::strchr(name, static_cast<char>(CODE_SEPARATOR));
    if (separator) {
        *separator = 0;
        codes = separator + 1;
    }
    filter_codes_scope scope(codes);
    edit_variable(name, filter_text);
    return nullptr;
}

int16_t run_field_editor(char* text, int16_t size, edit_filter filter) {
    if (!text || size < 1) return KEY_ESC;
    field_edit field{};
    field.text = text;
    field.size = size;
    field.start_x = cursor_x();
    field.start_y = cursor_y();
    field.width = field_width(field.start_x, size);
    field.offset = 0;
    field.first_key = true;
    field.widest = text_length(text);
    field.start_text = text;

    int16_t capacity = field_capacity(field);
    if (text_length(text) > capacity) text[capacity] = 0;

    for (;;) {
        if (filter) filter(field.text);
        draw_field(field);
        int16_t result = act_on_key(field, read_key());
        if (result != GO_ON) return result;
    }
}

char* edit_variable(const char* name, edit_filter filter) {
    MENU_ITEM* item = find_variable(name);
    if (!item) return nullptr;
    run_field_editor(item->text, item->size, filter);
    return item->text;
}
