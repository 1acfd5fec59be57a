// The words of one simple command, in a line that holds a reference.
#include "shell/command_rules.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

command_refusal refusal(refusal_cause cause, const shell_word& w, std::string what) {
    return command_refusal{cause, w.at, w.first_reference, std::move(what)};
}
command_refusal construct(const shell_word& w, std::string what) {
    return refusal(refusal_cause::construct, w, std::move(what));
}

bool is_option(const shell_word& w) {
    return w.literal() && w.text.size() > 1 && (w.text[0] == '-' || w.text[0] == '+') &&
           w.text != "--";
}
bool is(const shell_word& w, const char* text) {
    return w.literal() && w.text == text;
}
std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
bool has_lower_case(const std::string& name) {
    for (unsigned char c : name)
        if ((c >= 'a' && c <= 'z') || c >= 0x80) return true;
    return false;
}
bool is_identifier(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (unsigned char c : name)
        if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9')))
            return false;
    return true;
}
// The first word from `from` on that holds a reference.
const shell_word* first_reference(const shell_words& words, std::size_t from,
                                  std::size_t to = std::string::npos) {
    for (std::size_t i = from; i < words.size() && i < to; ++i)
        if (words[i].reference) return &words[i];
    return nullptr;
}
// The first word from `from` on that may carry a value.
const shell_word* first_tainted(const shell_words& words, std::size_t from,
                                std::size_t to = std::string::npos) {
    for (std::size_t i = from; i < words.size() && i < to; ++i)
        if (words[i].tainted) return &words[i];
    return nullptr;
}

// The length of NAME in a word that a builtin or a program takes for
// NAME=VALUE once the shell has removed the quotes: the shell's own
// assignment, or a literal word with an '=' in it ("A=1", A\=1); npos
// when it is none.
std::size_t assigned_name(const shell_word& w) {
    if (w.assignment > 0) return w.assignment;
    return w.literal() ? w.text.find('=') : std::string::npos;
}

// A variable named in capitals takes literal text with no $ or ` in it
// (PS4, PROMPT_COMMAND and BASH_ENV are expanded again when read), or the
// values of other such variables.
command_refusal check_value_for(const std::string& name, const shell_word& w, std::size_t value_at,
                                const char* how) {
    if (has_lower_case(name)) return {};
    const std::string value = w.text.substr(std::min(value_at, w.text.size()));
    const bool code_signs = value.find_first_of("$`") != std::string::npos;
    if (!w.tainted && !code_signs) return {};
    const std::string what =
        std::string(how) + name + ", a name in capitals that the shell or a program may read";
    if (w.reference) return refusal(refusal_cause::place, w, "in " + what);
    if (code_signs) return construct(w, "$ or ` in " + what);
    return construct(w, "an expansion that may carry a value in " + what);
}

// --- Builtins -------------------------------------------------------------

enum class builtin_kind {
    code,          // runs text as code, or changes how later text is read
    trap,          // runs literal code later: read as the line is
    names,         // takes variable names and makes values code
    names_values,  // takes NAME or NAME=VALUE
    literal,       // takes names or options: literal words only
    read,
    set,
    printf,
    test,
    runs_command,  // command, builtin, exec: the next word names a command
    jobs,          // jobs -x runs a command
};

struct builtin_row {
    const char* name;
    builtin_kind kind;
};

const builtin_row BUILTINS[] = {
    {"eval", builtin_kind::code},
    {"alias", builtin_kind::code},
    {"unalias", builtin_kind::code},
    {".", builtin_kind::code},
    {"source", builtin_kind::code},
    {"fc", builtin_kind::code},
    {"bind", builtin_kind::code},
    {"history", builtin_kind::code},
    {"compgen", builtin_kind::code},
    {"complete", builtin_kind::code},
    {"compopt", builtin_kind::code},
    {"enable", builtin_kind::code},
    {"hash", builtin_kind::code},
    {"shopt", builtin_kind::code},
    {"trap", builtin_kind::trap},
    {"let", builtin_kind::names},
    {"declare", builtin_kind::names},
    {"typeset", builtin_kind::names},
    {"local", builtin_kind::names},
    {"mapfile", builtin_kind::names},
    {"readarray", builtin_kind::names},
    {"getopts", builtin_kind::names},
    {"export", builtin_kind::names_values},
    {"readonly", builtin_kind::names_values},
    {"unset", builtin_kind::literal},
    {"wait", builtin_kind::literal},
    {"read", builtin_kind::read},
    {"set", builtin_kind::set},
    {"printf", builtin_kind::printf},
    {"test", builtin_kind::test},
    {"[", builtin_kind::test},
    {"command", builtin_kind::runs_command},
    {"builtin", builtin_kind::runs_command},
    {"exec", builtin_kind::runs_command},
    {"jobs", builtin_kind::jobs},
};

const builtin_row* builtin_named(const std::string& name) {
    for (const builtin_row& row : BUILTINS)
        if (name == row.name) return &row;
    return nullptr;
}

// The word that command, builtin or exec at words[at] runs (words.size()
// when none); none when it only describes one (command -v).
std::optional<std::size_t> command_after_builtin(const shell_words& words, std::size_t at) {
    const std::string& name = words[at].text;
    std::size_t i = at + 1;
    for (; i < words.size() && is_option(words[i]); ++i) {
        const std::string& t = words[i].text;
        if (name == "command" && t.find_first_of("vV") != std::string::npos) return std::nullopt;
        if (name == "exec" && t.back() == 'a') ++i;  // exec -a NAME
    }
    if (i < words.size() && is(words[i], "--")) ++i;
    return i;
}

command_refusal check_code_builtin(const shell_words& words, std::size_t at) {
    const std::string& name = words[at].text;
    if (const shell_word* w = first_reference(words, at + 1))
        return refusal(refusal_cause::second_shell, *w, "in code that " + name + " runs");
    return construct(words[at], name + ", which runs text as code or changes how text is read");
}

command_refusal check_name_builtin(const shell_words& words, std::size_t at) {
    const std::string& name = words[at].text;
    if (const shell_word* w = first_reference(words, at + 1))
        return refusal(refusal_cause::name_position, *w,
                       "where " + name + " takes a variable name");
    return construct(words[at], name + ", which takes variable names and turns values into code");
}

// bash evaluates the subscript of a name a[...] as arithmetic, and with it
// the variables the subscript names.
command_refusal check_plain_name(const shell_word& w, const std::string& builtin) {
    if (w.text.find('[') == std::string::npos) return {};
    return construct(w, builtin + " of a name with a subscript, which bash evaluates");
}

// A word where `builtin` takes a name (a `noun` of its): written out, with
// no subscript.
command_refusal check_name_word(const shell_word& w, const std::string& builtin, const char* noun) {
    if (w.reference)
        return refusal(refusal_cause::name_position, w,
                       "where " + builtin + " takes a variable name");
    if (w.tainted) return construct(w, builtin + " of a " + noun + " that may carry a value");
    return check_plain_name(w, builtin);
}

// unset, wait: names, numbers and options, written out.
command_refusal check_literal_builtin(const shell_words& words, std::size_t at) {
    for (std::size_t i = at + 1; i < words.size(); ++i)
        if (command_refusal r = check_name_word(words[i], words[at].text, "word")) return r;
    return {};
}

// export, readonly: NAME, NAME=VALUE or options; the builtin reads
// NAME=VALUE once the quotes are gone ("PS4=...").
command_refusal check_names_values(const shell_words& words, std::size_t at) {
    const std::string& name = words[at].text;
    for (std::size_t i = at + 1; i < words.size(); ++i) {
        const shell_word& w = words[i];
        const std::size_t assigned = assigned_name(w);
        if (assigned != std::string::npos) {
            const std::string variable = w.text.substr(0, assigned);
            const command_refusal r =
                is_identifier(variable)
                    ? check_value_for(variable, w, assigned + 1, "the value of ")
                    : check_plain_name(w, name);
            if (r) return r;
        } else if (command_refusal r = check_name_word(w, name, "name")) {
            return r;
        }
    }
    return {};
}

// read: options and the names of the variables, written out (the prompt of
// -p may hold anything); what it reads goes only into names that nothing
// in the line reads as code.
command_refusal check_read(const shell_words& words, std::size_t at) {
    static const char OPTIONS_WITH_ARGUMENT[] = "adinNptu";
    for (std::size_t i = at + 1; i < words.size(); ++i) {
        const shell_word& w = words[i];
        if (is_option(w)) {
            // Grouped letters: the first that takes an argument takes the rest
            // of the word or the next one.
            for (std::size_t k = 1; k < w.text.size(); ++k) {
                if (!std::strchr(OPTIONS_WITH_ARGUMENT, w.text[k])) continue;
                if (k + 1 == w.text.size() && ++i < words.size() && w.text[k] != 'p' &&
                    words[i].tainted)
                    return refusal(words[i].reference ? refusal_cause::name_position
                                                      : refusal_cause::construct,
                                   words[i], "as an option of read");
                break;
            }
            continue;
        }
        if (w.reference)
            return refusal(refusal_cause::name_position, w, "where read takes a variable name");
        if (!w.literal()) return construct(w, "read with a word that comes from an expansion");
        if (command_refusal r = check_plain_name(w, "read")) return r;
        if (!has_lower_case(w.text))
            return construct(w, "read into " + w.text +
                                    ", a name in capitals that the shell or a program may read");
    }
    return {};
}

// set: options that change no reading of text, written out; after -- the
// positional parameters, any words.
command_refusal check_set(const shell_words& words, std::size_t at) {
    static const char SAFE_LETTERS[] = "euxfCv";
    static const char* const SAFE_NAMES[] = {"errexit",   "nounset",  "xtrace", "noglob",
                                             "noclobber", "pipefail", "verbose"};
    for (std::size_t i = at + 1; i < words.size(); ++i) {
        const shell_word& w = words[i];
        if (is(w, "--")) return {};
        if (w.reference)
            return refusal(refusal_cause::name_position, w, "where set takes its options");
        if (!w.literal()) return construct(w, "set with an option that comes from an expansion");
        const std::string& t = w.text;
        if (t.size() < 2 || (t[0] != '-' && t[0] != '+'))
            return construct(w, "set of positional parameters without -- before them");
        for (std::size_t k = 1; k < t.size(); ++k) {
            if (t[k] == 'o') {
                bool safe = false;
                if (k + 1 == t.size() && i + 1 < words.size())
                    for (const char* name : SAFE_NAMES) safe = safe || is(words[i + 1], name);
                if (!safe)
                    return construct(w, "set -o with an option other than " +
                                            std::string("errexit, nounset, xtrace, noglob, "
                                                        "noclobber, pipefail, verbose"));
                ++i;
                break;
            }
            if (!std::strchr(SAFE_LETTERS, t[k]))
                return construct(w, "set " + t + ", which changes how the shell reads text");
        }
    }
    return {};
}

// printf: its first word may be an option (bash's -v NAME).
command_refusal check_printf(const shell_words& words, std::size_t at) {
    if (at + 1 >= words.size()) return {};
    const shell_word& first = words[at + 1];
    if (first.reference)
        return refusal(
            refusal_cause::name_position, first,
            "as printf's first word, where -v NAME would make a variable name of the next");
    if (!first.literal()) return construct(first, "printf's first word from an expansion");
    if (first.text.rfind("-v", 0) == 0) {
        const shell_word* name =
            first.text == "-v" && at + 2 < words.size() ? &words[at + 2] : nullptr;
        if (name && name->reference)
            return refusal(refusal_cause::name_position, *name,
                           "where printf -v takes a variable name");
        return construct(first, "bash's printf -v");
    }
    return {};
}

// trap: its code runs when the signal comes, read as the line is.
command_refusal check_trap(const shell_words& words, std::size_t at, const code_reader& read_code) {
    if (const shell_word* w = first_reference(words, at + 1))
        return refusal(refusal_cause::second_shell, *w, "in code that trap runs");
    std::size_t i = at + 1;
    if (i < words.size() && is(words[i], "--")) ++i;
    if (i >= words.size()) return {};
    const shell_word& code = words[i];
    if (is_option(code) || is(code, "-")) return {};
    if (!code.literal()) return construct(code, "trap of code that comes from an expansion");
    const shell_analysis inside = read_code(code.text);
    if (inside.accepted()) return {};
    return construct(code, "in the code of trap: " + inside.what);
}

// --- test and [ ----------------------------------------------------------

const char* const BINARY_TESTS[] = {"=",   "!=",  "==",  "-eq", "-ne", "-lt", "-le", "-gt",
                                    "-ge", "-nt", "-ot", "-ef", "<",   ">",   "-a",  "-o"};

bool is_binary_test(const shell_word& w) {
    if (!w.literal()) return false;
    for (const char* op : BINARY_TESTS)
        if (w.text == op) return true;
    return false;
}
bool is_unary_test(const shell_word& w) {
    return w.literal() && w.text.size() == 2 && w.text[0] == '-' && w.text != "-v" &&
           w.text != "-R";
}

// test takes its operators from its words, and bash's -v and -R take a
// variable name: a word that may carry a value stands only where the
// test's form makes it an operand.
command_refusal check_test(const shell_words& words, std::size_t at) {
    std::vector<const shell_word*> args;
    for (std::size_t i = at + 1; i < words.size(); ++i) args.push_back(&words[i]);
    if (words[at].text == "[") {
        if (args.empty() || !is(*args.back(), "]")) return construct(words[at], "[ without its ]");
        args.pop_back();
    }
    const shell_word* value = nullptr;  // the first word that is not literal
    for (std::size_t i = 0; i < args.size(); ++i) {
        const shell_word& w = *args[i];
        if ((is(w, "-v") || is(w, "-R")) && i + 1 < args.size()) {
            const shell_word& name = *args[i + 1];
            if (name.reference)
                return refusal(refusal_cause::name_position, name,
                               "where test " + w.text + " takes a variable name");
            if (!name.literal())
                return construct(name,
                                 "test " + w.text + " of a name that comes from an expansion");
            if (command_refusal r = check_plain_name(name, "test " + w.text)) return r;
        }
        if (!value && !w.literal()) value = &w;
    }
    if (!value) return {};
    const std::size_t n = args.size();
    const auto operand_only = [&](std::initializer_list<std::size_t> operators) {
        for (std::size_t i : operators)
            if (!args[i]->literal()) return false;
        return true;
    };
    bool fits = false;
    if (n == 1) fits = true;
    if (n == 2) fits = operand_only({0}) && (is_unary_test(*args[0]) || is(*args[0], "!"));
    if (n == 3)
        fits = (operand_only({1}) && is_binary_test(*args[1])) ||
               (operand_only({0, 1}) && is(*args[0], "!") && is_unary_test(*args[1]));
    if (n == 4) fits = operand_only({0, 2}) && is(*args[0], "!") && is_binary_test(*args[2]);
    if (fits) return {};
    if (value->reference)
        return refusal(refusal_cause::place, *value,
                       "in a test whose form could make it an operator");
    return construct(*value, "a test whose form could make an expansion an operator");
}

// --- Programs that run a command named in their arguments ------------------

// How a program's options read, as getopt reads them: single letters that
// take an argument and those that take none, the same for long options
// (their names without --, blank-separated; one with an optional [=ARG]
// takes none), and the words after the options before the command
// (timeout's duration, chroot's directory). An option in none of the lists
// refuses the line.
struct runner_row {
    const char* name;
    const char* letters_with_argument;
    const char* letters_without;
    const char* long_with_argument;
    const char* long_without;
    int operands_before_command;
    bool assignments;  // NAME=VALUE words before the command (env, sudo)
};

const char HELP[] = "help version";

const runner_row RUNNERS[] = {
    {"env", "uCS", "i0v", "unset chdir split-string argv0",
     "ignore-environment null debug list-signal-handling block-signal default-signal "
     "ignore-signal help version",
     0, true},
    {"nice", "n", "", "adjustment", HELP, 0, false},
    {"nohup", "", "", "", HELP, 0, false},
    {"sudo", "CDghprtTURu", "AbEeHiKklnPSsVv",
     "close-from chdir group host prompt chroot role type command-timeout other-user user",
     "askpass background bell edit help set-home login list non-interactive preserve-groups "
     "remove-timestamp reset-timestamp shell preserve-env stdin validate version",
     0, true},
    {"doas", "uC", "nsL", "", "", 0, false},
    {"timeout", "sk", "v", "kill-after signal", "foreground preserve-status verbose help version",
     1, false},
    {"stdbuf", "ioe", "", "input output error", HELP, 0, false},
    {"setsid", "", "cfw", "", "ctty fork wait help version", 0, false},
    {"xargs", "adEILnPs", "0prtx",
     "arg-file delimiter max-args max-procs max-chars process-slot-var",
     "null eof replace max-lines exit interactive no-run-if-empty open-tty show-limits verbose "
     "help version",
     0, false},
    {"chroot", "", "", "userspec groups", "skip-chdir help version", 1, false},
    {"ionice", "cnpPu", "t", "class classdata pid pgid uid", "ignore help version", 0, false},
    {"taskset", "", "ac", "", "all-tasks pid cpu-list help version", 1, false},
    {"flock", "wEc", "sxunoF", "timeout wait conflict-exit-code command",
     "shared exclusive unlock nonblock nonblocking close no-fork verbose help version", 1, false},
    {"time", "fo", "apqv", "format output", "append portability quiet verbose help version", 0,
     false},
    {"strace", "oesSpPuEI", "fFkqrtTvVwxyzZcCdhD", "output trace signal attach",
     "follow-forks output-separately summary-only summary help version", 0, false},
    {"ltrace", "aeEnoplsuxX", "bcCdfhiLrStTvV", "", "", 0, false},
    {"unshare", "RwSG", "muinpUCTfrchV",
     "map-user map-group map-users map-groups propagation setgroups root wd setuid setgid "
     "monotonic boottime",
     "mount uts ipc net pid user cgroup time fork map-root-user map-current-user map-auto "
     "kill-child mount-proc keep-caps help version",
     0, false},
    {"nsenter", "tSGW", "amuinpCUTrwFZhV", "target setuid setgid wdns",
     "all mount uts ipc net pid cgroup user time preserve-credentials root wd no-fork "
     "follow-context help version",
     0, false},
    {"setpriv", "", "dhV",
     "ambient-caps inh-caps bounding-set ruid euid rgid egid reuid regid groups securebits "
     "pdeathsig selinux-label apparmor-profile",
     "dump nnp no-new-privs clear-groups keep-groups init-groups reset-env help version", 0, false},
    {"setarch", "", "hVv3BFILRSTXZ", "",
     "32bit fdpic-funcptrs short-inode addr-compat-layout addr-no-randomize whole-seconds "
     "sticky-timeouts read-implies-exec mmap-page-zero 3gb 4gb uname-2.6 verbose list help "
     "version",
     1, false},
    {"chrt", "TPD", "abdefimoprRv", "sched-runtime sched-period sched-deadline",
     "all-tasks batch deadline fifo idle max other pid reset-on-fork rr verbose help version", 1,
     false},
};

const runner_row* runner_named(const std::string& name) {
    for (const runner_row& row : RUNNERS)
        if (name == row.name) return &row;
    return nullptr;
}

enum class long_option { unknown, plain, with_argument };

// How a runner reads the long option `name` (its text between -- and =).
// getopt_long takes an unambiguous shortening of one too (--ch for
// --chdir), and ends the program on an ambiguous one.
long_option read_long_option(const runner_row& row, std::string_view name) {
    bool shortens_with = false;
    bool shortens_plain = false;
    const auto names = [&](std::string_view list, bool& shortens) {
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t end = std::min(list.find(' ', at), list.size());
            const std::string_view option = list.substr(at, end - at);
            if (option == name) return true;
            if (option.substr(0, name.size()) == name) shortens = true;
            at = end + 1;
        }
        return false;
    };
    if (names(row.long_with_argument, shortens_with)) return long_option::with_argument;
    if (names(row.long_without, shortens_plain)) return long_option::plain;
    if (shortens_with) return long_option::with_argument;
    return shortens_plain ? long_option::plain : long_option::unknown;
}

// The option word words[i] of a runner, as getopt reads it: the index of
// its last word (its argument's, when that is the next word), or none with
// the refusal when it is not known to run no command.
std::optional<std::size_t> option_end(const shell_words& words, std::size_t i,
                                      const runner_row& row, command_refusal& r) {
    const shell_word& w = words[i];
    if (!w.literal()) {
        r = construct(w, std::string(row.name) + " with an option that may carry a value");
        return std::nullopt;
    }
    const std::string& t = w.text;
    const auto unknown = [&] {
        r = construct(w,
                      row.name + std::string(" ") + t + ", an option not known to run no command");
        return std::nullopt;
    };
    if (t[1] == '-') {
        const std::size_t equals = t.find('=');
        switch (read_long_option(row, std::string_view(t).substr(2, equals - 2))) {
            case long_option::with_argument:
                return equals == std::string::npos ? i + 1 : i;
            case long_option::plain:
                return i;
            case long_option::unknown:
                return unknown();
        }
    }
    for (std::size_t k = 1; k < t.size(); ++k) {
        if (std::strchr(row.letters_with_argument, t[k]))
            return k + 1 == t.size() ? i + 1 : i;  // the rest of the word, or the next one
        if (!std::strchr(row.letters_without, t[k])) return unknown();
    }
    return i;
}

// The index of the command that words[at] runs (words.size() when none),
// or none with the refusal when a word before it cannot be read with
// certainty. -- ends the options only: the operands before the command
// (timeout's duration) and env's NAME=VALUE words may still follow it.
std::optional<std::size_t> command_run_by(const shell_words& words, std::size_t at,
                                          const runner_row& row, command_refusal& r) {
    int operands = row.operands_before_command;
    bool options = true;
    for (std::size_t i = at + 1; i < words.size(); ++i) {
        const shell_word& w = words[i];
        if (is(w, "-") && row.assignments) continue;  // env -: an empty environment
        const std::size_t assigned = row.assignments ? assigned_name(w) : std::string::npos;
        if (assigned != std::string::npos) {
            r = check_value_for(w.text.substr(0, assigned), w, assigned + 1, "the variable ");
            if (r) return std::nullopt;
            continue;
        }
        if (options && is(w, "--")) {
            options = false;
            continue;
        }
        if (options && w.text.size() > 1 && w.text[0] == '-') {
            const std::optional<std::size_t> last = option_end(words, i, row, r);
            if (!last) return std::nullopt;
            i = *last;
            continue;
        }
        if (w.tainted || operands == 0) return i;
        --operands;
    }
    return words.size();
}

// The commands that find at words[at] runs: each as the first and the end
// of its words, after -exec, -execdir, -ok or -okdir up to ; or {} +.
std::vector<std::pair<std::size_t, std::size_t>> find_actions(const shell_words& words,
                                                              std::size_t at) {
    static const char* const ACTIONS[] = {"-exec", "-execdir", "-ok", "-okdir"};
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t i = at + 1; i + 1 < words.size(); ++i) {
        if (!words[i].literal() || !in_list(words[i].text, ACTIONS)) continue;
        std::size_t end = i + 1;
        while (end < words.size() && !is(words[end], ";") &&
               !(is(words[end], "+") && is(words[end - 1], "{}")))
            ++end;
        out.emplace_back(i + 1, end);
        i = end;
    }
    return out;
}

// watch runs its command line with sh -c, or with exec after -x.
const runner_row WATCH = {"watch",
                          "nq",
                          "bcdegptwxhv",
                          "interval equexit",
                          "beep color differences errexit chgexit precise no-title no-wrap exec "
                          "help version",
                          0,
                          false};

// Whether watch at words[at] runs its command with exec (-x written out
// among its options), and where the command is.
bool watch_execs(const shell_words& words, std::size_t at, std::size_t& command) {
    command_refusal unread;
    const std::optional<std::size_t> found = command_run_by(words, at, WATCH, unread);
    if (!found) return false;
    command = *found;
    for (std::size_t i = at + 1; i < command; ++i)
        if (is(words[i], "-x") || is(words[i], "--exec")) return true;
    return false;
}

command_refusal check_command_at(const shell_words& words, std::size_t at,
                                 const code_reader& read_code);

command_refusal check_builtin(const shell_words& words, std::size_t at, builtin_kind kind,
                              const code_reader& read_code) {
    switch (kind) {
        case builtin_kind::code:
            return check_code_builtin(words, at);
        case builtin_kind::trap:
            return check_trap(words, at, read_code);
        case builtin_kind::names:
            return check_name_builtin(words, at);
        case builtin_kind::names_values:
            return check_names_values(words, at);
        case builtin_kind::literal:
            return check_literal_builtin(words, at);
        case builtin_kind::read:
            return check_read(words, at);
        case builtin_kind::set:
            return check_set(words, at);
        case builtin_kind::printf:
            return check_printf(words, at);
        case builtin_kind::test:
            return check_test(words, at);
        case builtin_kind::jobs:
            for (std::size_t i = at + 1; i < words.size(); ++i) {
                if (!is_option(words[i])) break;
                if (words[i].text.find('x') != std::string::npos)
                    return i + 1 < words.size() ? check_command_at(words, i + 1, read_code)
                                                : command_refusal{};
            }
            return {};
        case builtin_kind::runs_command: {
            const std::optional<std::size_t> command = command_after_builtin(words, at);
            return command && *command < words.size() ? check_command_at(words, *command, read_code)
                                                      : command_refusal{};
        }
    }
    return {};
}

// The command named by words[at], with its arguments after it.
command_refusal check_command_at(const shell_words& words, std::size_t at,
                                 const code_reader& read_code) {
    const shell_word& name = words[at];
    if (name.reference)
        return refusal(refusal_cause::place, name,
                       "as the name of a command, where a value would choose the program");
    if (!name.literal()) return construct(name, "a command name that comes from an expansion");
    if (const builtin_row* row = builtin_named(name.text))
        return check_builtin(words, at, row->kind, read_code);
    if (name.glob) return construct(name, "a pattern as a command name");
    std::size_t watched = 0;
    if (base_name(name.text) == "watch" && watch_execs(words, at, watched) &&
        watched < words.size())
        return check_command_at(words, watched, read_code);
    if (base_name(name.text) == "find") {
        for (const auto& [first, end] : find_actions(words, at)) {
            const shell_words command(words.begin() + static_cast<std::ptrdiff_t>(first),
                                      words.begin() + static_cast<std::ptrdiff_t>(end));
            if (command_refusal r = check_command_at(command, 0, read_code)) return r;
        }
        return {};
    }
    if (const runner_row* row = runner_named(base_name(name.text))) {
        command_refusal r;
        const std::optional<std::size_t> command = command_run_by(words, at, *row, r);
        if (!command) return r;
        if (*command < words.size()) return check_command_at(words, *command, read_code);
    }
    return {};
}

// --- Second shells ---------------------------------------------------------

// Whether a program hands text with a value to a second shell as code. One
// that reads its commands from its input is a pipeline's concern
// (names_a_shell) and a redirection's.
enum class code_use { none, with_value };

const char* const SHELLS[] = {"sh",   "bash", "dash",  "ksh",  "zsh",     "mksh",  "ash",
                              "yash", "posh", "rbash", "fish", "busybox", "toybox"};
// Programs that read commands from their input, or run a line of their
// arguments as one: in a later stage of a pipeline one would run what the
// stages before it write.
const char* const COMMAND_READERS[] = {
    "su",      "runuser",  "sudo",   "doas",        "ssh",    "at",     "batch",
    "crontab", "parallel", "script", "tmux",        "screen", "watch",  "sg",
    "expect",  "tclsh",    "wish",   "perl",        "ruby",   "node",   "php",
    "lua",     "newgrp",   "pkexec", "systemd-run", ".",      "source",
};
// Options of ssh (and scp, sftp) that take an argument.
const char SSH_OPTIONS_WITH_ARGUMENT[] = "BbcDEeFIiJLlmOopQRSWw";

std::string program_name(const shell_word& w) {
    return w.literal() ? base_name(w.text) : std::string();
}
// A word that could name any program: a pattern, or a path into /proc
// (/proc/self/exe is the shell itself).
bool could_be_any_program(const shell_word& w) {
    return w.glob || (w.literal() && w.text.rfind("/proc/", 0) == 0);
}
bool is_shell(const shell_word& w) {
    const std::string program = program_name(w);
    return in_list(program, SHELLS) || (program.rfind("python", 0) == 0 && program.size() > 5);
}
bool any_tainted(const shell_words& w, std::size_t from, std::size_t to) {
    return first_tainted(w, from, to) != nullptr;
}

// Literal code a program hands a second shell: read as the line is.
bool code_refused(std::string_view code, const shell_word& at, const std::string& program,
                  const code_reader& read_code, command_refusal& why) {
    const shell_analysis inside = read_code(code);
    if (inside.accepted()) return false;
    why = construct(at, "in the code of " + program + ": " + inside.what);
    return true;
}

// A comment in text a program joins from its words: a word before the code
// (tmux's -s NAME) could hide what follows it from the reading.
bool holds_a_comment(std::string_view code) {
    for (std::size_t i = code.find('#'); i != std::string_view::npos; i = code.find('#', i + 1))
        if (i == 0 || (code[i - 1] && std::strchr(" \t\n;&|()<>", code[i - 1]))) return true;
    return false;
}

// The words w[from..to) that the program at w[s] hands a second shell as
// code: no value may stand in them, and the literal ones are read as the
// line is, each alone (where among them the code begins is the program's to
// say) and all joined with blanks, as the program joins them. A word from
// names in capitals is the caller's.
code_use code_words_use(const shell_words& w, std::size_t s, std::size_t from, std::size_t to,
                        const code_reader& read_code, command_refusal& why) {
    if (any_tainted(w, from, to)) return code_use::with_value;
    const std::string program = program_name(w[s]);
    std::string joined;
    for (std::size_t j = from; j < to && j < w.size(); ++j) {
        if (!w[j].literal()) continue;
        if (code_refused(w[j].text, w[j], program, read_code, why)) return code_use::with_value;
        if (!joined.empty()) joined += ' ';
        joined += w[j].text;
    }
    if (joined.empty()) return code_use::none;
    if (holds_a_comment(joined)) {
        why = construct(w[from], "a comment in the code of " + program + ", which joins its words");
        return code_use::with_value;
    }
    return code_refused(joined, w[from], program, read_code, why) ? code_use::with_value
                                                                  : code_use::none;
}

// A shell named at w[s]: its options, its -c command string and its script
// must not come from a value; a literal command string is read as the line
// is; no command string and no script: it reads its input.
code_use shell_use(const shell_words& w, std::size_t s, const code_reader& read_code,
                   command_refusal& why) {
    bool command_string = false;
    bool standard_input = false;
    // An option or its argument (-o NAME, --rcfile FILE) from a value.
    const auto tainted = [&](std::size_t j) {
        if (j >= w.size() || !w[j].tainted) return false;
        why = refusal(
            w[j].reference ? refusal_cause::place : refusal_cause::construct, w[j],
            "as an option of " + program_name(w[s]) + ", where a value could make it run any code");
        return true;
    };
    std::size_t j = s + 1;
    for (; j < w.size() && (is_option(w[j]) || (w[j].tainted && !w[j].text.empty() &&
                                                (w[j].text[0] == '-' || w[j].text[0] == '+')));
         ++j) {
        if (tainted(j)) return code_use::with_value;
        const std::string& t = w[j].text;
        if (t[1] == '-') {
            if ((t == "--rcfile" || t == "--init-file") && tainted(++j))
                return code_use::with_value;
            continue;
        }
        if (t.find('c') != std::string::npos) command_string = true;
        if (t.find('s') != std::string::npos) standard_input = true;
        if ((t.find('o') != std::string::npos || t.find('O') != std::string::npos) && tainted(++j))
            return code_use::with_value;
    }
    if (j < w.size() && is(w[j], "--")) ++j;
    if (command_string) {
        if (j >= w.size()) return code_use::none;
        if (w[j].tainted) return code_use::with_value;
        if (!w[j].literal()) return code_use::none;  // capitals only: the caller's
        return code_refused(w[j].text, w[j], program_name(w[s]) + " -c", read_code, why)
                   ? code_use::with_value
                   : code_use::none;
    }
    if (standard_input) return code_use::none;  // -s: the words are parameters
    // The script it runs: a value must not choose it.
    if (j < w.size()) {
        if (!may_name_values(w[j])) return code_use::none;
        why = refusal(w[j].reference ? refusal_cause::place : refusal_cause::construct, w[j],
                      "as the script of " + program_name(w[s]) +
                          ", where a value would choose the code it runs");
        return code_use::with_value;
    }
    return code_use::none;  // it reads its input
}

// su or runuser named at w[s]: the command of -c, --command or
// --session-command; without one it starts a shell that reads its input.
code_use su_use(const shell_words& w, std::size_t s, const code_reader& read_code,
                command_refusal& why) {
    // The command attached to its option word, from `at` on.
    const auto attached = [&](std::size_t j, std::size_t at) {
        if (w[j].tainted) return code_use::with_value;
        return code_refused(std::string_view(w[j].text).substr(at), w[j], program_name(w[s]),
                            read_code, why)
                   ? code_use::with_value
                   : code_use::none;
    };
    for (std::size_t j = s + 1; j < w.size(); ++j) {
        const std::string& t = w[j].text;
        if (w[j].tainted && j > s && (t.empty() || t[0] == '-')) return code_use::with_value;
        if (t.size() < 2 || t[0] != '-') continue;
        if (t == "--command" || t == "--session-command" || t == "-c")
            return code_words_use(w, s, j + 1, j + 2, read_code, why);
        if (t.rfind("--command=", 0) == 0 || t.rfind("--session-command=", 0) == 0)
            return attached(j, t.find('=') + 1);
        if (t[1] == '-') continue;
        const std::size_t c = t.find('c');
        if (c == std::string::npos) {
            if (std::strchr("sgGw", t.back())) ++j;  // options that take an argument
            continue;
        }
        // -c COMMAND, or the command attached: -cCOMMAND, -lcCOMMAND
        if (c + 1 < t.size()) return attached(j, c + 1);
        return code_words_use(w, s, j + 1, j + 2, read_code, why);
    }
    return code_use::none;  // it reads its input
}

// ssh named at w[s] (or scp, sftp): every argument after the host is joined
// into the remote shell's command line; a value where the host or an option
// stands, without -- before it, may be an option that runs a command
// (-oProxyCommand=...).
code_use ssh_use(const shell_words& w, std::size_t s, const code_reader& read_code,
                 command_refusal& why) {
    std::size_t j = s + 1;
    for (; j < w.size() && is_option(w[j]); ++j) {
        const std::string& t = w[j].text;
        for (std::size_t k = 1; k < t.size(); ++k) {
            if (!std::strchr(SSH_OPTIONS_WITH_ARGUMENT, t[k])) continue;
            if (k + 1 == t.size()) ++j;  // its argument is the next word
            break;
        }
    }
    if (j < w.size() && is(w[j], "--")) {
        ++j;
    } else if (any_tainted(w, s + 1, j + 1)) {
        return code_use::with_value;
    }
    if (program_name(w[s]) != "ssh") return code_use::none;
    return code_words_use(w, s, j + 1, w.size(), read_code, why);
}

// Whether an option word after w[s] holds the flag letter (script -qc).
bool has_flag(const shell_words& w, std::size_t s, char flag) {
    for (std::size_t j = s + 1; j < w.size(); ++j)
        if (is_option(w[j]) && w[j].text[1] != '-' && w[j].text.find(flag) != std::string::npos)
            return true;
    return false;
}
bool has_long(const shell_words& w, std::size_t s, const char* option) {
    for (std::size_t j = s + 1; j < w.size(); ++j)
        if (w[j].literal() && w[j].text.rfind(option, 0) == 0) return true;
    return false;
}

// How one word's program hands text to a shell. `rest` is set when the
// words after it are that program's own (a shell's command string, $0 and
// parameters; ssh's remote command), so that none of them names a program.
code_use use_at(const shell_words& w, std::size_t s, const code_reader& read_code,
                command_refusal& why, bool& rest) {
    const std::string program = program_name(w[s]);
    rest = true;
    if (is_shell(w[s])) return shell_use(w, s, read_code, why);
    // A word that could name a shell, with a command string after it.
    if (could_be_any_program(w[s]) && s + 1 < w.size() && is_option(w[s + 1]) &&
        w[s + 1].text.find('c') != std::string::npos)
        return shell_use(w, s, read_code, why);
    if (program == "su" || program == "runuser") return su_use(w, s, read_code, why);
    if (program == "ssh" || program == "scp" || program == "sftp")
        return ssh_use(w, s, read_code, why);
    // Programs that join their arguments into a line for a shell.
    std::size_t watched = 0;
    const bool joins =
        (program == "watch" && !watch_execs(w, s, watched)) || program == "sg" ||
        program == "tmux" || program == "screen" || program == "parallel" ||
        ((program == "script" || program == "flock") && has_flag(w, s, 'c')) ||
        ((program == "sudo" || program == "doas") &&
         (has_flag(w, s, 's') || has_flag(w, s, 'i') || has_long(w, s, "--shell") ||
          has_long(w, s, "--login"))) ||
        (program == "env" && (has_flag(w, s, 'S') || has_long(w, s, "--split-string"))) ||
        (program == "rsync" && (has_flag(w, s, 'e') || has_long(w, s, "--rsh")));
    if (joins) return code_words_use(w, s, s + 1, w.size(), read_code, why);
    rest = false;
    return code_use::none;
}

// How a simple command hands text to a second shell. The programs are
// looked for in every word up to the first that takes the rest, so that
// sudo, env, xargs, flock and find -exec in front of them count too.
code_use second_shell_use(const shell_words& w, const code_reader& read_code,
                          command_refusal& why) {
    for (std::size_t s = 0; s < w.size(); ++s) {
        bool rest = false;
        const code_use use = use_at(w, s, read_code, why, rest);
        if (rest) return use;
    }
    return code_use::none;
}

}  // namespace

command_refusal check_assignment(const shell_word& w) {
    return check_value_for(w.text.substr(0, w.assignment), w, w.assignment + 1,
                           "an assignment to ");
}

command_refusal check_redirection_target(const shell_word& w) {
    if (w.split_reference)
        return command_refusal{refusal_cause::place, w.at, w.split_reference_index,
                               "inside a $(...) or `...` outside double quotes, whose output the "
                               "shell splits (write \"$(...)\")"};
    if (w.split)
        return construct(w,
                         "an expansion outside double quotes in a redirection's file, which "
                         "the shell may split");
    return {};
}

command_refusal check_for_list(const shell_word& name, const shell_words& list) {
    for (const shell_word& w : list) {
        if (w.split_reference)
            return command_refusal{refusal_cause::place, w.at, w.split_reference_index,
                                   "inside a $(...) or `...` outside double quotes in for's list"};
        if (w.split)
            return construct(w,
                             "an expansion outside double quotes in for's list, which the "
                             "shell splits");
        if (w.glob && !has_lower_case(name.text))
            return construct(w, "a pattern in the list of for " + name.text);
        if (command_refusal r = check_value_for(name.text, w, 0, "the list of for ")) return r;
    }
    return {};
}

command_refusal check_simple_command(const shell_words& words, const code_reader& read_code) {
    if (words.empty()) return {};
    for (std::size_t i = 1; i < words.size(); ++i) {
        const shell_word& w = words[i];
        if (w.split_reference)
            return command_refusal{refusal_cause::place, w.at, w.split_reference_index,
                                   "inside a $(...) or `...` outside double quotes, whose output "
                                   "the shell splits (write \"$(...)\")"};
        if (w.split)
            return construct(w,
                             "an expansion outside double quotes that may carry a value, "
                             "which the shell splits and globs (write \"$x\", not $x)");
    }
    if (command_refusal r = check_command_at(words, 0, read_code)) return r;
    command_refusal why;
    if (second_shell_use(words, read_code, why) == code_use::with_value) {
        if (why) return why;
        const shell_word* w = first_reference(words, 0);
        if (w)
            return refusal(refusal_cause::second_shell, *w,
                           "in text that a second shell runs as code");
        const shell_word* t = first_tainted(words, 0);
        return construct(t ? *t : words[0],
                         "an expansion that may carry a value in text that a second shell runs "
                         "as code");
    }
    return {};
}

bool names_a_shell(const shell_words& words) {
    for (const shell_word& w : words)
        if (is_shell(w) || could_be_any_program(w) || in_list(program_name(w), COMMAND_READERS))
            return true;
    return false;
}

namespace {

void add_commands_at(const shell_words& words, std::size_t at, std::vector<std::size_t>& out) {
    if (at >= words.size() || !words[at].literal() || words[at].text.empty()) return;
    out.push_back(at);
    const std::string& name = words[at].text;
    if (const builtin_row* row = builtin_named(name)) {
        if (row->kind != builtin_kind::runs_command) return;
        if (const std::optional<std::size_t> command = command_after_builtin(words, at))
            add_commands_at(words, *command, out);
        return;
    }
    if (base_name(name) == "find") {
        for (const auto& action : find_actions(words, at))
            add_commands_at(words, action.first, out);
        return;
    }
    if (const runner_row* row = runner_named(base_name(name))) {
        command_refusal unread;
        const std::optional<std::size_t> command = command_run_by(words, at, *row, unread);
        if (command) add_commands_at(words, *command, out);
    }
}

}  // namespace

std::vector<std::size_t> commands_run_by(const shell_words& words) {
    std::vector<std::size_t> out;
    add_commands_at(words, 0, out);
    return out;
}

bool may_name_values(const shell_word& w) {
    return w.tainted || (w.literal() && w.text.rfind("/proc/", 0) == 0);
}

bool keeps_redirections(const shell_words& words) {
    for (std::size_t at = 0; at < words.size();) {
        const builtin_row* row = words[at].literal() ? builtin_named(words[at].text) : nullptr;
        if (!row || row->kind != builtin_kind::runs_command) return false;
        const std::optional<std::size_t> command = command_after_builtin(words, at);
        if (!command) return false;
        if (*command >= words.size()) return words[at].text == "exec";
        at = *command;
    }
    return false;
}
