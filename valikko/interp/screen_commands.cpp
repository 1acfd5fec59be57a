// Screen commands and the date: cursor, colour, tabs, rows of characters,
// the clock and the date.
#include <cstdio>
#include <cstring>

#include "interp/commands.h"
#include "interp/engine.h"
#include "screen/screen.h"
#include "script/codes.h"
#include "script/number.h"

namespace {

constexpr int DATE_TEXT_SIZE = 50;
constexpr std::size_t DATE_TEXT_LIMIT = 44;  // a field starts only below this length
constexpr int TAB_TEXT_SIZE = 80;
constexpr int MAX_TAB_BLANKS = 78;
constexpr int REPEAT_BUFFER_SIZE = 200;
constexpr int MAX_REPEAT = 198;
const char DEFAULT_DATE_PATTERN[] = "pp.kk.vvvv";

char date_text[DATE_TEXT_SIZE];
char tab_text[TAB_TEXT_SIZE];

std::tm system_clock_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::tm clock_now() {
    if (engine().settings.time_fixed) return engine().settings.fixed_time;
    const clock_func installed = engine().clock;
    return installed ? installed() : system_clock_now();
}

// A number as "%i" reads it: white space, a sign, then decimal, octal after
// a leading 0 or hexadecimal after 0x; a longer number keeps its low bits.
// False when there is no number.
bool scan_integer(const char* text, long& out) {
    int32_t value = 0;
    if (!read_c_integer(text, value)) return false;
    out = value;
    return true;
}

int16_t limit(long value, int16_t high) {
    return static_cast<int16_t>(value > high ? high : value);
}

// One run of k, p or v at `run`: appends the field to `text` at `length`
// and returns the pattern position behind the run.
const char* date_field(const char* run, char* text, std::size_t& length, const std::tm& now) {
    const char letter = *run;
    int n = 1;
    while (run[n] == letter) ++n;
    const int width = (n == 1 || n == 2 || n == 4) ? n : 2;
    long value;
    if (letter == 'k') {
        value = now.tm_mon + 1;
    } else if (letter == 'p') {
        value = now.tm_mday;
    } else {
        value = n == 4 ? now.tm_year : ((now.tm_year % 100) + 100) % 100;
    }
    if (n == 4) value += value >= 50 ? 1900 : 2000;
    int written = std::snprintf(text + length, DATE_TEXT_SIZE - length, "%0*ld", width, value);
    if (written > 0) length += static_cast<std::size_t>(written);
    if (length >= DATE_TEXT_SIZE) length = DATE_TEXT_SIZE - 1;
    return run + n;
}

}  // namespace

void set_clock(clock_func now) {
    engine().clock = now;
}

char* format_date(const char* pattern) {
    if (!pattern || !*pattern) pattern = DEFAULT_DATE_PATTERN;
    const std::tm now = clock_now();
    std::memset(date_text, 0, sizeof date_text);
    std::size_t length = 0;
    const char* p = pattern;
    while (*p && length < DATE_TEXT_LIMIT) {
        if (*p == 'k' || *p == 'p' || *p == 'v') {
            p = date_field(p, date_text, length, now);
        } else {
            date_text[length++] = *p++;
        }
    }
    return date_text;
}

// Read as the scan format "Goto %d,%d" reads: the comma must follow the
// column directly; what was read before the first character that does not
// fit counts.
const char* cmd_goto(char* command) {
    int32_t column = 0;
    int32_t row = -1;
    const char* p = command_operand(command, cmd_goto);
    if (read_decimal(p, column) && *p == ',') read_decimal(++p, row);
    if (column < 0) column = cursor_x();
    if (row < 0) row = cursor_y();
    move_cursor(limit(column, screen_width() - 1), limit(row, screen_height() - 1));
    return NO_TEXT;
}

const char* cmd_color(char* command) {
    if (std::strlen(command) < operand_offset(cmd_color)) return nullptr;
    long attribute;
    if (scan_integer(command_operand(command, cmd_color), attribute))
        set_color(static_cast<int16_t>(attribute & 0xFF));
    return NO_TEXT;
}

const char* cmd_tab(char* command) {
    if (std::strlen(command) < operand_offset(cmd_tab)) return nullptr;
    long target = 0;
    int blanks = 0;
    if (scan_integer(command_operand(command, cmd_tab), target)) {
        for (long column = cursor_x(); column < target && blanks < MAX_TAB_BLANKS; ++column)
            tab_text[blanks++] = ' ';
    }
    tab_text[blanks] = 0;
    return tab_text;
}

const char* cmd_repeat(char* command) {
    if (std::strlen(command) < operand_offset(cmd_repeat)) return nullptr;
    const char* operands = command_operand(command, cmd_repeat);
    long count = 0;
    scan_integer(operands, count);
    char fill = ' ';
    for (const char* p = operands; *p; ++p) {
        if (static_cast<unsigned char>(*p) == CODE_SEPARATOR) {
            fill = p[1];
            break;
        }
    }
    const int16_t column = cursor_x();
    const int16_t row = cursor_y();
    char row_of_characters[REPEAT_BUFFER_SIZE];
    int placed = 0;
    while (placed < count && placed < MAX_REPEAT && column + placed < screen_width())
        row_of_characters[placed++] = fill;
    row_of_characters[placed] = 0;
    put_decoded(row_of_characters);
    move_cursor(column, row);
    return NO_TEXT;
}

const char* cmd_clock(char*) {
    static char clock_text[16];
    const std::tm now = clock_now();
    std::snprintf(clock_text, sizeof clock_text, "%02d:%02d", now.tm_hour % 100, now.tm_min % 100);
    return clock_text;
}

const char* cmd_date(char* command) {
    const char* pattern = command_operand(command, cmd_date);
    return format_date(*pattern ? pattern : nullptr);
}
