// The words of one simple command, in a line that holds a reference.
#include "shell/command_rules.h"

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
    for (char c : name)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}
// The first word from `from` on that holds a reference.
const shell_word* first_reference(const shell_words& words, std::size_t from,
                                  std::size_t to = std::string::npos) {
    for (std::size_t i = from; i < words.size() && i < to; ++i)
        if (words[i].reference) return &words[i];
    return nullptr;
}

// A variable named in capitals may be one that the shell or a program
// reads (PATH, IFS, PS4, ENV, LD_PRELOAD, EDITOR, ...): it takes literal
// text only. Other names may hold anything; nothing in a modelled line
// reads a variable as code or as a name.
command_refusal check_value_for(const std::string& name, const shell_word& w, const char* how) {
    if (has_lower_case(name) || w.literal()) return {};
    const std::string what =
        std::string(how) + name + ", a name in capitals that the shell or a program may read";
    if (w.reference) return refusal(refusal_cause::place, w, "in " + what);
    return construct(w, "an expansion in " + what);
}

// --- Builtins -------------------------------------------------------------

enum class builtin_kind {
    code,          // runs text as code, or sets attributes that make values code
    names,         // takes variable names
    names_values,  // takes NAME or NAME=VALUE
    literal,       // takes names or options: literal words only
    read,
    set,
    printf,
    test,
    runs_command,  // command, builtin, exec: the next word names a command
};

struct builtin_row {
    const char* name;
    builtin_kind kind;
};

const builtin_row BUILTINS[] = {
    {"eval", builtin_kind::code},
    {"trap", builtin_kind::code},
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
    {"shopt", builtin_kind::literal},
    {"read", builtin_kind::read},
    {"set", builtin_kind::set},
    {"printf", builtin_kind::printf},
    {"test", builtin_kind::test},
    {"[", builtin_kind::test},
    {"command", builtin_kind::runs_command},
    {"builtin", builtin_kind::runs_command},
    {"exec", builtin_kind::runs_command},
};

const builtin_row* builtin_named(const std::string& name) {
    for (const builtin_row& row : BUILTINS)
        if (name == row.name) return &row;
    return nullptr;
}

command_refusal check_code_builtin(const shell_words& words, std::size_t at) {
    const std::string& name = words[at].text;
    if (const shell_word* w = first_reference(words, at + 1))
        return refusal(refusal_cause::second_shell, *w, "in code that " + name + " runs");
    return construct(words[at], name + ", which runs text as code");
}

command_refusal check_name_builtin(const shell_words& words, std::size_t at) {
    const std::string& name = words[at].text;
    if (const shell_word* w = first_reference(words, at + 1))
        return refusal(refusal_cause::name_position, *w,
                       "where " + name + " takes a variable name");
    return construct(words[at], name + ", which takes variable names and turns values into code");
}

// unset, wait, shopt: names and options, written out.
command_refusal check_literal_builtin(const shell_words& words, std::size_t at) {
    const std::string& name = words[at].text;
    for (std::size_t i = at + 1; i < words.size(); ++i) {
        const shell_word& w = words[i];
        if (w.reference)
            return refusal(refusal_cause::name_position, w,
                           "where " + name + " takes a variable name");
        if (!w.literal()) return construct(w, name + " of a name that comes from an expansion");
    }
    return {};
}

// export, readonly: NAME, NAME=VALUE or options.
command_refusal check_names_values(const shell_words& words, std::size_t at) {
    const std::string& name = words[at].text;
    for (std::size_t i = at + 1; i < words.size(); ++i) {
        const shell_word& w = words[i];
        if (w.assignment > 0) {
            if (command_refusal r =
                    check_value_for(w.text.substr(0, w.assignment), w, "the value of "))
                return r;
            continue;
        }
        if (w.reference)
            return refusal(refusal_cause::name_position, w,
                           "where " + name + " takes a variable name");
        if (!w.literal()) return construct(w, name + " of a name that comes from an expansion");
    }
    return {};
}

// read: options and the names of the variables, written out (the prompt of
// -p may hold anything); what it reads goes into names that nothing else
// reads.
command_refusal check_read(const shell_words& words, std::size_t at) {
    static const char OPTIONS_WITH_ARGUMENT[] = "adinNptu";
    for (std::size_t i = at + 1; i < words.size(); ++i) {
        const shell_word& w = words[i];
        if (w.reference)
            return refusal(refusal_cause::name_position, w, "where read takes a variable name");
        if (!w.literal()) return construct(w, "read with a word that comes from an expansion");
        if (is_option(w)) {
            const char last = w.text.back();
            if (w.text.size() == 2 && std::strchr(OPTIONS_WITH_ARGUMENT, last)) {
                ++i;
                if (last == 'p') continue;
                if (i < words.size() && words[i].reference)
                    return refusal(refusal_cause::name_position, words[i], "as an option of read");
            }
            continue;
        }
        if (!has_lower_case(w.text))
            return construct(w, "read into " + w.text +
                                    ", a name in capitals that the shell or a program may read");
    }
    return {};
}

// set: options written out; after -- the positional parameters, any words.
command_refusal check_set(const shell_words& words, std::size_t at) {
    for (std::size_t i = at + 1; i < words.size(); ++i) {
        const shell_word& w = words[i];
        if (is(w, "--")) return {};
        if (w.reference)
            return refusal(refusal_cause::name_position, w, "where set takes its options");
        if (!w.literal()) return construct(w, "set with an option that comes from an expansion");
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
// variable name: a word that a value fills may stand only where the test's
// form makes it an operand.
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
        if ((is(w, "-v") || is(w, "-R")) && i + 1 < args.size() && !args[i + 1]->literal()) {
            const shell_word& name = *args[i + 1];
            if (name.reference)
                return refusal(refusal_cause::name_position, name,
                               "where test " + w.text + " takes a variable name");
            return construct(name, "test " + w.text + " of a name that comes from an expansion");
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

struct runner_row {
    const char* name;
    const char* options_with_argument;  // single letters
    int operands_before_command;        // timeout's duration, chroot's directory, ...
    bool assignments;                   // env's NAME=VALUE words
};

const runner_row RUNNERS[] = {
    {"env", "uCS", 0, true},         {"nice", "n", 0, false},
    {"nohup", "", 0, false},         {"sudo", "ugCDhprtUTR", 0, false},
    {"doas", "uC", 0, false},        {"timeout", "sk", 1, false},
    {"stdbuf", "ioe", 0, false},     {"setsid", "", 0, false},
    {"xargs", "adEILnPs", 0, false}, {"chroot", "", 1, false},
    {"ionice", "cnpt", 0, false},    {"taskset", "", 1, false},
    {"flock", "Ewc", 1, false},
};

const runner_row* runner_named(const std::string& name) {
    for (const runner_row& row : RUNNERS)
        if (name == row.name) return &row;
    return nullptr;
}

// The index of the command that words[at] runs; words.size() when none.
// nullopt, with the refusal in `r`, when a word before it cannot be judged.
std::optional<std::size_t> command_run_by(const shell_words& words, std::size_t at,
                                          const runner_row& row, command_refusal& r) {
    std::size_t i = at + 1;
    int operands = row.operands_before_command;
    for (; i < words.size(); ++i) {
        const shell_word& w = words[i];
        if (is(w, "--")) {
            ++i;
            break;
        }
        if (is_option(w)) {
            const std::string& t = w.text;
            if (t[1] != '-' && t.size() == 2 && std::strchr(row.options_with_argument, t[1])) ++i;
            continue;
        }
        if (row.assignments && w.assignment > 0) {
            r = check_value_for(w.text.substr(0, w.assignment), w, "the variable ");
            if (r) return std::nullopt;
            continue;
        }
        if (operands > 0) {
            --operands;
            continue;
        }
        break;
    }
    return i;
}

command_refusal check_command_at(const shell_words& words, std::size_t at);

command_refusal check_builtin(const shell_words& words, std::size_t at, builtin_kind kind) {
    switch (kind) {
        case builtin_kind::code:
            return check_code_builtin(words, at);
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
        case builtin_kind::runs_command: {
            std::size_t i = at + 1;
            for (; i < words.size() && is_option(words[i]); ++i) {
                if (words[i].text == "-v" || words[i].text == "-V") return {};  // only describes
                if (words[i].text == "-a") ++i;                                 // exec -a NAME
            }
            if (i < words.size() && is(words[i], "--")) ++i;
            return i < words.size() ? check_command_at(words, i) : command_refusal{};
        }
    }
    return {};
}

// The command named by words[at], with its arguments after it.
command_refusal check_command_at(const shell_words& words, std::size_t at) {
    const shell_word& name = words[at];
    if (name.reference)
        return refusal(refusal_cause::place, name,
                       "as the name of a command, where a value would choose the program");
    if (!name.literal()) return construct(name, "a command name that comes from an expansion");
    if (const builtin_row* row = builtin_named(name.text))
        return check_builtin(words, at, row->kind);
    if (const runner_row* row = runner_named(base_name(name.text))) {
        command_refusal r;
        const std::optional<std::size_t> command = command_run_by(words, at, *row, r);
        if (!command) return r;
        if (*command < words.size()) return check_command_at(words, *command);
    }
    return {};
}

// --- Second shells ---------------------------------------------------------

enum class code_use { none, with_reference, standard_input };

const char* const SHELLS[] = {"sh", "bash", "dash", "ksh", "zsh", "mksh", "ash", "yash", "posh"};
// Options of ssh that take an argument.
const char SSH_OPTIONS_WITH_ARGUMENT[] = "BbcDEeFIiJLlmOopQRSWw";

std::string program_name(const shell_word& w) {
    return w.literal() ? base_name(w.text) : std::string();
}
bool any_reference(const shell_words& w, std::size_t from, std::size_t to) {
    return first_reference(w, from, to) != nullptr;
}
bool is_shell(const std::string& program) {
    for (const char* shell : SHELLS)
        if (program == shell) return true;
    return false;
}

// A shell named at w[s]: a reference in its -c command string (or in the
// options before it), or commands read from standard input.
code_use shell_use(const shell_words& w, std::size_t s) {
    bool command_string = false;
    bool standard_input = false;
    std::size_t j = s + 1;
    for (; j < w.size() && is_option(w[j]); ++j) {
        const std::string& t = w[j].text;
        if (t[1] == '-') {
            if (t == "--rcfile" || t == "--init-file") ++j;
            continue;
        }
        if (t.find('c') != std::string::npos) command_string = true;
        if (t.find('s') != std::string::npos) standard_input = true;
        if (t.find('o') != std::string::npos) ++j;  // -o takes an option name
    }
    if (j < w.size() && is(w[j], "--")) ++j;
    if (command_string)
        return any_reference(w, s + 1, j + 1) ? code_use::with_reference : code_use::none;
    return (j >= w.size() || standard_input) ? code_use::standard_input : code_use::none;
}

// su or runuser named at w[s]: a reference in the command of -c.
code_use su_use(const shell_words& w, std::size_t s) {
    for (std::size_t j = s + 1; j < w.size(); ++j) {
        const std::string& t = w[j].text;
        if (t.size() < 2 || t[0] != '-') continue;
        if (t == "--command" || t == "-c")
            return any_reference(w, j + 1, j + 2) ? code_use::with_reference : code_use::none;
        if (t.rfind("--command=", 0) == 0)
            return w[j].reference ? code_use::with_reference : code_use::none;
        if (t[1] == '-') continue;
        const std::size_t c = t.find('c');
        if (c == std::string::npos) {
            if (std::strchr("sgGw", t.back())) ++j;  // options that take an argument
            continue;
        }
        // -c COMMAND, or the command attached: -cCOMMAND, -lcCOMMAND
        const bool attached = c + 1 < t.size();
        return any_reference(w, attached ? j : j + 1, attached ? j + 1 : j + 2)
                   ? code_use::with_reference
                   : code_use::none;
    }
    return code_use::standard_input;
}

// ssh named at w[s]: a reference in any argument after the host (they are
// joined into the remote shell's command line), or a remote shell that
// reads standard input.
code_use ssh_use(const shell_words& w, std::size_t s) {
    std::size_t j = s + 1;
    for (; j < w.size() && is_option(w[j]); ++j) {
        const std::string& t = w[j].text;
        for (std::size_t k = 1; k < t.size(); ++k) {
            if (!std::strchr(SSH_OPTIONS_WITH_ARGUMENT, t[k])) continue;
            if (k + 1 == t.size()) ++j;  // its argument is the next word
            break;
        }
    }
    // Without -- a value where the host stands may be an option that runs a
    // command (-oProxyCommand=...).
    if (j < w.size() && is(w[j], "--")) {
        ++j;
    } else if (any_reference(w, s + 1, j + 1)) {
        return code_use::with_reference;
    }
    if (j + 1 >= w.size()) return j < w.size() ? code_use::standard_input : code_use::none;
    return any_reference(w, j + 1, w.size()) ? code_use::with_reference : code_use::none;
}

// Programs that join their arguments into a line for a shell.
code_use joining_use(const shell_words& w, std::size_t s, const char* exec_option) {
    for (std::size_t j = s + 1; j < w.size(); ++j)
        if (is(w[j], exec_option)) return code_use::none;
    return any_reference(w, s + 1, w.size()) ? code_use::with_reference : code_use::none;
}

// A program that takes a shell command in the argument of an option.
code_use option_use(const shell_words& w, std::size_t s, const char* option) {
    for (std::size_t j = s + 1; j + 1 < w.size(); ++j)
        if (is(w[j], option)) return w[j + 1].reference ? code_use::with_reference : code_use::none;
    return code_use::none;
}

// Whether an option word after w[s] holds the flag letter (sudo -s, -iu me).
bool has_flag(const shell_words& w, std::size_t s, char flag) {
    for (std::size_t j = s + 1; j < w.size(); ++j)
        if (is_option(w[j]) && w[j].text[1] != '-' && w[j].text.find(flag) != std::string::npos)
            return true;
    return false;
}

// How a simple command hands text to a second shell. The programs are
// looked for in any word, so that sudo, env, xargs and find -exec in front
// of them count too.
code_use second_shell_use(const shell_words& w) {
    for (std::size_t s = 0; s < w.size(); ++s) {
        const std::string program = program_name(w[s]);
        if (is_shell(program)) return shell_use(w, s);
        if (program == "su" || program == "runuser") return su_use(w, s);
        if (program == "ssh") return ssh_use(w, s);
        if (program == "watch") return joining_use(w, s, "-x");
        if (program == "script" || program == "flock") return option_use(w, s, "-c");
        if ((program == "sudo" || program == "doas") &&
            (has_flag(w, s, 's') || has_flag(w, s, 'i')))
            return any_reference(w, s + 1, w.size()) ? code_use::with_reference : code_use::none;
    }
    return code_use::none;
}

}  // namespace

command_refusal check_assignment(const shell_word& w) {
    return check_value_for(w.text.substr(0, w.assignment), w, "an assignment to ");
}

command_refusal check_for_list(const shell_word& name, const shell_words& list) {
    for (const shell_word& w : list) {
        if (w.split)
            return construct(
                w, "an expansion outside double quotes in for's list, which the shell splits");
        if (w.glob && !has_lower_case(name.text))
            return construct(w, "a pattern in the list of for " + name.text);
        if (command_refusal r = check_value_for(name.text, w, "the list of for ")) return r;
    }
    return {};
}

command_refusal check_simple_command(const shell_words& words) {
    if (words.empty()) return {};
    for (std::size_t i = 1; i < words.size(); ++i)
        if (words[i].split)
            return construct(words[i],
                             "an expansion outside double quotes, which the shell splits and "
                             "globs (write \"$x\", not $x)");
    if (command_refusal r = check_command_at(words, 0)) return r;
    if (second_shell_use(words) == code_use::with_reference) {
        const shell_word* w = first_reference(words, 1);
        return refusal(refusal_cause::second_shell, w ? *w : words[0],
                       "in text that a second shell runs as code");
    }
    return {};
}

bool reads_code_from_input(const shell_words& words) {
    return second_shell_use(words) == code_use::standard_input;
}
