// Where a value may stand in a shell command line.
//
// A System line reaches /bin/sh -c as the script wrote it; a value that a
// reference brings in is handed over in the environment and named in the
// line by a parameter expansion that the shell reads as one quoted word.
// That is only sure where the reader below follows the shell's grammar
// completely: a line that holds a reference runs only when every part of it
// is in the grammar it models (docs/script-language.md has the table), and
// each reference stands where the shell takes a word as data. Anything else
// refuses the line: the reader is never "sure" in a place it did not model,
// and where dash and bash read a text differently the text is not modelled.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A reference's place in the text, as the shell's quoting leaves it.
enum class value_place {
    unquoted,       // in a word, outside quotes: "${NAME}"
    double_quoted,  // inside "...": ${NAME}
    single_quoted,  // inside '...': the quotes closed and reopened around "${NAME}"
};

// Why a line with a reference does not run.
enum class refusal_cause {
    none,
    construct,      // the line holds text outside the modelled grammar
    place,          // a reference where no quoted word of data can stand
    name_position,  // a reference where a builtin takes a variable name
    second_shell,   // a reference in text that a second shell runs as code
};

struct shell_analysis {
    std::vector<value_place> places;  // one per reference, when accepted
    refusal_cause cause = refusal_cause::none;
    std::size_t at = 0;         // where in the text the cause stands
    std::size_t reference = 0;  // the reference it is about (place, name_position, second_shell)
    std::string what;           // the construct or the place, in English
    bool accepted() const { return cause == refusal_cause::none; }
};

// Stands for a reference in the text handed to analyse_shell_text(): a
// command line never holds a zero byte of its own.
constexpr char REFERENCE_MARK = '\0';

// Reads a command line, REFERENCE_MARK where each reference stands. A line
// without references is accepted as it is: it is the script's own code.
shell_analysis analyse_shell_text(std::string_view text);
// Reads literal code that a line with a reference hands to a second shell
// (sh -c '...', trap '...'): it is judged as the line is, its parameters
// as ones that may hold a value.
shell_analysis analyse_shell_code(std::string_view code);
