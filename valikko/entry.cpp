// Program entry: choosing and opening the script, the run, load errors.
#include "entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"
#include "cp437.h"
#include "loader.h"
#include "lookup.h"
#include "menu_loop.h"
#include "mjonot.h"
#include "screen.h"
#include "shell_command.h"
#include "valikko.h"

namespace {

constexpr int FILE_NAME_SIZE = 100;
constexpr int LOAD_ERROR_SIZE = 80;

bool is_path_separator(char c) {
    return c == ':' || c == '\\' || c == '/';
}

// Returns a pointer into path itself, just past the last separator: "A:\\oma\\x.mnu" gives
// "x.mnu". A path that ends in a separator gives an empty name.
char* base_name_of(char* path) {
    char* base = path;
    for (char* p = path; *p; ++p)
        if (is_path_separator(*p)) base = p + 1;
    return base;
}

void cut_at(char* text, const char* what) {
    char* found = std::strstr(text, what);
    if (found) *found = 0;
}

// The PC's text-mode letter means nothing here; the CR/LF and Ctrl+Z of PC
// text files are dealt with where lines are read.
std::string stdio_mode(const char* mode) {
    std::string plain;
    // A null mode reads as "r", and "rt" becomes "r".
    for (const char* p = mode ? mode : "r"; *p; ++p)
        if (*p != 't') plain += *p;
    return plain;
}

// A directory opens as a stream on Linux but holds no script.
FILE* open_regular_file(const char* path, const std::string& mode) {
    FILE* file = std::fopen(path, mode.c_str());
    if (!file) return nullptr;
    struct stat info;
    // The check is made on the opened stream, not on the path, so it describes the very file that
    // will be read.
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// The executable's own full path, as the system knows it.
std::string own_program_path(const char* argv0) {
    char path[4096];
    // readlink writes no terminating zero, so the string is built from the returned length. If the
    // link cannot be read, argv0 stands in, or an empty string when that is null.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) return std::string(path, static_cast<size_t>(length));
    return argv0 ? argv0 : "";
}

// The script's own characters instead of the internal codes.
void append_decoded(char* dest, int16_t size, const char* text) {
    char plain[2] = {0, 0};
    for (const char* p = text; *p; ++p) {
        plain[0] = script_character(*p);
        // A nonzero result from liita_jono ends the copy, leaving what was appended so far.
        if (liita_jono(dest, size, plain) != 0) return;
    }
}

}  // namespace

// Tries the bare name in the current directory first, then the path as given: "/opt/demo.exe" with
// ext ".mnu" tries "demo.mnu", then "/opt/demo.mnu". The name handed back through base_name_out
// points into a static buffer, so the next call overwrites it; it is null when nothing opened.
FILE* open_menu_file(const char* name, const char* ext, const char* mode, char** base_name_out) {
    static char derived[FILE_NAME_SIZE];
    if (base_name_out) *base_name_out = nullptr;
    if (!name) return nullptr;

    kopioi_jono(derived, FILE_NAME_SIZE, name);
    cut_at(derived, ".exe");
    cut_at(derived, ".EXE");
    char* base = base_name_of(derived);
    // Only the base name decides whether there is an extension: "./x" and
    // "../x" have none.
    if (ext && !std::strchr(base, '.')) liita_jono(derived, FILE_NAME_SIZE, ext);

    std::string plain_mode = stdio_mode(mode);
    FILE* file = nullptr;
    // Without a directory part both names are the same, and one attempt is enough.
    if (base != derived) file = open_regular_file(base, plain_mode);
    if (!file) file = open_regular_file(derived, plain_mode);
    if (file && base_name_out) *base_name_out = base;
    return file;
}

int16_t call_app_function(const APP_FUNC* app_funcs, const char* action) {
    if (!app_funcs || !action) return 0;
    for (const APP_FUNC* row = app_funcs; row->name; ++row) {
        // The scan goes on after a match, so rows with the same name all run and the last one's
        // value stays in "ret". With no match "ret" keeps its old value.
        if (row->func && std::strcmp(row->name, action) == 0) set_var_int("ret", row->func());
    }
    return 0;
}

// The \x94 and \x84 bytes are code page 437 letters, so the text needs cp437_to_terminal before it
// is printed. A hex escape swallows every hex digit after it, so a letter from a to f must not
// follow one directly.
const char* load_error_name(int16_t code) {
    switch (code) {
        case 0:
            return "";
        case 1:
            return "Tiedostoa .mnu ei l\x94ydy";
        case 2:
            return "Ylitettiin menujen maksimim\x84\x84r\x84";
        case 3:
            return "Muisti loppui";
        default:
            return "Tuntematon virhe!";
    }
}

// Puts the name of the last section in the table before the message, as in "name: Muisti loppui";
// an empty table gives the message alone. The static buffer is reused by the next call.
const char* load_error_text(int16_t code) {
    static char text[LOAD_ERROR_SIZE];
    text[0] = 0;
    if (code == 0) return text;
    const MENU_TABLE& table = menu_table();
    if (table.menus && table.count > 0) {
        append_decoded(text, LOAD_ERROR_SIZE, table.menus[table.count - 1]->name);
        liita_jono(text, LOAD_ERROR_SIZE, ": ");
    }
    liita_jono(text, LOAD_ERROR_SIZE, load_error_name(code));
    return text;
}

int16_t run_menu_program(int argc, char** argv, const APP_FUNC* app_funcs) {
    if (argc > 1 && argv && argv[1]) return run_menu_file(argv[1], app_funcs);
    std::string own_path = own_program_path(argv && argc > 0 ? argv[0] : nullptr);
    return run_menu_file(own_path.c_str(), app_funcs);
}

// Each time menu_loop returns 1, the action it left in run is called and the loop is entered
// again; another value ends the run. A load error returns its code before the loop and without
// close_console.
int16_t run_menu_file(const char* file_name, const APP_FUNC* app_funcs) {
    MENU_RUN run{nullptr, 0, app_funcs};
    int16_t code = load_menu_file(file_name, &run, app_funcs);
    if (code != 0) {
        std::printf("%s\n", cp437_to_terminal(load_error_text(code)).c_str());
        std::fflush(stdout);
        return code;
    }
    try {
        while (menu_loop(&run) == 1) call_app_function(run.app_funcs, run.action);
    } catch (const input_ended&) {
        // End of input counts as a normal end with result 0, and control still reaches
        // close_console below.
        run.result = 0;
    }
    close_console();
    return run.result;
}

void reset_engine() {
    // An action kept from a MENU_RUN points into the script and must not be used after this.
    release_menu_table();
    reset_arg_slots();
    reset_menu_loop();
    reset_screen();
    reset_shell_values();
}
