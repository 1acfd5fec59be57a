// System command lines for the shell.
//
// The script's own text of a System line reaches /bin/sh -c as written
// (internal codes turned back into their characters). A value that a
// reference brings in never becomes part of that text: the line names an
// environment variable (VALIKKO_VALUE_1, _2, ...) in a parameter expansion
// that the shell reads as one quoted word, and the value is put into the
// shell's environment for the run. A quote tracker that follows the shell's
// own quoting rules picks the form of each expansion; where it cannot be
// sure that the value stays one quoted word (a comment, a here-document,
// ${...}, a $(...) whose output is split, arithmetic with a value that is no
// plain number, text it does not follow), the line is not run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// How the shell reads the place where a reference stands.
enum class shell_context {
    unquoted,       // command text: the value goes in as "${VALIKKO_VALUE_n}"
    single_quoted,  // inside '...': the quotes are closed and reopened around it
    double_quoted,  // inside "...": ${VALIKKO_VALUE_n}
    arithmetic,     // inside $((...)): only a plain decimal number, unquoted
    refused,        // nowhere a value can stand with certainty
};

// Follows POSIX sh quoting over a command line fed one character at a time:
// backslashes, both quotes, comments, here-documents, $(...), backquotes,
// $((...)), ((...)) and ${...}. Anything it does not follow with certainty
// (bash's $'...', $"...", $[...] and [[, case inside a nested command, a
// backslash inside backquotes, ...) makes every later place refused.
// It also keeps the words of each simple command, to tell whether a
// reference ends up in text that a second shell runs as code.
class shell_quote_tracker {
   public:
    shell_quote_tracker();
    ~shell_quote_tracker();
    shell_quote_tracker(const shell_quote_tracker&) = delete;
    shell_quote_tracker& operator=(const shell_quote_tracker&) = delete;

    void feed(char c);
    void feed(const std::string& text);
    // The context for a reference standing right after what was fed.
    shell_context reference_context() const;
    // A reference stands here; its expansion is fed next.
    void note_reference();
    // Ends the line. True when it ended cleanly: no open quote, substitution
    // or here-document, no escape left, nothing uncertain.
    bool finish();
    // After finish(): a noted reference stands in the command string of
    // sh -c (or bash, dash, ...), in the command of su -c, in an argument of
    // ssh after the host, in an argument of eval or let, or in a pipeline
    // stage that feeds a shell reading its commands from standard input.
    bool reaches_second_shell() const;

   private:
    struct state;
    std::unique_ptr<state> state_;
};

// Why a System line is not run.
enum class shell_refusal {
    none,
    too_long,            // over 123 characters with the values in place
    unclosed_reference,  // a '(' without its ')'
    unsafe_place,        // a reference where the tracker cannot vouch for it
    no_value,            // a value could not be had
};

// A System line prepared for the shell, run as it is by run_shell_line().
struct shell_line {
    std::string text;                   // for /bin/sh -c, values as ${VALIKKO_VALUE_n}
    std::vector<std::string> values;    // VALIKKO_VALUE_1, _2, ... (once refused, not fetched)
    std::vector<std::size_t> value_at;  // where each value's ${ begins in text
    std::size_t shown_length = 0;       // the line's length with the values in place
    shell_refusal refusal = shell_refusal::none;
    bool second_shell = false;  // a value stands in text that a second shell runs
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
// The same with the values of the script's variables and call arguments,
// expanded fully and turned back into script characters.
shell_line prepare_shell_line(const char* line);

// Runs a prepared line with /bin/sh -c, its values in the environment.
// -1 when it is refused or no shell could be started; else 0.
int16_t run_shell_line(const shell_line& line);

// Runs a System command as the script wrote it (the text between the '@'
// signs, unexpanded) and stores the status in `ret`. A command that is a
// System command only after expansion (its command word came from a value)
// runs nothing: `ret` -1.
void run_system_command(const char* command);

// Whether a reference in this System command text (internal codes, with or
// without "System ") stands in text handed to a second shell as code.
bool reference_reaches_second_shell(const char* command);
