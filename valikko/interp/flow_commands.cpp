// Flow and variable commands: arguments, variables, the section stack, the
// application, the shell, messages, formatted values and file lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/cp437.h"
#include "console/files.h"
#include "interp/app.h"
#include "interp/budget.h"
#include "interp/commands.h"
#include "interp/engine.h"
#include "interp/lookup.h"
#include "interp/menu_loop.h"
#include "interp/scoped_text.h"
#include "interp/system_command.h"
#include "interp/variables.h"
#include "mjonot.h"
#include "script/codes.h"
#include "script/number.h"
#include "script/utf8.h"

namespace {

constexpr int READ_LINE_SIZE = 80;
constexpr int FORMAT_BUFFER_SIZE = 2000;
// Width and precision of a PF conversion. A wider field than the buffer is
// formatted and cut like any long output; the bound only keeps the work of one
// conversion small (the formatter counts every padding character, and a
// width past the int range makes it fail).
constexpr long MAX_FORMAT_FIELD = 99999;

char* find_separator(char* from) {
    for (char* p = from; *p; ++p)
        if (same_code(*p, CODE_SEPARATOR)) return p;
    return nullptr;
}

// --- PF formats -----------------------------------------------------------

// The conversions each type letter's value fits.
const char* conversions_for(char type) {
    switch (type) {
        case 'c':
            return "s";
        case 'd':
            return "fFeEgGaA";
        case 'i':
            return "diouxXc";
        default:
            return nullptr;
    }
}

// Digits of a width or a precision; false when the field is too wide.
bool skip_field_digits(const char*& p) {
    long value = 0;
    while (is_digit(*p)) {
        value = value * 10 + (*p++ - '0');
        if (value > MAX_FORMAT_FIELD) return false;
    }
    return true;
}

// Where a format's one conversion starts (its '%') and ends (after its
// letter).
struct conversion_span {
    const char* begin = nullptr;
    const char* end = nullptr;
};

// A format the value can be printed with safely: literal text, "%%", and
// exactly one conversion that fits the type, with flags, a width and a
// precision in digits. Anything else (a second value, '*', %n, a length
// modifier) would read or write what was never supplied.
bool fitting_conversion(const char* format, char type, conversion_span* span) {
    const char* allowed = conversions_for(type);
    if (!allowed) return false;
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        const char* percent = p++;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        if (!skip_field_digits(p)) return false;
        if (*p == '.') {
            ++p;
            if (!skip_field_digits(p)) return false;
        }
        if (!*p || !std::strchr(allowed, *p)) return false;
        if (span) *span = {percent, p + 1};
        ++conversions;
    }
    return conversions == 1;
}

// Whether text[begin, end) lies inside a System command of the text: a
// formatted text or character there would be shell code, so such a format
// writes nothing (numbers are safe).
bool inside_system_command(const std::string& text, std::size_t begin, std::size_t end) {
    const char code = static_cast<char>(CODE_COMMAND);
    const std::size_t opening = text.rfind(code, begin == 0 ? 0 : begin - 1);
    if (opening == std::string::npos || begin == 0) return false;
    std::size_t codes_before = 0;
    for (std::size_t i = 0; i < begin; ++i) codes_before += text[i] == code;
    if (codes_before % 2 == 0) return false;
    const std::size_t closing = text.find(code, end);
    const std::string command = text.substr(
        opening + 1, closing == std::string::npos ? std::string::npos : closing - opening - 1);
    return is_system_command(command.c_str());
}

// The literal text of a format from begin to end: "%%" is one '%'.
void append_literal(std::string& out, const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p) {
        out += *p;
        if (*p == '%' && p + 1 < end && p[1] == '%') ++p;
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// One conversion, checked by fitting_conversion for exactly this value.
void format_value(char* buffer, char type, const char* name, const char* format) {
    switch (type) {
        case 'c': {
            const char* text = get_variable(name);
            std::snprintf(buffer, FORMAT_BUFFER_SIZE, format, text ? text : "(null)");
            break;
        }
        case 'd':
            std::snprintf(buffer, FORMAT_BUFFER_SIZE, format, get_variable_real(name));
            break;
        case 'i':
            std::snprintf(buffer, FORMAT_BUFFER_SIZE, format,
                          static_cast<int>(get_variable_int(name)));
            break;
        default:
            break;
    }
}
#pragma GCC diagnostic pop

// --- RL -------------------------------------------------------------------

// The bytes of a first line that can hold the 79 characters RL keeps: a
// byte-order mark and four bytes for each character of a UTF-8 line.
constexpr int RAW_LINE_SIZE = UTF8_BOM_LENGTH + (READ_LINE_SIZE - 1) * UTF8_MAX_CHAR + 1;

// The start of a file's first line as it stands there: at most
// RAW_LINE_SIZE - 1 bytes of it, read as a PC text stream; `cut` when the
// line is longer. False when there is no line, or none that ends within
// FIRST_LINE_LIMIT bytes.
bool read_first_raw_line(FILE* file, char* raw, bool* cut) {
    char (&head)[FIRST_LINE_LIMIT + 1] = engine().first_line_head;
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    if (got == 0) return false;
    if (got > FIRST_LINE_LIMIT && !std::memchr(head, '\n', got)) return false;
    // The line lies within what was read, which is read as the line
    // reader reads any text stream.
    FILE* start = fmemopen(head, got, "r");
    if (!start) return false;
    const int16_t result = f_lue_jono(start, raw, RAW_LINE_SIZE);
    std::fclose(start);
    *cut = result == 1;
    return result >= 0;
}

// The first line in code page 437, at most READ_LINE_SIZE - 1 characters,
// without the internal codes (a file-borne code would become a command or
// a reference when the value is shown). A line with a byte-order mark, or
// one that is valid UTF-8 with a multi-byte character, is UTF-8 and is
// turned into code page 437; any other is code page 437 already. False
// when the file holds no line.
bool read_first_line(FILE* file, char* line) {
    char raw[RAW_LINE_SIZE];
    bool cut = false;
    if (!read_first_raw_line(file, raw, &cut)) return false;
    const char* text = raw;
    std::size_t length = std::strlen(raw);
    const bool bom = starts_with_utf8_bom(raw, length);
    if (bom) {
        text += UTF8_BOM_LENGTH;
        length -= UTF8_BOM_LENGTH;
    }
    if (bom || read_as_utf8(text, length, cut) == utf8_reading::utf8)
        utf8_to_cp437(text, length, line, READ_LINE_SIZE);
    else
        kopioi_jono(line, READ_LINE_SIZE, text);
    char* out = line;
    for (const char* in = line; *in; ++in)
        if (!is_internal_code(*in)) *out++ = *in;
    *out = 0;
    return true;
}

}  // namespace

bool format_fits(const char* format, char type) {
    return fitting_conversion(format, type, nullptr);
}

const char* cmd_run(char* command) {
    call_app_function(menu_table().app_funcs, command_operand(command, cmd_run));
    return nullptr;
}

const char* cmd_argument(char* command) {
    return get_argument(leading_int16(command_operand(command, cmd_argument)));
}

const char* cmd_increment(char* command) {
    char* name = command_operand(command, cmd_increment);
    char* separator = find_separator(name);
    double step = separator ? leading_real(separator + 1) : 1.0;
    char* end = separator ? separator : command + std::strlen(command);
    temporary_cut cut(end);
    set_variable_real(name, get_variable_real(name) + step);
    return nullptr;
}

const char* cmd_assign(char* command) {
    char* name = command_operand(command, cmd_assign);
    char* separator = find_separator(name);
    if (!separator) return nullptr;
    temporary_cut cut(separator);
    set_variable(name, separator + 1);
    return nullptr;
}

const char* cmd_pop(char* command) {
    MENU_TABLE& table = menu_table();
    const char* argument = command_operand(command, cmd_pop);
    if (argument[0] == '-') {
        // Popping nothing leaves the current section as it is.
        int16_t count = leading_int16(argument + 1);
        if (count <= 0) return nullptr;
        MENU* last = nullptr;
        for (int16_t i = 0; i < count; ++i) {
            last = pop_menu(&table);
            if (!last) break;
        }
        table.current = last;
        return nullptr;
    }
    for (;;) {
        MENU* popped = pop_menu(&table);
        if (!popped || std::strcmp(popped->name, argument) == 0) {
            table.current = popped;
            return nullptr;
        }
    }
}

const char* cmd_push(char* command) {
    MENU_TABLE& table = menu_table();
    if (!table.menus) return nullptr;
    MENU* section = find_menu(table.menus, command_operand(command, cmd_push));
    if (!section) return nullptr;
    push_menu(&table, table.current);
    table.current = section;
    return nullptr;
}

const char* cmd_exit(char* command) {
    request_menu_exit(leading_int16(command_operand(command, cmd_exit)));
    return nullptr;
}

// The interpreter runs a script's System commands before it looks at the
// table; a System text that reaches the table is expanded already.
const char* cmd_system(char* command) {
    run_system_command(command, system_values::none);
    return nullptr;
}

const char* cmd_message(char* command) {
    call_section(command_operand(command, cmd_message), show_message);
    return nullptr;
}

const char* cmd_format(char* command) {
    // The variable's name has at least one character.
    char* name = command_operand(command, cmd_format);
    char* separator = *name ? find_separator(name + 1) : nullptr;
    if (!separator) return nullptr;
    display_scope scope;
    if (!scope.allowed()) return nullptr;
    heap_text buffer(static_cast<char*>(std::calloc(FORMAT_BUFFER_SIZE, 1)));
    if (!buffer) return nullptr;
    temporary_cut cut(separator);
    const char type = command[FORMAT_TYPE_AT];
    const char* format = separator + 1;
    conversion_span conversion;
    if (fitting_conversion(format, type, &conversion)) {
        // The format's own text keeps its commands; what the conversion
        // makes (a %c of 254, a %s of a value) is shown as text, never run.
        const std::string spec(conversion.begin, conversion.end);
        format_value(buffer.get(), type, name, spec.c_str());
        std::string text;
        append_literal(text, format, conversion.begin);
        const std::size_t value_at = text.size();
        text += decoded_text(buffer.get());
        const std::size_t value_end = text.size();
        append_literal(text, conversion.end, format + std::strlen(format));
        if (conversion.end[-1] == 'c' || conversion.end[-1] == 's') {
            if (inside_system_command(text, value_at, value_end)) text.clear();
        }
        kopioi_jono(buffer.get(), FORMAT_BUFFER_SIZE, text.c_str());
    }
    run_commands(buffer.get());
    return nullptr;
}

const char* cmd_read_line(char* command) {
    char* file_name = command_operand(command, cmd_read_line);
    char* separator = find_separator(file_name);
    if (!separator) return nullptr;
    temporary_cut cut(separator);
    // File names are in the user's charset.
    FILE* file = open_regular_file(cp437_to_locale_text(decoded_text(file_name)).c_str());
    if (!file) return nullptr;
    char line[READ_LINE_SIZE];
    if (read_first_line(file, line)) set_variable(separator + 1, line);
    std::fclose(file);
    return nullptr;
}
