// What the words of one simple command may hold when its line holds a
// reference: the command's name, assignments, the builtins that take
// variable names or run text as code, test's operators, and the programs
// that run other programs or hand a text to a second shell.
//
// A value reaches a word through a reference, or through a variable, a
// positional parameter or a command's output that it was put into. Names
// with a lower-case letter and the positional parameters may hold one;
// names in capitals hold literal text only (the shell and programs read
// them: PATH, IFS, PS4, ENV, LD_PRELOAD, EDITOR). Nothing in a modelled line
// reads a variable as code, as a name or as a number, and no shell reads a
// text that holds one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell_grammar.h"

// One word as the shell reads it.
struct shell_word {
    std::size_t at = 0;        // where it starts in the text
    std::string text;          // its literal characters, quotes removed
    bool quoted = false;       // some part of it is quoted or escaped
    bool expanded = false;     // it holds a parameter expansion
    bool substituted = false;  // it holds $(...) or `...`
    bool tainted = false;      // it holds a reference, or an expansion that may carry a value
    bool split = false;        // such an expansion stands outside double quotes
    bool glob = false;         // it holds * ? or [ outside quotes
    bool reference = false;    // it holds a reference (also inside $(...))
    std::size_t first_reference = 0;
    bool split_reference = false;  // a reference inside a $(...) or `...` outside "..."
    std::size_t split_reference_index = 0;
    std::size_t assignment = 0;  // the length of NAME in an assignment NAME=..., else 0
    bool array_start = false;    // it starts NAME[ outside quotes (bash's array element)
    bool append = false;         // it starts NAME+= outside quotes (bash's append)
    // Nothing in it but literal characters.
    bool literal() const { return !expanded && !substituted && !reference; }
};
using shell_words = std::vector<shell_word>;

// Whether `text` is one of the entries of `list`.
template <std::size_t N>
bool in_list(std::string_view text, const char* const (&list)[N]) {
    for (const char* entry : list)
        if (text == entry) return true;
    return false;
}

// A refusal found in a command's words; cause none when there is none.
struct command_refusal {
    refusal_cause cause = refusal_cause::none;
    std::size_t at = 0;
    std::size_t reference = 0;
    std::string what;
    explicit operator bool() const { return cause != refusal_cause::none; }
};

// Reads literal code a second shell runs, as a line of its own.
using code_reader = std::function<shell_analysis(std::string_view code)>;

// An assignment word before a command's name (or standing alone).
command_refusal check_assignment(const shell_word& word);
// A redirection's file.
command_refusal check_redirection_target(const shell_word& word);
// The word list of `for NAME in ...`.
command_refusal check_for_list(const shell_word& name, const shell_words& list);
// A command's name and its arguments (possibly none).
command_refusal check_simple_command(const shell_words& words, const code_reader& read_code);

// Whether a word of the command names a shell, a program that runs shell
// code, or a program that could be one (a pattern, a path into /proc): one
// of them in a pipeline's later stage would read what the earlier ones
// write as code.
bool names_a_shell(const shell_words& words);
// Whether a word may name a file with a value in it, for a shell to read:
// it may carry a value, or it is a path into /proc, where a process's
// environment holds the line's values (sh < /proc/self/environ).
bool may_name_values(const shell_word& word);
// Whether the command is exec with no command to run: what its
// redirections open stays open for the commands after it.
bool keeps_redirections(const shell_words& words);

// Where in a simple command's words the commands it runs are named: its
// own name (0), and each command that a word before it runs, as getopt
// reads their options (env, nice, sudo, xargs, timeout, ...; exec, command
// and builtin; find's -exec, -execdir, -ok and -okdir). A name that is not
// a literal word ends the list.
std::vector<std::size_t> commands_run_by(const shell_words& words);

// The commands a line runs, in order, each as its words from its name on:
// every simple command the grammar reader reads (shell_grammar.h), as far
// as it follows the line, and the commands each runs (commands_run_by).
// Nothing in it is refused for the values it may hold.
std::vector<shell_words> commands_of_line(std::string_view text);
