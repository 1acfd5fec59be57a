// What the words of one simple command may hold when its line holds a
// reference: the command's name, assignments, the builtins that take
// variable names or run text as code, test's operators, and the programs
// that hand a text to a second shell.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "shell/shell_grammar.h"

// One word as the shell reads it.
struct shell_word {
    std::size_t at = 0;        // where it starts in the text
    std::string text;          // its literal characters, quotes removed
    bool quoted = false;       // some part of it is quoted or escaped
    bool expanded = false;     // it holds a parameter expansion
    bool substituted = false;  // it holds $(...) or `...`
    bool split = false;        // it holds an expansion outside quotes, which the shell splits
    bool glob = false;         // it holds * ? or [ outside quotes
    bool reference = false;    // it holds a reference
    std::size_t first_reference = 0;
    std::size_t assignment = 0;  // the length of NAME in an assignment NAME=..., else 0
    bool array_start = false;    // it starts NAME[ outside quotes (bash's array element)
    bool append = false;         // it starts NAME+= outside quotes (bash's append)
    // Nothing in it but literal characters.
    bool literal() const { return !expanded && !substituted && !reference; }
};
using shell_words = std::vector<shell_word>;

// A refusal found in a command's words; cause none when there is none.
struct command_refusal {
    refusal_cause cause = refusal_cause::none;
    std::size_t at = 0;
    std::size_t reference = 0;
    std::string what;
    explicit operator bool() const { return cause != refusal_cause::none; }
};

// The assignment words before the command's name, then the name and its
// arguments (possibly none).
command_refusal check_assignment(const shell_word& word);
command_refusal check_simple_command(const shell_words& words);

// Whether the command reads shell code from its standard input (sh, bash -s,
// ssh host, ...): a reference in an earlier stage of its pipeline is code.
bool reads_code_from_input(const shell_words& words);
// The word list of `for NAME in ...`.
command_refusal check_for_list(const shell_word& name, const shell_words& list);
