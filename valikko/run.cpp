#include "run.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "check/check.h"
#include "console/cp437.h"
#include "console/files.h"
#include "console/terminal/terminal_console.h"
#include "console/terminal/tty.h"
#include "interp/engine.h"
#include "interp/lookup.h"
#include "interp/menu_loop.h"
#include "interp/variables.h"
#include "mjonot.h"
#include "screen/screen.h"
#include "script/codes.h"
#include "valikko.h"

#ifndef VALIKKO_VERSION
#define VALIKKO_VERSION "unknown"
#endif

namespace {

// Exit statuses besides 0 and the load codes 1-3.
constexpr int EXIT_TERMINAL = 4;
constexpr int EXIT_USAGE = 64;

// What a run does besides running the menus, from the command line.
struct run_options {
    std::vector<std::string> print_names;  // --print
    bool exit_code = false;                // --exit-code
};

// A file the lookup tried and did not use, and why.
struct open_attempt {
    std::string path;
    std::string why;
};

bool is_path_separator(char c) {
    return c == ':' || c == '\\' || c == '/';
}

char* base_name_of(char* path) {
    char* base = path;
    for (char* p = path; *p; ++p)
        if (is_path_separator(*p)) base = p + 1;
    return base;
}

void note_failure(std::vector<open_attempt>* attempts, const char* path, const char* why) {
    if (attempts) attempts->push_back({path, why});
}

// A script file in the current directory, tried before the path the user
// gave, is taken only when nobody else could have planted it there: a file
// of the user's or root's that neither group nor others can write.
bool planted_by_someone_else(FILE* file, const char* path) {
    struct stat info {};
    if (fstat(fileno(file), &info) != 0) return true;
    const char* why = nullptr;
    if (info.st_uid != getuid() && info.st_uid != 0)
        why = "it belongs to another user";
    else if (info.st_mode & (S_IWGRP | S_IWOTH))
        why = "others can write to it";
    if (!why) return false;
    std::fprintf(stderr, "valikko: warning: not using '%s' in the current directory: %s", path,
                 why);
    if (info.st_uid == getuid()) std::fprintf(stderr, " (chmod go-w '%s' to use it)", path);
    std::fputc('\n', stderr);
    return true;
}

// Scripts are read from regular files only. The PC's text-mode letter means
// nothing here; the CR/LF and Ctrl+Z of PC text files are dealt with where
// lines are read.
FILE* open_with_mode(const char* path, const char* mode, std::vector<open_attempt>* attempts) {
    FILE* file = nullptr;
    if (!mode || mode[0] == 'r') {
        file = open_regular_file(path);
    } else {
        std::string plain;
        for (const char* p = mode; *p; ++p)
            if (*p != 't') plain += *p;
        file = std::fopen(path, plain.c_str());
    }
    if (!file) {
        const int why = errno;
        note_failure(attempts, path, why == EINVAL ? "not a regular file" : std::strerror(why));
    }
    return file;
}

// As open_script; opened_path, when given, is set to the path that opened.
FILE* open_script(const char* name, const char* ext, const char* mode, char** base_name_out,
                  std::vector<open_attempt>* attempts, const char** opened_path = nullptr) {
    char* const derived = engine().derived_name;
    if (base_name_out) *base_name_out = nullptr;
    if (!name) return nullptr;
    // A name the buffer cannot hold whole is refused, never cut into another.
    if (std::strlen(name) + (ext ? std::strlen(ext) : 0) >= PATH_MAX) {
        note_failure(attempts, name, "the name is longer than the system allows");
        return nullptr;
    }
    kopioi_jono(derived, FILE_NAME_SIZE, name);
    char* base = base_name_of(derived);
    // Only the base name decides whether there is an extension: "./x" and
    // "../x" have none.
    if (ext && !std::strchr(base, '.')) liita_jono(derived, FILE_NAME_SIZE, ext);

    FILE* file = nullptr;
    struct stat refused {};
    bool was_refused = false;
    const char* path = base;
    if (base != derived && *base) {
        file = open_with_mode(base, mode, attempts);
        if (file && planted_by_someone_else(file, base)) {
            was_refused = fstat(fileno(file), &refused) == 0;
            std::fclose(file);
            file = nullptr;
        }
    }
    if (!file) {
        path = derived;
        file = open_with_mode(derived, mode, attempts);
    }
    // The path may name the refused file itself ("./m", a "." directory):
    // it is not used that way either.
    struct stat opened {};
    if (file && was_refused && fstat(fileno(file), &opened) == 0 &&
        opened.st_dev == refused.st_dev && opened.st_ino == refused.st_ino) {
        std::fclose(file);
        file = nullptr;
        note_failure(attempts, derived, "it is the file not used in the current directory");
    }
    if (file && base_name_out) *base_name_out = base;
    if (file && opened_path) *opened_path = path;
    return file;
}

// The script's own characters instead of the internal codes.
void append_decoded(char* dest, int16_t size, const char* text) {
    liita_jono(dest, size, decoded_text(text).c_str());
}

int16_t load_script_file(const char* file_name, MENU_RUN* run, const APP_FUNC* app_funcs,
                         std::vector<open_attempt>* attempts) {
    const char* path = nullptr;
    FILE* file = open_script(file_name, ".mnu", "rt", nullptr, attempts, &path);
    if (!file) return LOAD_CANNOT_OPEN;
    if (run) run->app_funcs = app_funcs;
    const load_status status = load_script(file, menu_table(), app_funcs);
    std::fclose(file);
    if (status == LOAD_CANNOT_OPEN)
        note_failure(attempts, path, "the file is larger than a script can be (64 MiB)");
    return status;
}

// --- The program's own name ---------------------------------------------

std::string resolved_program_path() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The PATH entry a command name without a '/' was found in (an empty entry
// is the current directory).
std::string path_entry_holding(const std::string& command) {
    const char* path = std::getenv("PATH");
    for (const char* entry = path; entry && *entry;) {
        const char* end = std::strchr(entry, ':');
        const std::size_t length = end ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
        const std::string directory = length ? std::string(entry, length) : std::string(".");
        if (access((directory + '/' + command).c_str(), X_OK) == 0) return directory;
        if (!end) break;
        entry = end + 1;
    }
    return std::string();
}

void cut_at(std::string& text, const char* what) {
    const std::size_t found = text.find(what);
    if (found != std::string::npos) text.erase(found);
}

// --- Options ------------------------------------------------------------

const char USAGE[] =
    "Usage: valikko [--print NAME[,NAME...]] [--exit-code] [--] [SCRIPT]\n"
    "       valikko --check FILE...\n"
    "Shows the menus of a menu script and does what the user chooses.\n"
    "\n"
    "  --check          check each FILE as it would be loaded, run nothing, and print\n"
    "                   one line per finding: FILE:LINE: warning: WHAT\n"
    "  --print NAMES    when the run ends, print the value of each named variable\n"
    "                   (names separated by commas), one line each\n"
    "  --exit-code      end with the number the script gives to Exit (its low 8 bits)\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "  --               end of options: a SCRIPT name may start with '-'\n"
    "\n"
    "SCRIPT gets \".mnu\" when its name has no extension. When it has a directory part,\n"
    "its base name is tried in the current directory first. Without SCRIPT the script is\n"
    "named after the program as it was started (valikko.mnu), in the current directory\n"
    "or else beside the program. A script in the current directory is used only when it\n"
    "is the user's or root's and writable by neither group nor others.\n"
    "The screen goes to standard output, or to /dev/tty when that is no terminal; keys\n"
    "come from standard input.\n"
    "\n"
    "Exit status: 0 done; 1 the script cannot be opened; 2 more than 300 sections;\n"
    "3 out of memory; 4 the terminal cannot show the menu; 64 a usage error.\n"
    "With --check: 0 no findings, 1 findings, 2 a file cannot be read.\n"
    "With --exit-code: the script's number after a successful load.\n";

enum option_code { OPTION_CHECK = 1, OPTION_PRINT, OPTION_EXIT_CODE, OPTION_HELP, OPTION_VERSION };

const option LONG_OPTIONS[] = {
    {"check", no_argument, nullptr, OPTION_CHECK},
    {"print", required_argument, nullptr, OPTION_PRINT},
    {"exit-code", no_argument, nullptr, OPTION_EXIT_CODE},
    {"help", no_argument, nullptr, OPTION_HELP},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

struct command_line {
    int action = 0;  // OPTION_CHECK, OPTION_HELP, OPTION_VERSION or 0: run
    run_options run;
    std::vector<char*> operands;
};

void split_names(const char* list, std::vector<std::string>& names) {
    std::string all = list;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = all.find(',', start);
        names.push_back(all.substr(start, comma - start));
        if (comma == std::string::npos) return;
        start = comma + 1;
    }
}

// False, with the reason on standard error, for a usage error.
bool parse_command_line(int argc, char** argv, command_line& line) {
    if (argc < 1 || !argv) return true;
    optind = 0;  // a fresh scan, also when called again
    opterr = 0;
    for (;;) {
        const int code = getopt_long(argc, argv, "", LONG_OPTIONS, nullptr);
        if (code == -1) break;
        switch (code) {
            case OPTION_PRINT:
                split_names(optarg, line.run.print_names);
                break;
            case OPTION_EXIT_CODE:
                line.run.exit_code = true;
                break;
            case OPTION_CHECK:
            case OPTION_HELP:
            case OPTION_VERSION:
                if (!line.action || code == OPTION_HELP) line.action = code;
                break;
            default: {
                const char* word = argv[optind - 1];
                if (optopt == OPTION_PRINT)
                    std::fprintf(stderr,
                                 "valikko: option '--print' needs the names of variables\n");
                else
                    std::fprintf(stderr, "valikko: unknown option '%s'\n", word);
                return false;
            }
        }
    }
    for (int i = optind; i < argc; ++i) line.operands.push_back(argv[i]);
    return true;
}

// --- The run ------------------------------------------------------------

// Said as a load that ran out of memory is; the status is the same.
int report_out_of_memory() {
    std::printf("%s\n", cp437_to_terminal(load_error_name(LOAD_OUT_OF_MEMORY)).c_str());
    std::fflush(stdout);
    return LOAD_OUT_OF_MEMORY;
}

void report_open_failures(const std::vector<open_attempt>& attempts) {
    for (const open_attempt& attempt : attempts)
        std::fprintf(stderr, "valikko: cannot open '%s': %s\n", attempt.path.c_str(),
                     attempt.why.c_str());
}

// Said when the run ended before any key was waited for: the usual
// mistakes of a new script, which at run time simply end it.
void explain_an_empty_run(long keys_before) {
    if (keys_read() > keys_before || exit_requested()) return;
    MENU* start = find_menu(menu_table().menus, START_NAME);
    if (!start)
        std::fprintf(stderr, "valikko: the script has no start section [] (a section named [])\n");
    else if (start->choosable == 0)
        std::fprintf(stderr, "valikko: the start section %s has no item with keys to choose\n",
                     cp437_to_terminal(decoded_text(start->name).c_str()).c_str());
}

// Each value on a line of its own, in the locale's characters, as a System
// command would get it: control characters as the bytes they are, only a
// line feed a blank.
void print_variables(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::string cp437_name = locale_text_to_cp437(name);
        const char* value = name.empty() ? nullptr : get_variable(cp437_name.c_str());
        if (!value) {
            std::fprintf(stderr, "valikko: --print: there is no variable '%s'\n", name.c_str());
            std::putchar('\n');
            continue;
        }
        std::string text = decoded_text(value);
        for (char& c : text)
            if (c == '\n') c = ' ';  // one line per value
        std::printf("%s\n", cp437_to_locale_text(text).c_str());
    }
    std::fflush(stdout);
}

// The run of the script just loaded into the engine's table, or the load
// error said when code is not LOAD_OK.
int run_loaded_script(MENU_RUN& run, int16_t code, const std::vector<open_attempt>& attempts,
                      const run_options& options) {
    if (code != LOAD_OK) {
        std::printf("%s\n", cp437_to_terminal(load_error_text(code)).c_str());
        std::fflush(stdout);
        report_open_failures(attempts);
        return code;
    }
    // The terminal is taken over on its first use, never before a load
    // error; a console set beforehand (a test's) is used as it is.
    const bool own_terminal = !console_set();
    const int screen_fd = own_terminal ? screen_output_fd() : STDOUT_FILENO;
    if (const char* why = own_terminal ? terminal_unsuitable(screen_fd) : nullptr) {
        std::fprintf(stderr, "valikko: %s\n", why);
        return EXIT_TERMINAL;
    }
    // Only a terminal of our own is looked up in terminfo.
    std::optional<TerminalConsole> terminal;
    if (own_terminal) set_console(&terminal.emplace(STDIN_FILENO, screen_fd));
    bool out_of_memory = false;
    const long keys_before = keys_read();
    try {
        while (menu_loop(&run) == 1) call_app_function(run.app_funcs, run.action);
    } catch (const input_ended&) {
        run.result = 0;
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    }
    if (terminal) {
        terminal->restore();
        set_console(nullptr);
    }
    if (out_of_memory) return report_out_of_memory();
    explain_an_empty_run(keys_before);
    print_variables(options.print_names);
    if (options.exit_code && exit_requested()) return static_cast<uint8_t>(exit_code());
    return run.result;
}

int run_script(const char* file_name, const APP_FUNC* app_funcs, const run_options& options) {
    MENU_RUN run{nullptr, 0, app_funcs};
    std::vector<open_attempt> attempts;
    const int16_t code = load_script_file(file_name, &run, app_funcs, &attempts);
    return run_loaded_script(run, code, attempts, options);
}

}  // namespace

FILE* open_menu_file(const char* name, const char* ext, const char* mode, char** base_name_out) {
    return open_script(name, ext, mode, base_name_out, nullptr);
}

int16_t load_menu_file(const char* file_name, MENU_RUN* run, const APP_FUNC* app_funcs) {
    return load_script_file(file_name, run, app_funcs, nullptr);
}

int16_t load_menu_text(const char* text, std::size_t length, MENU_RUN* run,
                       const APP_FUNC* app_funcs) {
    if (run) run->app_funcs = app_funcs;
    return load_script_text(text, length, menu_table(), app_funcs);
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
    char* const text = engine().load_error_text;
    text[0] = 0;
    if (code == LOAD_OK) return text;
    const MENU_TABLE& table = menu_table();
    // A section whose name could not be copied for lack of memory has none.
    if (table.menus && table.count > 0 && *table.menus[table.count - 1]->name) {
        append_decoded(text, LOAD_ERROR_SIZE, table.menus[table.count - 1]->name);
        liita_jono(text, LOAD_ERROR_SIZE, ": ");
    }
    liita_jono(text, LOAD_ERROR_SIZE, load_error_name(code));
    return text;
}

std::string own_script_name(const char* argv0) {
    std::string started = argv0 ? argv0 : "";
    std::string directory;
    if (started.find('/') != std::string::npos)
        directory = directory_of(started);
    else if (!started.empty())
        directory = path_entry_holding(started);
    if (directory.empty()) directory = directory_of(resolved_program_path());
    std::string base = started.substr(started.rfind('/') + 1);
    if (base.empty()) {
        const std::string resolved = resolved_program_path();
        base = resolved.substr(resolved.rfind('/') + 1);
    }
    // A PC program's name ends in .exe; its script does not.
    cut_at(base, ".exe");
    cut_at(base, ".EXE");
    return directory + "/" + base;
}

int16_t run_program(int argc, char** argv, const APP_FUNC* app_funcs) {
    try {
        command_line line;
        if (!parse_command_line(argc, argv, line)) {
            std::fprintf(stderr, "Try 'valikko --help' for more information.\n");
            return EXIT_USAGE;
        }
        switch (line.action) {
            case OPTION_HELP:
                std::fputs(USAGE, stdout);
                return 0;
            case OPTION_VERSION:
                std::printf("valikko %s\n", VALIKKO_VERSION);
                return 0;
            case OPTION_CHECK:
                if (line.operands.empty()) {
                    std::fprintf(stderr, "valikko: --check needs the files to check\n");
                    std::fprintf(stderr, "Try 'valikko --help' for more information.\n");
                    return EXIT_USAGE;
                }
                return static_cast<int16_t>(check_scripts(static_cast<int>(line.operands.size()),
                                                          line.operands.data(), app_funcs, stdout,
                                                          stderr));
            default:
                break;
        }
        if (!line.operands.empty()) return run_script(line.operands[0], app_funcs, line.run);
        const std::string own = own_script_name(argc > 0 && argv ? argv[0] : nullptr);
        return run_script(own.c_str(), app_funcs, line.run);
    } catch (const std::bad_alloc&) {
        return report_out_of_memory();
    }
}

int16_t run_script_file(const char* file_name, const APP_FUNC* app_funcs) {
    try {
        return static_cast<int16_t>(run_script(file_name, app_funcs, run_options{}));
    } catch (const std::bad_alloc&) {
        return report_out_of_memory();
    }
}

int16_t run_menu_text(const char* text, std::size_t length, const APP_FUNC* app_funcs) {
    try {
        MENU_RUN run{nullptr, 0, app_funcs};
        const int16_t code = load_menu_text(text, length, &run, app_funcs);
        return static_cast<int16_t>(run_loaded_script(run, code, {}, run_options{}));
    } catch (const std::bad_alloc&) {
        return report_out_of_memory();
    }
}

void reset_engine() {
    reset_engine_state();
}
