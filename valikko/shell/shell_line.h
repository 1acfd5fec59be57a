// System command lines prepared for the shell and run.
//
// The script's own text reaches /bin/sh -c as written (internal codes turned
// back into their characters). A value that a reference brings in never
// becomes part of that text: the line names an environment variable
// (VALIKKO_VALUE_1, _2, ...) in a parameter expansion that the shell reads as
// one quoted word, and the value is put into the shell's environment for the
// run. A line with a reference runs only when the grammar reader
// (shell_grammar.h) accepts it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell_grammar.h"

// Why a System line is not run.
enum class shell_refusal {
    none,
    too_long,            // over 123 characters with the values in place
    unclosed_reference,  // a '(' without its ')'
    unsafe_place,        // the grammar reader refused it: see shell_line::analysis
    no_value,            // a value could not be had
};

// A System line prepared for the shell, run as it is by run_shell_line().
struct shell_line {
    std::string text;                       // for /bin/sh -c, values as ${VALIKKO_VALUE_n}
    std::vector<std::string> values;        // VALIKKO_VALUE_1, _2, ... (once refused, not fetched)
    std::vector<std::size_t> value_at;      // where each value's ${ begins in text
    std::vector<std::string> references;    // each reference as the script wrote it: (name)
    std::vector<std::size_t> reference_at;  // where each stands in the text the reader read
    std::size_t shown_length = 0;           // the line's length with the values in place
    shell_refusal refusal = shell_refusal::none;
    shell_analysis analysis;  // what the grammar reader found
    bool runnable() const { return refusal == shell_refusal::none; }
};

// The value of the reference whose body is first..last; none when it cannot
// be had.
using reference_values =
    std::function<std::optional<std::string>(const char* first, const char* last)>;

// The longest line the shell is given, counted with the values in place.
constexpr std::size_t MAX_SHELL_LINE = 123;

// Prepares the line of a System command (internal codes, references not yet
// expanded): each reference's value comes from `values`.
shell_line prepare_shell_line(const char* line, const reference_values& values);

// The character (from 1) of the line as the script wrote it where the
// grammar reader's offset `at` stands.
std::size_t line_column(const shell_line& line, std::size_t at);

// The line as the shell would get it with each value written in at its
// place, in the user's charset: what a dry run tells.
std::string line_with_values(const shell_line& line);

// The environment a line's command runs in: the program's own, or a menu
// shell's fixed one (console/command_environment.h). Either way with the
// values as VALIKKO_VALUE_n; the program's own environment is not changed.
enum class line_environment { inherited, restricted };

// Runs a prepared line with /bin/sh -c, its values in the command's
// environment. -1 when it is refused or no shell could be started; else
// the exit status (0-255, 128+N when signal N ended it).
int run_shell_line(const shell_line& line, line_environment environment);
