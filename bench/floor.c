/* The floor for the start-up benchmark: draws the screen of bench/menu10.mnu
 * in one write() and exits on the first key. Nothing can draw that screen
 * with less work: raw mode, one buffer built from a table, one write. */
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

struct run {
    int row, column; /* 0-based */
    unsigned char attribute;
    const char* text; /* UTF-8 */
};

/* The same cells as the menu script shows: the title, and each item's hotkey
 * in yellow before its name in light grey. */
static const struct run screen[] = {
    {2, 30, 0x1F, "  P\xc3\xa4\xc3\xa4valikko  "},
    {5, 28, 0x0E, "1"},
    {5, 29, 0x07, "  Tiedostot"},
    {6, 28, 0x0E, "2"},
    {6, 29, 0x07, "  Muokkaa"},
    {7, 28, 0x0E, "3"},
    {7, 29, 0x07, "  Haku"},
    {8, 28, 0x0E, "4"},
    {8, 29, 0x07, "  Raportit"},
    {9, 28, 0x0E, "5"},
    {9, 29, 0x07, "  Tulostus"},
    {10, 28, 0x0E, "6"},
    {10, 29, 0x07, "  Asetukset"},
    {11, 28, 0x0E, "7"},
    {11, 29, 0x07, "  K\xc3\xa4ytt\xc3\xa4j\xc3\xa4t"},
    {12, 28, 0x0E, "8"},
    {12, 29, 0x07, "  Varmuuskopio"},
    {13, 28, 0x0E, "9"},
    {13, 29, 0x07, "  Ohje"},
    {14, 28, 0x0E, "0"},
    {14, 29, 0x07, "  Lopetus"},
};

static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

static int fg_code(unsigned char a) {
    return (a & 8 ? 90 : 30) + ansi[a & 7];
}
static int bg_code(unsigned char a) {
    return 40 + ansi[(a >> 4) & 7];
}

/* Appends one parameter of an SGR sequence. */
static int add_param(char* out, int n, int value) {
    return n + sprintf(out + n, "%s%d", out[n - 1] == '[' ? "" : ";", value);
}

/* The shorter of the change alone and a reset with the whole attribute;
 * `have` is -1 when the terminal's attribute is not known. */
static int put_sgr(char* out, int have, unsigned char want) {
    char full[32], delta[32];
    int n = sprintf(full, "\x1b[0;%d;%d%sm", fg_code(want), bg_code(want), want & 0x80 ? ";5" : "");
    int blink_off = have >= 0 && (have & 0x80) && !(want & 0x80);
    int d = -1;
    if (have >= 0 && !blink_off) {
        d = sprintf(delta, "\x1b[");
        if ((have & 0x0F) != (want & 0x0F)) d = add_param(delta, d, fg_code(want));
        if ((have & 0x70) != (want & 0x70)) d = add_param(delta, d, bg_code(want));
        if (!(have & 0x80) && (want & 0x80)) d = add_param(delta, d, 5);
        d += sprintf(delta + d, "m");
    }
    if (d >= 0 && d <= n) {
        memcpy(out, delta, (size_t)d);
        return d;
    }
    memcpy(out, full, (size_t)n);
    return n;
}

static int utf8_width(const char* s) {
    int cells = 0;
    for (; *s; ++s)
        if (((unsigned char)*s & 0xC0) != 0x80) ++cells;
    return cells;
}

int main(void) {
    struct termios saved, raw;
    int tty = tcgetattr(0, &saved) == 0;
    if (tty) {
        raw = saved;
        cfmakeraw(&raw);
        tcsetattr(0, TCSANOW, &raw);
    }

    char frame[4096];
    int n = sprintf(frame, "\x1b[?1049h\x1b[?7l\x1b[?25h");
    n += put_sgr(frame + n, -1, 0x07);
    n += sprintf(frame + n, "\x1b[2J");
    int attribute = 0x07, row = -1, column = -1;
    for (size_t i = 0; i < sizeof screen / sizeof screen[0]; ++i) {
        const struct run* r = &screen[i];
        if (r->row != row || r->column != column)
            n += sprintf(frame + n, "\x1b[%d;%dH", r->row + 1, r->column + 1);
        if (r->attribute != attribute) n += put_sgr(frame + n, attribute, r->attribute);
        attribute = r->attribute;
        n += sprintf(frame + n, "%s", r->text);
        row = r->row;
        column = r->column + utf8_width(r->text);
    }
    if (write(1, frame, (size_t)n) != n) return 1;

    char key;
    while (read(0, &key, 1) < 0) {
    }

    static const char restore[] = "\x1b[0m\x1b[?7h\x1b[?1049l";
    if (write(1, restore, sizeof restore - 1) < 0) return 1;
    if (tty) tcsetattr(0, TCSANOW, &saved);
    return 0;
}
