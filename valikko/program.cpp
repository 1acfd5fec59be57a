// The program's command line: one table of options drives getopt_long and
// --help; the program's identity and an application's own options join it.
#include "program.h"

#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "check/check.h"
#include "console/audit_log.h"
#include "console/key_names.h"
#include "console/trusted_file.h"
#include "headless.h"
#include "interp/engine.h"
#include "menu_tests.h"
#include "run.h"

#ifndef VALIKKO_VERSION
// Turns the argument vector into one action and its exit status. run_program settles who the
// program is, parse_command_line gathers options and operands into a command_line, and the action
// found there selects help, version, a check, tests or a run. The OPTIONS table feeds both the
// scanner and the help text, so a new row also needs its case in take_option. What a run reads
// from the engine's settings is copied there after parsing and before a mode starts. A mode
// answers -1 for a usage mistake it has already explained; run_program adds the hint and ends with
// EXIT_USAGE.
#define VALIKKO_VERSION "unknown"
#endif

namespace {

// A menu shell is started as r and the program's name (rvalikko, also
// -rvalikko, as a login shell is started).
std::string restricted_name(const char* program) {
    return std::string("r") + program;
}

// The long options' codes start at 1, so 0 stays free to mean a plain run in command_line::action.
// They also stay clear of what getopt_long returns by itself: 'c' for -c and '?' for a mistake.
// Application rows are numbered from 1000, so an application's third option has the code 1002.
enum option_code {
    OPTION_CHECK = 1,
    OPTION_TEST,
    OPTION_UPDATE,
    OPTION_PRINT,
    OPTION_EXIT_CODE,
    OPTION_KEYS,
    OPTION_SCREEN,
    OPTION_CLOCK,
    OPTION_DRY_RUN,
    OPTION_RESTRICTED,
    OPTION_IDLE_TIMEOUT,
    OPTION_LOG,
    OPTION_SYSLOG,
    OPTION_HELP,
    OPTION_VERSION,
    OPTION_COMMAND = 'c',
    OPTION_APPLICATION = 1000,  // and up: the application's options by their row
};

// has_argument and code go unchanged into getopt_long's own table. A %1$s in help is filled in by
// with_name, not by printf, so a lone percent sign is harmless here.
struct option_row {
    const char* name;
    int has_argument;
    int code;
    const char* argument;  // in --help
    const char* help;      // lines of --help, '\n' between them
};

// The order here is the order of --help. getopt_long also accepts a shortened name while it is
// unambiguous, so a new row can take a short form away: --c already fits both check and clock.
const option_row OPTIONS[] = {
    {"check", no_argument, OPTION_CHECK, nullptr,
     "check each FILE as it would be loaded, run nothing,\n"
     "print each finding as FILE:LINE: warning: WHAT"},
    {"test", no_argument, OPTION_TEST, nullptr,
     "run the tests of each test FILE: ok or FAIL for each"},
    {"update", no_argument, OPTION_UPDATE, nullptr,
     "with --test: write the golden files tests compare with"},
    {"print", required_argument, OPTION_PRINT, "NAMES",
     "when the run ends, print the value of each variable\n"
     "named (names separated by commas), one line each"},
    {"exit-code", no_argument, OPTION_EXIT_CODE, nullptr,
     "end with the number the script gives to Exit"},
    {"keys", required_argument, OPTION_KEYS, "KEYS",
     "run on a screen in memory, no terminal, typing KEYS:\n"
     "characters, <Enter> <Esc> <Tab> <Up> <F1> ... <lt>"},
    {"screen", optional_argument, OPTION_SCREEN, nullptr,
     "with --keys: write the final screen as text\n"
     "(=ansi: with its colours)"},
    {"clock", required_argument, OPTION_CLOCK, "TIME",
     "date and clock show TIME (YYYY-MM-DD HH:MM:SS)"},
    {"dry-run", no_argument, OPTION_DRY_RUN, nullptr, "run no System command: say what would run"},
    {"restricted", no_argument, OPTION_RESTRICTED, nullptr,
     "a menu shell (as r%1$s): the script is the\n"
     "administrator's alone, commands get a fixed\n"
     "environment, Ctrl+Z does nothing, -c is refused"},
    {"idle-timeout", required_argument, OPTION_IDLE_TIMEOUT, "SECONDS",
     "end the run when no key came for SECONDS (status 5)"},
    {"log", required_argument, OPTION_LOG, "FILE", "append a JSON line to FILE for each event"},
    {"syslog", no_argument, OPTION_SYSLOG, nullptr, "send those lines to syslog (authpriv)"},
    {"help", no_argument, OPTION_HELP, nullptr, "show this help and exit"},
    {"version", no_argument, OPTION_VERSION, nullptr, "show the version and exit"},
};

// Used as the printf format itself: the numbered %1$s lets one argument fill several places, and a
// literal percent sign would have to be doubled.
const char USAGE_LINES[] =
    "Usage: %1$s [OPTION]... [--] [SCRIPT]\n"
    "       %1$s --check FILE...\n"
    "       %1$s --test [--update] FILE...\n"
    "Shows the menus of a menu script and does what the user chooses.\n\n";

// Also a printf format. The statuses listed must be kept in step with the constants in program.h.
const char USAGE_END[] =
    "  --                end of options: a SCRIPT name may start with '-'\n"
    "\n"
    "SCRIPT gets \".mnu\" when its name has no extension. A name that starts with\n"
    "'/' is the file it names; a name with another directory part has its base\n"
    "name tried in the current directory first. Without SCRIPT the script is named\n"
    "after the program as it was started (%1$s.mnu), in the current directory\n"
    "or else beside the program. A script in the current directory is used only\n"
    "when it is the user's or root's and writable by neither group nor others.\n"
    "The screen goes to standard output, or to /dev/tty when that is no terminal;\n"
    "keys come from standard input.\n"
    "\n"
    "Exit status: 0 done; 1 the script cannot be opened or is refused; 2 more than\n"
    "300 sections; 3 out of memory; 4 the terminal cannot show the menu; 5 no key\n"
    "for the idle time; 64 a usage error. With --exit-code: the script's number;\n"
    "65 the run waited for no key; 66 the keys ran out before Exit.\n"
    "With --check: 0 no findings, 1 findings, 2 a file cannot be read.\n"
    "With --test: 0 every test passed, 1 one failed, 2 a file cannot be read.\n";

// Everything the command line asks for.
struct command_line {
    int action = 0;  // OPTION_CHECK, OPTION_TEST, OPTION_HELP, OPTION_VERSION or 0: run
    // Handed on to the run as it is; take_option fills in its fields directly.
    run_request run;
    bool update = false;
    bool restricted = false;
    const char* command = nullptr;  // -c COMMAND, which a menu shell refuses
    // Kept apart from keys because an empty --keys still asks for a run in memory, with nothing
    // typed.
    bool keys_given = false;
    std::string keys;
    bool screen = false;
    bool ansi = false;
    const char* clock = nullptr;
    const char* log_file = nullptr;
    bool syslog = false;
    // Pointers into argv, which must therefore outlive the run.
    std::vector<char*> operands;
};

// The program as it says itself.
struct identity {
    // These defaults hold when no APP_PROGRAM is given, and name and version also when its field
    // is null.
    const char* name = "valikko";
    const char* version = VALIKKO_VERSION;
    const APP_OPTION* options = nullptr;
};

// The application's table ends at the first row without a name; no table at all counts as 0. The
// count bounds the codes that take_option accepts.
std::size_t application_options(const identity& who) {
    std::size_t n = 0;
    for (const APP_OPTION* o = who.options; o && o->name; ++o) ++n;
    return n;
}

// A help text with the program's name for each %1$s in it.
std::string with_name(const char* text, const char* name) {
    // A null text becomes an empty one. With the name valikko, \"as r%1$s\" becomes \"as
    // rvalikko\"; the 4 below is the length of the marker.
    std::string out = text ? text : "";
    // On after the name put in, which may hold %1$s itself.
    for (std::size_t at = 0; (at = out.find("%1$s", at)) != std::string::npos;
         at += std::strlen(name))
        out.replace(at, 4, name);
    return out;
}

// Puts the help text at column 20. A left part of at most 19 characters shares its line with the
// first piece of help: \"  --check\" has 9 and is padded. \"  --idle-timeout SECONDS\" has 24, so
// it is printed alone and its help starts on the next line.
void print_help_row(const char* name, const char* argument, bool optional,
                    const std::string& help) {
    std::string left = std::string("  --") + name;
    if (argument)
        left += optional ? std::string("[=") + argument + "]" : std::string(" ") + argument;
    const std::size_t column = 20;
    std::string line = left;
    const char* p = help.c_str();
    for (bool first = true;; first = false) {
        const char* end = std::strchr(p, '\n');
        const std::string piece = end ? std::string(p, end) : std::string(p);
        // From the second turn on, line still holds the previous piece and is printed here before
        // it is reused. The last piece is printed after the loop.
        if (!first || line.size() + 1 > column) {
            if (!first || !line.empty()) std::printf("%s\n", line.c_str());
            line.clear();
        }
        line.resize(column, ' ');
        line += piece;
        if (!end) break;
        p = end + 1;
    }
    std::printf("%s\n", line.c_str());
}

void print_help(const identity& who) {
    std::printf(USAGE_LINES, who.name);
    for (const option_row& row : OPTIONS) {
        const bool optional = row.has_argument == optional_argument;
        // The word ansi is fixed here, because the row of --screen has no argument text. Another
        // row with an optional argument would be shown with ansi too.
        print_help_row(row.name, optional ? "ansi" : row.argument, optional,
                       with_name(row.help, who.name));
    }
    // An application's option either needs an argument or takes none, matching how
    // parse_command_line registers it, so none is shown as optional.
    for (const APP_OPTION* o = who.options; o && o->name; ++o)
        print_help_row(o->name, o->argument, false, with_name(o->help, who.name));
    std::printf(USAGE_END, who.name);
}

// Appends to names, so a repeated --print adds to the list. Empty pieces are kept: \"a,,b\" gives
// a, an empty name and b, and an empty list gives one empty name.
void split_names(const char* list, std::vector<std::string>& names) {
    std::string all = list;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = all.find(',', start);
        // For the last piece comma is npos, and the huge count that results makes substr take all
        // that is left.
        names.push_back(all.substr(start, comma - start));
        if (comma == std::string::npos) return;
        start = comma + 1;
    }
}

// Returns false so that a caller can report and fail in one return statement.
bool usage_error(const identity& who, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", who.name, why.c_str());
    return false;
}

// strtol reports overflow only through errno, so that is cleared first. An empty text leaves end
// at text, and \"30s\" leaves it at the s; both are refused, as is a number outside 1 to 1000000.
// On refusal seconds keeps its value.
bool read_idle_timeout(const identity& who, const char* text, long& seconds) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (errno || end == text || *end || n <= 0 || n > 1000000)
        return usage_error(
            who, std::string("--idle-timeout needs a whole number of seconds, not '") + text + "'");
    seconds = n;
    return true;
}

// Sets what one option asks for; false, with the reason said, for a usage
// error. An application option's handler may end the program: `ended` gets
// its status.
bool take_option(const identity& who, int code, const char* argument, command_line& line,
                 int& ended) {
    switch (code) {
        case OPTION_PRINT:
            split_names(argument, line.run.print_names);
            return true;
        case OPTION_EXIT_CODE:
            line.run.exit_code = true;
            return true;
        case OPTION_UPDATE:
            line.update = true;
            return true;
        case OPTION_KEYS:
            line.keys_given = true;
            // Repeated options add up: --keys ab --keys cd types abcd.
            line.keys += argument;
            return true;
        case OPTION_SCREEN:
            line.screen = true;
            if (argument && std::strcmp(argument, "ansi") != 0)
                return usage_error(
                    who, std::string("--screen takes =ansi or nothing, not '") + argument + "'");
            // The last --screen decides the form: --screen=ansi followed by --screen gives plain
            // text.
            line.ansi = argument != nullptr;
            return true;
        case OPTION_CLOCK:
            line.clock = argument;
            return true;
        case OPTION_DRY_RUN:
            line.run.dry_run = true;
            return true;
        case OPTION_RESTRICTED:
            line.restricted = true;
            return true;
        case OPTION_IDLE_TIMEOUT:
            return read_idle_timeout(who, argument, line.run.idle_seconds);
        case OPTION_LOG:
            line.log_file = argument;
            return true;
        case OPTION_SYSLOG:
            line.syslog = true;
            return true;
        case OPTION_COMMAND:
            line.command = argument;
            return true;
        case OPTION_CHECK:
        case OPTION_TEST:
        case OPTION_HELP:
        case OPTION_VERSION:
            // The first action given stays, but --help beats the others wherever it stands:
            // --check --test checks, and --check --help shows the help.
            if (!line.action || code == OPTION_HELP) line.action = code;
            return true;
        default:
            break;
    }
    // A code below OPTION_APPLICATION would wrap round to a huge index here, which is why the next
    // condition tests code as well before the index is used.
    const std::size_t index = static_cast<std::size_t>(code - OPTION_APPLICATION);
    if (code >= OPTION_APPLICATION && index < application_options(who)) {
        const APP_OPTION& o = who.options[index];
        // Handlers run while the line is still being scanned, in the order their options are given
        // and before the restricted, dry-run and idle settings are stored. Zero, or no handler,
        // lets the scan go on; another status stops it at once, so later handlers are not called.
        const int16_t status = o.handle ? o.handle(argument) : 0;
        if (status != 0) ended = status;
        return true;
    }
    return false;
}

// False, with the reason on standard error, for a usage error.
bool parse_command_line(int argc, char** argv, const identity& who, command_line& line,
                        int& ended) {
    // Without an argument vector the defaults stand, which means a run of the script named after
    // the program.
    if (argc < 1 || !argv) return true;
    std::vector<option> options;
    for (const option_row& row : OPTIONS)
        options.push_back({row.name, row.has_argument, nullptr, row.code});
    // The row number is added to the base code here and subtracted again in take_option, so both
    // must walk the application's table in the same order.
    for (std::size_t i = 0; i < application_options(who); ++i)
        options.push_back({who.options[i].name,
                           who.options[i].argument ? required_argument : no_argument, nullptr,
                           static_cast<int>(OPTION_APPLICATION + i)});
    // getopt_long finds the end of its table by this row of zeros.
    options.push_back({nullptr, 0, nullptr, 0});
    optind = 0;  // a fresh scan, also when called again
    // Silences getopt_long's own messages; those below carry the name from identity instead of
    // argv[0].
    opterr = 0;
    for (;;) {
        // GNU getopt_long moves operands behind the options as it goes, so by default an option
        // may also follow the script's name.
        const int code = getopt_long(argc, argv, "c:", options.data(), nullptr);
        if (code == -1) break;
        if (code == '?' || code == ':') {
            if (optopt == 'c') return usage_error(who, "option '-c' needs a command");
            for (const option& o : options) {
                // When a long option is refused over its argument, optopt holds that row's code:
                // --keys without one leaves OPTION_KEYS, --check=x leaves OPTION_CHECK. An unknown
                // long name leaves 0, which no named row uses, so it falls through to the messages
                // below.
                if (!o.name || optopt != o.val) continue;
                if (o.has_arg == no_argument)
                    return usage_error(who,
                                       std::string("option '--") + o.name + "' takes no argument");
                return usage_error(
                    who, std::string("option '--") + o.name + "' needs " +
                             (o.val == OPTION_PRINT ? "the names of variables" : "an argument"));
            }
            // A short option may stand among others (-xy): its letter, not the word.
            if (optopt > ' ' && optopt < 0x7F)
                return usage_error(
                    who, std::string("unknown option '-") + static_cast<char>(optopt) + "'");
            return usage_error(who, std::string("unknown option '") + argv[optind - 1] + "'");
        }
        if (!take_option(who, code, optarg, line, ended)) return false;
        // Not a usage error, hence true: the caller looks at ended before it uses anything else
        // from the line.
        if (ended) return true;
    }
    for (int i = optind; i < argc; ++i) line.operands.push_back(argv[i]);
    return true;
}

// Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name is kept.
// \"/bin/rvalikko\" and \"-rvalikko\" both give \"rvalikko\"; a null path gives an empty name,
// which equals no restricted name.
std::string base_name(const char* path) {
    std::string name = path ? path : "";
    name = name.substr(name.rfind('/') + 1);
    if (!name.empty() && name[0] == '-') name.erase(0, 1);  // a login shell's
    return name;
}

// --- The audit log and a menu shell --------------------------------------

bool open_logs(const identity& who, const command_line& line) {
    // Every log that is wanted must open. --log alone opens the file, --restricted alone opens
    // syslog, and --restricted with both --log and --syslog opens the two.
    if (line.log_file && !open_audit_file(line.log_file)) {
        std::fprintf(stderr, "%s: cannot open the log '%s': %s\n", who.name, line.log_file,
                     std::strerror(errno));
        return false;
    }
    // A menu shell is recorded: to syslog unless a log file is given.
    const bool syslog = line.syslog || (line.restricted && !line.log_file);
    if (syslog && !open_audit_syslog()) {
        std::fprintf(stderr, "%s: cannot send the log to syslog (/dev/log): %s\n", who.name,
                     std::strerror(errno));
        return false;
    }
    return true;
}

// Passes on whether the record was written and leaves the consequence to the caller:
// refuse_command ignores it, while run_program ends the run over a client's command it could not
// record.
bool refused(const char* what, const char* text) {
    return audit(audit_record("refused").text("what", what).text("text", text ? text : ""));
}

// The script a menu shell runs: one named by an absolute path, or the one
// beside the program; never the current directory's; nobody's to change but
// the administrator's.
bool choose_restricted_script(const identity& who, const command_line& line, char* argv0,
                              std::string& script) {
    if (!line.operands.empty()) {
        script = line.operands[0];
        if (script.empty() || script[0] != '/') {
            std::fprintf(stderr,
                         "%s: refusing '%s': a menu shell runs a script named by an "
                         "absolute path\n",
                         who.name, script.c_str());
            return false;
        }
    } else {
        // The name keeps its r: a program started as /usr/bin/rvalikko gets /usr/bin/rvalikko.mnu,
        // not the script of valikko.
        script = own_script_name(argv0);
    }
    // The extension is added before the check, so that the file examined is the one loaded later:
    // /srv/menu is checked as /srv/menu.mnu.
    script = script_file_name(script);
    if (const std::string why = writable_by_user(script); !why.empty()) {
        std::fprintf(stderr, "%s: refusing '%s': %s\n", who.name, script.c_str(), why.c_str());
        return false;
    }
    return true;
}

// The result is 1 whether or not the record could be written, since the command is not run in
// either case.
int refuse_command(const identity& who, const command_line& line) {
    std::fprintf(stderr, "%s: refusing to run a command (-c): this is a menu shell\n", who.name);
    refused("-c", line.command);
    return 1;
}

// --- Modes ---------------------------------------------------------------

int check_mode(const identity& who, const command_line& line, const APP_FUNC* app_funcs) {
    // Unlike a run, a check has no default script to fall back on.
    if (line.operands.empty()) {
        std::fprintf(stderr, "%s: --check needs the files to check\n", who.name);
        return -1;
    }
    return check_scripts(static_cast<int>(line.operands.size()), line.operands.data(), app_funcs,
                         stdout, stderr);
}

int test_mode(const identity& who, const command_line& line, const APP_FUNC* app_funcs) {
    if (line.operands.empty()) {
        std::fprintf(stderr, "%s: --test needs the test files\n", who.name);
        return -1;
    }
    return run_menu_tests(line.operands, app_funcs, line.update);
}

// Settles the script first and then where it runs. A menu shell's choice comes before the branch
// for a run in memory, so --keys and --screen cannot bypass it. The lookup in line.run is changed
// on the way, so line is not const.
int run_mode(const identity& who, command_line& line, char* argv0, const APP_FUNC* app_funcs) {
    if (line.operands.size() > 1) {
        std::fprintf(stderr, "%s: one script at a time: '%s' is one too many\n", who.name,
                     line.operands[1]);
        return -1;
    }
    // A menu shell's script is the administrator's, also for a run in memory.
    std::string script;
    if (line.restricted) {
        if (!choose_restricted_script(who, line, argv0, script)) {
            // Recorded as a run that ends in error, as one whose script is missing is.
            if (audit_enabled())
                audit(audit_record("end").number("status", 1).text("reason", "error"));
            return 1;
        }
        // The standard lookup would try the path's base name in the current directory first, and
        // so could open another file than the one just checked.
        line.run.lookup = script_lookup::as_named;
    }
    // --screen alone is enough for a run in memory; its list of keys is then empty.
    if (line.keys_given || line.screen) {
        const key_names_result keys = parse_key_names(line.keys);
        if (!keys.error.empty()) {
            std::fprintf(stderr, "%s: --keys: %s\n", who.name, keys.error.c_str());
            return -1;
        }
        headless_request headless;
        headless.keys = keys.keys;
        headless.screen =
            line.screen ? (line.ansi ? screen_form::ansi : screen_form::text) : screen_form::none;
        // Here the clock text travels with the request; only the terminal path below sets the
        // clock itself.
        headless.clock = line.clock;
        if (line.restricted) return run_headless(script.c_str(), app_funcs, line.run, headless);
        // Keeps the derived name alive for the whole call, as only a pointer to its characters is
        // passed.
        const std::string own = line.operands.empty() ? own_script_name(argv0) : "";
        return run_headless(line.operands.empty() ? own.c_str() : line.operands[0], app_funcs,
                            line.run, headless);
    }
    // A date must exist as well as have the right form: 2024-02-30 10:00:00 passes the range
    // tests, but mktime moves it to 1 March and the changed day gets it refused.
    if (line.clock && !set_clock_text(line.clock)) {
        std::fprintf(stderr, "%s: --clock needs YYYY-MM-DD HH:MM:SS, not '%s'\n", who.name,
                     line.clock);
        return -1;
    }
    if (!line.restricted && line.operands.empty()) {
        // This name has a directory part, so the standard lookup tries its base name in the
        // current directory first: for /usr/bin/valikko that is valikko.mnu here, then
        // /usr/bin/valikko.mnu.
        script = own_script_name(argv0);
    } else if (!line.restricted) {
        // A name that starts with '/' is the file it names.
        script = line.operands[0];
        if (script[0] == '/') line.run.lookup = script_lookup::as_named;
    }
    return run_script(script.c_str(), app_funcs, line.run);
}

}  // namespace

// Running out of memory while parsing or in a mode becomes a message and a status here; other
// exceptions go on to the caller.
int16_t run_program(int argc, char** argv, const APP_FUNC* app_funcs, const APP_PROGRAM* program) {
    identity who;
    if (program) {
        if (program->name) who.name = program->name;
        if (program->version) who.version = program->version;
        who.options = program->options;
    }
    run_settings& settings = engine().settings;
    // Set before parsing, because the application's option handlers already run during it.
    settings.program = who.name;
    settings.application = program != nullptr;
    try {
        command_line line;
        // Makes run_loaded_script refuse a file that holds NUL bytes instead of running it as a
        // menu.
        line.run.refuse_binary = true;
        int ended = 0;
        if (!parse_command_line(argc, argv, who, line, ended)) {
            std::fprintf(stderr, "Try '%s --help' for more information.\n", who.name);
            return EXIT_USAGE;
        }
        // An application's option that ends the program comes before any action, and no log has
        // been opened yet.
        if (ended) return static_cast<int16_t>(ended);
        char* argv0 = argc > 0 && argv ? argv[0] : nullptr;
        // Either the option or the name is enough, and no option turns it off again. This must
        // come before the setting is stored, as the audit record and the terminal read it from
        // there.
        line.restricted = line.restricted || base_name(argv0) == restricted_name(who.name);
        settings.restricted = line.restricted;
        settings.dry_run = line.run.dry_run;
        settings.idle_seconds = line.run.idle_seconds;
        int status = 0;
        switch (line.action) {
            case OPTION_HELP:
                print_help(who);
                return 0;
            case OPTION_VERSION:
                std::printf("%s %s\n", who.name, who.version);
                return 0;
            case OPTION_CHECK:
                status = check_mode(who, line, app_funcs);
                break;
            case OPTION_TEST:
                status = test_mode(who, line, app_funcs);
                break;
            default:
                if (line.restricted && line.command) {
                    // Opened before the refusal so that it can be recorded. A log that fails to
                    // open is reported, but the command is refused all the same.
                    open_logs(who, line);
                    return static_cast<int16_t>(refuse_command(who, line));
                }
                if (line.command) {
                    usage_error(who, "option '-c' is for a menu shell only (--restricted)");
                    status = -1;
                    break;
                }
                if (!open_logs(who, line)) return 1;
                // sshd puts the command a client asked for into this variable when a forced
                // command runs in its place. A menu shell only records it and goes on to the menu;
                // if the record cannot be written, the run does not start. Other runs ignore it.
                if (const char* original = std::getenv("SSH_ORIGINAL_COMMAND");
                    original && line.restricted && !refused("ssh_original_command", original)) {
                    std::fprintf(stderr, "%s: cannot write the log: %s\n", who.name,
                                 std::strerror(errno));
                    return 1;
                }
                status = run_mode(who, line, argv0, app_funcs);
                break;
        }
        if (status < 0) {
            std::fprintf(stderr, "Try '%s --help' for more information.\n", who.name);
            return EXIT_USAGE;
        }
        return static_cast<int16_t>(status);
    } catch (const std::bad_alloc&) {
        return report_out_of_memory();
    }
}
