// Flow and variable commands: arguments, variables, the section stack, the
// application, the shell, messages, formatted values and file lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands.h"
#include "entry.h"
#include "loader.h"
#include "lookup.h"
#include "menu_loop.h"
#include "mjonot.h"
#include "scoped_text.h"
#include "screen.h"
#include "shell_command.h"
#include "valikko.h"

namespace {

constexpr int READ_LINE_SIZE = 80;
constexpr int FORMAT_BUFFER_SIZE = 2000;
// Width and precision of a PF conversion. A wider field than the buffer is
// formatted and cut like any long output; the bound only keeps the work of one
// conversion small (the formatter counts every padding character, and a
// width past the int range makes it fail).
constexpr long MAX_FORMAT_FIELD = 99999;

// The operand that starts `offset` characters into the command, or the
// empty end of a shorter command.
char* operand(char* command, std::size_t offset) {
    std::size_t length = std::strlen(command);
    return command + (offset < length ? offset : length);
}

char* find_separator(char* from) {
    for (char* p = from; *p; ++p)
        if (same_code(*p, CODE_SEPARATOR)) return p;
    return nullptr;
}

bool is_blank_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// White space, a sign, decimal digits; the low 16 bits of the number.
int16_t read_number(const char* text) {
    while (is_blank_space(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    uint32_t value = 0;
    while (is_digit(*text)) value = value * 10 + static_cast<uint32_t>(*text++ - '0');
    if (negative) value = 0u - value;
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

// A real in plain decimal notation (sign, digits, point, exponent); 0.0
// when none. Hexadecimal forms, inf and nan are not numbers here.
double read_real(const char* text) {
    while (is_blank_space(*text)) ++text;
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (is_digit(*p)) ++p;
    if (*p == '.') ++p;
    while (is_digit(*p)) ++p;
    bool has_digit = false;
    for (const char* q = digits; q < p; ++q) has_digit = has_digit || is_digit(*q);
    if (!has_digit) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (is_digit(*e)) {
            while (is_digit(*e)) ++e;
            p = e;
        }
    }
    const std::string number(text, static_cast<std::size_t>(p - text));
    return std::strtod(number.c_str(), nullptr);
}

bool is_internal_code(char c) {
    return static_cast<unsigned char>(c) >= CODE_COMMENT;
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

// A format the value can be printed with safely: literal text, "%%", and
// exactly one conversion that fits the type, with flags, a width and a
// precision in digits. Anything else (a second value, '*', %n, a length
// modifier) would read or write what was never supplied.
bool format_fits(const char* format, char type) {
    const char* allowed = conversions_for(type);
    if (!allowed) return false;
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        if (!skip_field_digits(p)) return false;
        if (*p == '.') {
            ++p;
            if (!skip_field_digits(p)) return false;
        }
        if (!*p || !std::strchr(allowed, *p)) return false;
        ++conversions;
    }
    return conversions == 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The format has been checked by format_fits for exactly this value.
void format_value(char* buffer, char type, const char* name, const char* format) {
    switch (type) {
        case 'c': {
            const char* text = get_var(name);
            std::snprintf(buffer, FORMAT_BUFFER_SIZE, format, text ? text : "(null)");
            break;
        }
        case 'd':
            std::snprintf(buffer, FORMAT_BUFFER_SIZE, format, get_var_real(name));
            break;
        case 'i':
            std::snprintf(buffer, FORMAT_BUFFER_SIZE, format, static_cast<int>(get_var_int(name)));
            break;
        default:
            break;
    }
}
#pragma GCC diagnostic pop

// --- RL -------------------------------------------------------------------

// The first line of a file, without the internal codes (a file-borne code
// would become a command or a reference when the value is shown). False
// when the file holds no line.
bool read_first_line(FILE* file, char* line) {
    int16_t result = f_lue_jono(file, line, READ_LINE_SIZE);
    if (result != 0 && result != 1 && result != 2) return false;
    char* out = line;
    for (const char* in = line; *in; ++in)
        if (!is_internal_code(*in)) *out++ = *in;
    *out = 0;
    return true;
}

// Opens a regular file for reading, or nothing. A device or a pipe can have
// an endless first line or none that ever comes (a FIFO nobody writes to
// would already block the open), and the menu must never hang on one.
FILE* open_regular_file(const char* name) {
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "r");
    if (!file) ::close(fd);
    return file;
}

}  // namespace

const char* cmd_run(char* command) {
    call_app_function(menu_table().app_funcs, operand(command, 4));
    return nullptr;
}

const char* cmd_argument(char* command) {
    return get_arg(read_number(operand(command, 1)));
}

const char* cmd_increment(char* command) {
    char* separator = find_separator(operand(command, 1));
    double step = separator ? read_real(separator + 1) : 1.0;
    char* end = separator ? separator : command + std::strlen(command);
    temporary_cut cut(end);
    const char* name = operand(command, 2);
    set_var_real(name, get_var_real(name) + step);
    return nullptr;
}

const char* cmd_assign(char* command) {
    char* separator = find_separator(operand(command, 1));
    if (!separator) return nullptr;
    temporary_cut cut(separator);
    set_var(operand(command, 1), separator + 1);
    return nullptr;
}

const char* cmd_pop(char* command) {
    MENU_TABLE& table = menu_table();
    const char* argument = operand(command, 5);
    if (argument[0] == '-') {
        // Popping nothing leaves the current section as it is.
        int16_t count = read_number(argument + 1);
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
    MENU* section = find_menu(table.menus, operand(command, 6));
    if (!section) return nullptr;
    push_menu(&table, table.current);
    table.current = section;
    return nullptr;
}

const char* cmd_exit(char* command) {
    request_exit(read_number(operand(command, 4)));
    return nullptr;
}

const char* cmd_system(char* command) {
    set_var_int("ret", run_system_line(operand(command, 7)));
    return nullptr;
}

const char* cmd_message(char* command) {
    call_section(operand(command, 1), show_message);
    return nullptr;
}

const char* cmd_format(char* command) {
    char* separator = find_separator(operand(command, 5));
    if (!separator) return nullptr;
    display_scope scope;
    if (!scope.allowed()) return nullptr;
    heap_text buffer(static_cast<char*>(std::calloc(FORMAT_BUFFER_SIZE, 1)));
    if (!buffer) return nullptr;
    temporary_cut cut(separator);
    const char type = command[2];
    const char* format = separator + 1;
    if (format_fits(format, type)) format_value(buffer.get(), type, operand(command, 4), format);
    run_commands(buffer.get());
    return nullptr;
}

const char* cmd_read_line(char* command) {
    char* separator = find_separator(operand(command, 3));
    if (!separator) return nullptr;
    temporary_cut cut(separator);
    FILE* file = open_regular_file(operand(command, 3));
    if (!file) return nullptr;
    char line[READ_LINE_SIZE];
    if (read_first_line(file, line)) set_var(separator + 1, line);
    std::fclose(file);
    return nullptr;
}
