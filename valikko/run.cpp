#include "run.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/cp437.h"
#include "console/files.h"
#include "console/terminal/terminal_console.h"
#include "console/terminal/tty.h"
#include "interp/engine.h"
#include "interp/menu_loop.h"
#include "interp/shell_command.h"
#include "mjonot.h"
#include "screen/screen.h"
#include "script/codes.h"
#include "valikko.h"

namespace {

constexpr int FILE_NAME_SIZE = 100;
constexpr int LOAD_ERROR_SIZE = 80;

bool is_path_separator(char c) {
    return c == ':' || c == '\\' || c == '/';
}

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

// Scripts are read from regular files only. The PC's text-mode letter means
// nothing here; the CR/LF and Ctrl+Z of PC text files are dealt with where
// lines are read.
FILE* open_with_mode(const char* path, const char* mode) {
    if (!mode || mode[0] == 'r') return open_regular_file(path);
    std::string plain;
    for (const char* p = mode; *p; ++p)
        if (*p != 't') plain += *p;
    return std::fopen(path, plain.c_str());
}

// The executable's own full path, as the system knows it.
std::string own_program_path(const char* argv0) {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) return std::string(path, static_cast<size_t>(length));
    return argv0 ? argv0 : "";
}

// The script's own characters instead of the internal codes.
void append_decoded(char* dest, int16_t size, const char* text) {
    liita_jono(dest, size, decoded_text(text).c_str());
}

}  // namespace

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

    FILE* file = nullptr;
    if (base != derived) file = open_with_mode(base, mode);
    if (!file) file = open_with_mode(derived, mode);
    if (file && base_name_out) *base_name_out = base;
    return file;
}

int16_t load_menu_file(const char* file_name, MENU_RUN* run, const APP_FUNC* app_funcs) {
    FILE* file = open_menu_file(file_name, ".mnu", "rt", nullptr);
    if (!file) return LOAD_CANNOT_OPEN;
    // The stream's default buffer makes a read call per 4 KiB, which costs
    // more than everything else a load does; the file is closed before the
    // buffer can be used again.
    static char read_buffer[64 * 1024];
    std::setvbuf(file, read_buffer, _IOFBF, sizeof read_buffer);
    if (run) run->app_funcs = app_funcs;
    const load_status status = load_script(file, menu_table(), app_funcs);
    std::fclose(file);
    return status;
}

const char* load_error_name(int16_t code) {
    switch (code) {
        case LOAD_OK:
            return "";
        case LOAD_CANNOT_OPEN:
            return "Tiedostoa .mnu ei l\x94ydy";
        case LOAD_TOO_MANY_MENUS:
            return "Ylitettiin menujen maksimim\x84\x84r\x84";
        case LOAD_OUT_OF_MEMORY:
            return "Muisti loppui";
        default:
            return "Tuntematon virhe!";
    }
}

const char* load_error_text(int16_t code) {
    static char text[LOAD_ERROR_SIZE];
    text[0] = 0;
    if (code == LOAD_OK) return text;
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

int16_t run_menu_file(const char* file_name, const APP_FUNC* app_funcs) {
    MENU_RUN run{nullptr, 0, app_funcs};
    int16_t code = load_menu_file(file_name, &run, app_funcs);
    if (code != LOAD_OK) {
        std::printf("%s\n", cp437_to_terminal(load_error_text(code)).c_str());
        std::fflush(stdout);
        return code;
    }
    // The terminal is taken over on its first use, never before a load
    // error; a console set beforehand (a test's) is used as it is.
    const bool own_terminal = !console_set();
    const int screen_fd = own_terminal ? screen_output_fd() : STDOUT_FILENO;
    if (const char* reason = own_terminal ? terminal_unsuitable(screen_fd) : nullptr) {
        std::fprintf(stderr, "valikko: %s\n", reason);
        return 4;
    }
    TerminalConsole terminal(STDIN_FILENO, screen_fd);
    if (own_terminal) set_console(&terminal);
    try {
        while (menu_loop(&run) == 1) call_app_function(run.app_funcs, run.action);
    } catch (const input_ended&) {
        run.result = 0;
    }
    if (own_terminal) {
        terminal.restore();
        set_console(nullptr);
    }
    return run.result;
}

void reset_engine() {
    reset_engine_state();
    reset_screen();
    reset_shell_values();
}
