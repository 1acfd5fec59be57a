#include "run.h"

#include <fcntl.h>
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

#include "console/audit_log.h"
#include "console/cp437.h"
#include "console/files.h"
#include "console/terminal/terminal_console.h"
#include "console/terminal/tty.h"
#include "interp/engine.h"
#include "interp/lookup.h"
#include "interp/menu_loop.h"
#include "interp/variables.h"
#include "mjonot.h"
#include "program.h"
#include "screen/screen.h"
#include "script/codes.h"
#include "valikko.h"

namespace {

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
    std::fprintf(stderr, "%s: warning: not using '%s' in the current directory: %s", program_name(),
                 path, why);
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

// Says which file a name with a directory part stands for when the current
// directory's file of the same name is taken instead of the named one.
void tell_current_directory_file(const char* base, const char* derived) {
    struct stat named {
    }, used{};
    if (stat(derived, &named) == 0 && stat(base, &used) == 0 && named.st_dev == used.st_dev &&
        named.st_ino == used.st_ino)
        return;
    std::fprintf(stderr, "%s: using '%s' in the current directory for '%s'\n", program_name(), base,
                 derived);
}

// As open_script; opened_path, when given, is set to the path that opened.
FILE* open_script(const char* name, const char* ext, const char* mode, char** base_name_out,
                  std::vector<open_attempt>* attempts, const char** opened_path = nullptr,
                  script_lookup lookup = script_lookup::standard) {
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
    const bool in_current_directory = lookup == script_lookup::standard && base != derived && *base;
    if (in_current_directory) {
        file = open_with_mode(base, mode, attempts);
        if (file && planted_by_someone_else(file, base)) {
            was_refused = fstat(fileno(file), &refused) == 0;
            std::fclose(file);
            file = nullptr;
        }
        if (file) tell_current_directory_file(base, derived);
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
                         std::vector<open_attempt>* attempts,
                         script_lookup lookup = script_lookup::standard,
                         std::string* opened = nullptr) {
    const char* path = nullptr;
    FILE* file = open_script(file_name, ".mnu", "rt", nullptr, attempts, &path, lookup);
    if (file && opened) *opened = path;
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

// --- The run ------------------------------------------------------------

void report_open_failures(const std::vector<open_attempt>& attempts) {
    for (const open_attempt& attempt : attempts)
        std::fprintf(stderr, "%s: cannot open '%s': %s\n", program_name(), attempt.path.c_str(),
                     attempt.why.c_str());
}

// Said when the run ended before any key was waited for: the usual
// mistakes of a new script, which at run time simply end it.
void explain_an_empty_run() {
    MENU* start = find_menu(menu_table().menus, START_NAME);
    if (!start)
        std::fprintf(stderr, "%s: the script has no start section [] (a section named [])\n",
                     program_name());
    else if (start->choosable == 0)
        std::fprintf(stderr, "%s: the start section %s has no item with keys to choose\n",
                     program_name(), cp437_to_terminal(decoded_text(start->name).c_str()).c_str());
}

// Each value on a line of its own, in the locale's characters, as a System
// command would get it: control characters as the bytes they are, only a
// line feed a blank.
void print_variables(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::string cp437_name = locale_text_to_cp437(name);
        const char* value = name.empty() ? nullptr : get_variable(cp437_name.c_str());
        if (!value) {
            std::fprintf(stderr, "%s: --print: there is no variable '%s'\n", program_name(),
                         name.c_str());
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

// Why a run that came to its end ended, for the audit log.
const char* end_reason(int status, bool keys_ended) {
    if (exit_requested()) return "exit";
    if (keys_ended) return "keys_ended";
    return status == 0 ? "exit" : "error";
}

void audit_end(int status, const char* reason) {
    if (audit_enabled()) audit(audit_record("end").number("status", status).text("reason", reason));
}

// The start of a run, for the audit log: the script opened and where from.
bool audit_start(const std::string& script) {
    if (!audit_enabled()) return true;
    audit_record record("start");
    record.text("script", script).boolean("restricted", engine().settings.restricted);
    const char* tty = ttyname(STDIN_FILENO);  // null on no terminal
    if (tty) {
        record.text("tty", tty);
    } else {
        record.null("tty");
    }
    if (const char* client = std::getenv("SSH_CLIENT")) record.text("ssh_client", client);
    return audit(record);
}

// The screen's file: with --print standard output holds the values alone,
// so the screen goes to the terminal or nowhere.
int screen_fd_for(const run_request& request) {
    const int fd = screen_output_fd();
    if (request.print_names.empty() || fd != STDOUT_FILENO || isatty(fd)) return fd;
    static const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return nowhere >= 0 ? nowhere : fd;
}

// The run of the script just loaded into the engine's table, or the load
// error said when code is not LOAD_OK.
int run_loaded_script(MENU_RUN& run, int16_t code, const std::vector<open_attempt>& attempts,
                      const run_request& request, const char* name = nullptr) {
    if (code == LOAD_OK && request.refuse_binary && loaded_text_holds_zero_bytes(menu_table())) {
        std::fprintf(stderr, "%s: '%s' is not a menu script (it holds NUL bytes)\n", program_name(),
                     name ? name : "");
        release_menu_table();
        audit_end(1, "error");
        return LOAD_CANNOT_OPEN;
    }
    if (code != LOAD_OK) {
        // With --print standard output holds the values alone.
        FILE* out = request.print_names.empty() ? stdout : stderr;
        std::fprintf(out, "%s\n", cp437_to_terminal(load_error_text(code)).c_str());
        std::fflush(out);
        report_open_failures(attempts);
        audit_end(code, "error");
        return code;
    }
    // The terminal is taken over on its first use, never before a load
    // error; a console set beforehand (a test's, a screen in memory) is
    // used as it is.
    Console* const given = request.console;
    if (given) set_console(given);
    const bool own_terminal = !console_set();
    const int screen_fd = own_terminal ? screen_fd_for(request) : STDOUT_FILENO;
    if (const char* why = own_terminal ? terminal_unsuitable(screen_fd) : nullptr) {
        std::fprintf(stderr, "%s: %s\n", program_name(), why);
        audit_end(EXIT_TERMINAL, "error");
        return EXIT_TERMINAL;
    }
    // Only a terminal of our own is looked up in terminfo.
    std::optional<TerminalConsole> terminal;
    if (own_terminal) {
        terminal.emplace(STDIN_FILENO, screen_fd);
        terminal->set_restricted(engine().settings.restricted);
        terminal->set_idle_timeout(engine().settings.idle_seconds);
        set_console(&*terminal);
    }
    // The terminal given back and the run's console let go, also before an
    // application's own exception goes on to it.
    const auto end_of_run_console = [&] {
        if (terminal) terminal->restore();
        if (terminal || given) set_console(nullptr);
    };
    bool out_of_memory = false;
    bool keys_ended = false;
    bool idle = false;
    int unrecorded = 0;  // errno of a menu shell's record that could not be written
    const long keys_before = keys_read();
    try {
        while (menu_loop(&run) == 1) call_app_function(run.app_funcs, run.action);
    } catch (const input_ended&) {
        run.result = 0;
        keys_ended = true;
    } catch (const input_idle&) {
        idle = true;
    } catch (const audit_unwritable& failed) {
        unrecorded = failed.error ? failed.error : EIO;
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    } catch (...) {
        end_of_run_console();
        throw;
    }
    end_of_run_console();
    if (out_of_memory) {
        audit_end(LOAD_OUT_OF_MEMORY, "error");
        return report_out_of_memory();
    }
    if (unrecorded) {
        std::fprintf(stderr, "%s: cannot write the log: %s: the run ends\n", program_name(),
                     std::strerror(unrecorded));
        audit_end(1, "error");
        return 1;
    }
    if (idle) {
        std::fprintf(stderr, "%s: no key for %ld seconds: the run ends\n", program_name(),
                     engine().settings.idle_seconds);
        audit_end(EXIT_IDLE, "idle");
        return EXIT_IDLE;
    }
    const bool waited = keys_read() > keys_before || exit_requested();
    if (!waited) explain_an_empty_run();
    print_variables(request.print_names);
    int status = run.result;
    if (request.exit_code) {
        if (exit_requested()) {
            status = static_cast<uint8_t>(exit_code());
        } else if (!waited) {
            status = EXIT_NO_KEY_WAITED;
        } else if (keys_ended) {
            status = EXIT_KEYS_ENDED;
        }
    }
    audit_end(status, end_reason(status, keys_ended));
    return status;
}

}  // namespace

int run_script(const char* file_name, const APP_FUNC* app_funcs, const run_request& request) {
    MENU_RUN run{nullptr, 0, app_funcs};
    std::vector<open_attempt> attempts;
    std::string opened;
    const int16_t code =
        load_script_file(file_name, &run, app_funcs, &attempts, request.lookup, &opened);
    // A menu shell does not run unrecorded.
    if (code == LOAD_OK && !audit_start(opened) && engine().settings.restricted) {
        std::fprintf(stderr, "%s: cannot write the log: %s\n", program_name(),
                     std::strerror(errno));
        release_menu_table();
        return 1;
    }
    return run_loaded_script(run, code, attempts, request, opened.c_str());
}

std::string script_file_name(const std::string& name) {
    const std::size_t base = name.find_last_of("/\\:");
    const std::string base_name = base == std::string::npos ? name : name.substr(base + 1);
    return base_name.find('.') == std::string::npos ? name + ".mnu" : name;
}

bool set_clock_text(const char* text) {
    std::tm time{};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char end = 0;
    if (!text || std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute,
                             &second, &end) != 6)
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60)
        return false;
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    time.tm_isdst = -1;
    std::tm normalised = time;
    if (std::mktime(&normalised) == -1 || normalised.tm_mday != day) return false;
    engine().settings.fixed_time = normalised;
    engine().settings.time_fixed = true;
    return true;
}

int16_t report_out_of_memory() {
    std::printf("%s\n", cp437_to_terminal(load_error_name(LOAD_OUT_OF_MEMORY)).c_str());
    std::fflush(stdout);
    return LOAD_OUT_OF_MEMORY;
}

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
    // A login shell is started as -NAME.
    if (!started.empty() && started[0] == '-') started.erase(0, 1);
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

int16_t run_script_file(const char* file_name, const APP_FUNC* app_funcs) {
    try {
        return static_cast<int16_t>(run_script(file_name, app_funcs, run_request{}));
    } catch (const std::bad_alloc&) {
        return report_out_of_memory();
    }
}

int16_t run_menu_text(const char* text, std::size_t length, const APP_FUNC* app_funcs) {
    try {
        MENU_RUN run{nullptr, 0, app_funcs};
        const int16_t code = load_menu_text(text, length, &run, app_funcs);
        return static_cast<int16_t>(run_loaded_script(run, code, {}, run_request{}, ""));
    } catch (const std::bad_alloc&) {
        return report_out_of_memory();
    }
}

void reset_engine() {
    reset_engine_state();
}
