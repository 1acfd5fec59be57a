// System command lines: values reach the shell through its environment, as
// parameter expansions in places that the quote tracker vouches for.
#include "interp/shell_command.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "interp/expand.h"
#include "interp/scoped_text.h"
#include "screen/screen.h"
#include "script/codes.h"
#include "script/number.h"
#include "valikko.h"

namespace {

const char VALUE_PREFIX[] = "VALIKKO_VALUE_";
const char SYSTEM_WORD[] = "System ";
constexpr std::size_t SYSTEM_WORD_LENGTH = sizeof SYSTEM_WORD - 1;
// Nesting deeper than this, or more here-documents on one line, is not
// followed: every later place is refused.
constexpr std::size_t MAX_FRAMES = 64;
constexpr std::size_t MAX_PENDING_HEREDOCS = 16;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_name_start(char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_name_char(char c) {
    return is_name_start(c) || is_digit(c);
}
// Characters that end a word outside quotes, besides blanks and newlines.
bool is_operator_char(char c) {
    return c != 0 && std::strchr(";&|<>()", c) != nullptr;
}
bool in_list(const std::string& name, const char* const* list) {
    for (; *list; ++list)
        if (name == *list) return true;
    return false;
}

// A value that may stand unquoted in arithmetic: an optional sign and
// decimal digits, without a leading zero (which the shell reads as octal).
bool is_plain_number(const std::string& value) {
    std::size_t i = (!value.empty() && (value[0] == '+' || value[0] == '-')) ? 1 : 0;
    if (i == value.size()) return false;
    if (value[i] == '0' && i + 1 < value.size()) return false;
    for (; i < value.size(); ++i)
        if (!is_digit(value[i])) return false;
    return true;
}

// --- The words of simple commands, for the second-shell check -------------

struct word {
    std::string text;  // its literal characters, quotes removed
    bool started = false;
    bool quoted = false;    // some part of it was quoted or escaped
    bool expanded = false;  // it holds an expansion, so it names nothing fixed
    bool reference = false;
};
using words = std::vector<word>;

const char* const SHELLS[] = {"sh",   "bash", "dash", "ksh",  "zsh",
                              "mksh", "ash",  "yash", "posh", nullptr};
const char* const RESERVED_BEFORE_NAME[] = {"!",     "if",    "then", "elif", "else", "do",
                                            "while", "until", "{",    "time", nullptr};
// Options of ssh that take an argument.
const char SSH_OPTIONS_WITH_ARGUMENT[] = "BbcDEeFIiJLlmOopQRSWw";

std::string command_name(const word& w) {
    if (w.expanded) return std::string();
    const std::size_t slash = w.text.rfind('/');
    return slash == std::string::npos ? w.text : w.text.substr(slash + 1);
}
// The length of the name that t starts with; 0 when it starts with none.
std::size_t leading_name_length(const std::string& t) {
    if (t.empty() || !is_name_start(t[0])) return 0;
    std::size_t i = 1;
    while (i < t.size() && is_name_char(t[i])) ++i;
    return i;
}
bool is_assignment(const word& w) {
    const std::string& t = w.text;
    const std::size_t i = leading_name_length(t);
    return i > 0 && i < t.size() &&
           (t[i] == '=' || t[i] == '[' || (t[i] == '+' && i + 1 < t.size() && t[i + 1] == '='));
}
bool before_command_name(const word& w) {
    return is_assignment(w) || (!w.quoted && in_list(w.text, RESERVED_BEFORE_NAME));
}
// The index of the command's name: after reserved words and assignments.
std::size_t name_index(const words& w) {
    std::size_t i = 0;
    while (i < w.size() && before_command_name(w[i])) ++i;
    return i;
}
bool is_option(const word& w) {
    return !w.expanded && w.text.size() > 1 && (w.text[0] == '-' || w.text[0] == '+') &&
           w.text != "--";
}
bool any_reference(const words& w, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < w.size(); ++i)
        if (w[i].reference) return true;
    return false;
}

enum class code_use { none, with_reference, standard_input };

// A shell named at w[s]: a reference in its -c command string (or in the
// options before it), or commands read from standard input.
code_use shell_use(const words& w, std::size_t s) {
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
    if (j < w.size() && !w[j].expanded && w[j].text == "--") ++j;
    if (command_string)
        return any_reference(w, s + 1, j + 1) ? code_use::with_reference : code_use::none;
    return (j >= w.size() || standard_input) ? code_use::standard_input : code_use::none;
}

// su or runuser named at w[s]: a reference in the command of -c.
code_use su_use(const words& w, std::size_t s) {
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

// ssh named at w[s]: a reference in any argument after the host, or a
// remote shell that reads standard input.
code_use ssh_use(const words& w, std::size_t s) {
    std::size_t j = s + 1;
    for (; j < w.size() && is_option(w[j]); ++j) {
        const std::string& t = w[j].text;
        for (std::size_t k = 1; k < t.size(); ++k) {
            if (!std::strchr(SSH_OPTIONS_WITH_ARGUMENT, t[k])) continue;
            if (k + 1 == t.size()) ++j;  // its argument is the next word
            break;
        }
    }
    if (j < w.size() && !w[j].expanded && w[j].text == "--") ++j;
    if (j + 1 >= w.size()) return j < w.size() ? code_use::standard_input : code_use::none;
    return any_reference(w, j + 1, w.size()) ? code_use::with_reference : code_use::none;
}

// How a simple command hands text to a second shell. The programs are
// looked for in any word, so that sudo, env, xargs and find -exec in front
// of them count too.
code_use second_shell_use(const words& w) {
    std::size_t name = name_index(w);
    // `command eval` and `builtin eval` are eval too.
    while (name < w.size() &&
           (command_name(w[name]) == "command" || command_name(w[name]) == "builtin"))
        ++name;
    if (name < w.size()) {
        // eval and let run their arguments, trap its first one, as code.
        const std::string first = command_name(w[name]);
        if ((first == "eval" || first == "let") && any_reference(w, name + 1, w.size()))
            return code_use::with_reference;
        if (first == "trap" && any_reference(w, name + 1, std::min(name + 2, w.size())))
            return code_use::with_reference;
    }
    for (std::size_t s = name; s < w.size(); ++s) {
        const std::string program = command_name(w[s]);
        if (in_list(program, SHELLS)) return shell_use(w, s);
        if (program == "su" || program == "runuser") return su_use(w, s);
        if (program == "ssh") return ssh_use(w, s);
    }
    return code_use::none;
}

// bash reads name[...] at the start of a command as an array element whose
// subscript is arithmetic, evaluated with any command substitution in it.
bool opens_array_subscript(const words& before, const word& current) {
    if (name_index(before) != before.size() || current.expanded) return false;
    const std::string& t = current.text;
    const std::size_t i = leading_name_length(t);
    return i > 0 && i < t.size() && t[i] == '[' && t.find(']', i) == std::string::npos;
}

}  // namespace

// --- The quote tracker ------------------------------------------------------

struct shell_quote_tracker::state {
    enum class frame : uint8_t {
        top,           // the line itself
        group,         // ( ... )
        substitution,  // $( ... )
        backquote,     // ` ... `
        single,        // ' ... '
        dquote,        // " ... "
        arith,         // $(( ... )) or (( ... ))
        brace,         // ${ ... }
        comment,       // # to the end of the line
    };
    struct simple_command {
        words done;
        word current;
        bool nested = false;  // not the line's own level
        bool at_word_start = true;
        bool redirect_target = false;  // the next word names a file or descriptor
        bool stage_reference = false;  // this pipeline stage holds a reference
        bool pipe_reference = false;   // an earlier stage of this pipeline held one
        char last_operator = 0;        // for <<, >&, >|, ||
    };
    struct context {
        frame kind = frame::top;
        bool just_opened = false;  // right after ( or $(: a second ( makes arithmetic
        bool in_double = false;    // a ${...} inside double quotes
        bool closing = false;      // arithmetic: one ')' at depth 0 seen
        bool in_name = false;      // arithmetic: inside a variable name
        int depth = 0;             // arithmetic: open parentheses
        simple_command command;    // command frames only
    };
    struct here_document {
        std::string delimiter;
        bool strip_tabs;
        bool quoted;
        std::size_t frame_depth;
    };
    enum class mode : uint8_t { text, heredoc_operator, delimiter, body };

    std::vector<context> frames{context{}};
    mode reading = mode::text;
    bool escaped = false;
    bool dollar = false;
    bool uncertain = false;
    bool second_shell = false;
    // Here-documents: the operator, its delimiter word, then the bodies.
    bool operator_first = false;
    bool strip_tabs = false;
    std::string delimiter;
    bool delimiter_quoted = false;
    bool delimiter_escape = false;
    char delimiter_quote = 0;
    std::vector<here_document> pending;
    std::size_t body_index = 0;
    std::string body_line;

    static bool is_command_frame(frame kind) {
        return kind == frame::top || kind == frame::group || kind == frame::substitution ||
               kind == frame::backquote;
    }
    context& top() { return frames.back(); }
    const context& top() const { return frames.back(); }
    simple_command& nearest_command() {
        for (auto f = frames.rbegin(); f != frames.rend(); ++f)
            if (is_command_frame(f->kind)) return f->command;
        return frames.front().command;
    }
    bool inside_backquote() const {
        for (const context& f : frames)
            if (f.kind == frame::backquote) return true;
        return false;
    }

    void push(frame kind) {
        if (frames.size() >= MAX_FRAMES) {
            uncertain = true;
            return;
        }
        context next;
        next.kind = kind;
        next.in_double =
            top().kind == frame::dquote || (top().kind == frame::brace && top().in_double);
        next.command.nested = true;
        frames.push_back(std::move(next));
    }
    void pop() {
        if (frames.size() <= 1) return;
        if (is_command_frame(top().kind)) end_command(top().command, 0);
        frames.pop_back();
    }

    // --- words and commands ---

    void start_word() {
        simple_command& command = nearest_command();
        command.current.started = true;
        command.at_word_start = false;
    }
    void add_literal(char c, bool quoted) {
        start_word();
        word& current = nearest_command().current;
        current.text += c;
        current.quoted = current.quoted || quoted;
    }
    void mark_expanded() {
        start_word();
        nearest_command().current.expanded = true;
    }
    void end_word(simple_command& command) {
        command.at_word_start = true;
        word finished = std::move(command.current);
        command.current = word();
        if (!finished.started) return;
        if (command.redirect_target) {
            command.redirect_target = false;
            return;
        }
        if (!finished.quoted && !finished.expanded &&
            name_index(command.done) == command.done.size()) {
            // bash's [[ evaluates the operands of -eq and the like as
            // arithmetic; a case inside a nested command ends its patterns
            // with a ')' this tracker would take as the nesting's end.
            if (finished.text == "[[") uncertain = true;
            if (finished.text == "case" && command.nested) uncertain = true;
        }
        command.done.push_back(std::move(finished));
    }
    void end_command(simple_command& command, char separator) {
        end_word(command);
        if (!command.done.empty()) {
            const code_use use = second_shell_use(command.done);
            if (use == code_use::with_reference) second_shell = true;
            if (use == code_use::standard_input && command.pipe_reference) second_shell = true;
        }
        command.pipe_reference =
            separator == '|' && (command.pipe_reference || command.stage_reference);
        command.stage_reference = false;
        command.done.clear();
        command.redirect_target = false;
        command.at_word_start = true;
    }

    // --- characters ---

    void feed(char c) {
        switch (reading) {
            case mode::body:
                return feed_body(c);
            case mode::heredoc_operator:
                return feed_heredoc_operator(c);
            case mode::delimiter:
                return feed_delimiter(c);
            case mode::text:
                break;
        }
        if (escaped) return feed_escaped(c);
        feed_text(c);
    }

    void feed_text(char c) {
        const frame kind = top().kind;
        // A here-document's body starts after the next newline between
        // commands; one inside quotes or brackets is not followed.
        if (c == '\n' && !pending.empty() && !is_command_frame(kind) && kind != frame::comment)
            uncertain = true;
        switch (kind) {
            case frame::single:
                return feed_single(c);
            case frame::dquote:
                return feed_double(c);
            case frame::comment:
                return feed_comment(c);
            case frame::arith:
                return feed_arith(c);
            case frame::brace:
                return feed_brace(c);
            default:
                return feed_command(c);
        }
    }

    void feed_escaped(char c) {
        escaped = false;
        const frame kind = top().kind;
        // Inside double quotes a backslash escapes only $ ` " \ and a
        // newline; before anything else it stands for itself.
        if (kind == frame::dquote && !std::strchr("$`\"\\\n", c)) {
            dollar = false;
            add_literal('\\', true);
            return feed_text(c);
        }
        if (c == '\n') return;  // a line continuation: as if neither were there
        dollar = false;
        add_literal(c, true);
        if (is_command_frame(kind)) {
            top().command.last_operator = 0;
            top().just_opened = false;
        }
    }

    // The character after an unescaped '$'; true when it opened something.
    bool feed_after_dollar(char c) {
        dollar = false;
        switch (c) {
            case '(':
                push(frame::substitution);
                top().just_opened = true;
                return true;
            case '{':
                push(frame::brace);
                return true;
            case '[':  // bash's $[...] arithmetic
                uncertain = true;
                return true;
            case '$':  // $$, the shell's process number
                return true;
            case '\'':
            case '"':
                // bash's $'...' and $"..." quote otherwise than sh.
                if (top().kind != frame::dquote) uncertain = true;
                return false;
            default:
                return false;
        }
    }

    void backquote() {
        if (top().kind == frame::backquote) return pop();
        // Nested without escapes, or inside quotes, a comment or $(...)
        // within backquotes: the shells differ.
        if (inside_backquote()) {
            uncertain = true;
            return;
        }
        push(frame::backquote);
    }

    void feed_command(char c) {
        context& here = top();
        // A backslash may start a line continuation, which the shell removes
        // before it reads anything: what it follows is decided after it.
        if (c == '\\') {
            if (inside_backquote()) uncertain = true;  // unescaped twice
            escaped = true;
            return;
        }
        if (here.just_opened) {
            here.just_opened = false;
            if (c == '(') {  // $(( or ((: arithmetic
                here.kind = frame::arith;
                return;
            }
        }
        if (dollar && feed_after_dollar(c)) return;
        simple_command& command = here.command;
        const char previous = command.last_operator;
        command.last_operator = 0;
        switch (c) {
            case '\'':
                start_word();
                return push(frame::single);
            case '"':
                start_word();
                return push(frame::dquote);
            case '`':
                mark_expanded();
                return backquote();
            case '$':
                mark_expanded();
                dollar = true;
                return;
            case '#':
                if (command.at_word_start) return push(frame::comment);
                break;
            case ' ':
            case '\t':
                return end_word(command);
            case '<':
            case '>':
                return redirection(command, c, previous);
            case '|':
                if (previous == '>') return;  // >|
                end_command(command, previous == '|' ? 'o' : '|');
                command.last_operator = previous == '|' ? 0 : '|';
                return;
            case '&':
                if (previous == '<' || previous == '>') return;  // <& and >&
                return end_command(command, '&');
            case ';':
                return end_command(command, ';');
            case '\n':
                end_command(command, '\n');
                return start_here_documents();
            case '(': {
                const bool piped = command.pipe_reference;
                end_word(command);
                push(frame::group);
                top().just_opened = true;
                top().command.pipe_reference = piped;
                return;
            }
            case ')':
                if (here.kind == frame::group || here.kind == frame::substitution) return pop();
                return end_command(command, ')');
            default:
                break;
        }
        add_literal(c, false);
    }

    void redirection(simple_command& command, char c, char previous) {
        // A descriptor number right before the operator is no word.
        const word& current = command.current;
        bool descriptor =
            current.started && !current.quoted && !current.expanded && !current.text.empty();
        for (char d : current.text) descriptor = descriptor && is_digit(d);
        if (descriptor) command.current = word();
        end_word(command);
        if (c == '<' && previous == '<') {
            reading = mode::heredoc_operator;
            operator_first = true;
            strip_tabs = false;
            command.redirect_target = false;
            return;
        }
        command.last_operator = c;
        command.redirect_target = true;
    }

    void feed_single(char c) {
        if (c == '\'') return pop();
        if (c == '`' && inside_backquote()) uncertain = true;
        add_literal(c, true);
    }

    void feed_double(char c) {
        if (dollar && c != '\\' && feed_after_dollar(c)) return;
        switch (c) {
            case '"':
                return pop();
            case '\\':
                if (inside_backquote()) uncertain = true;
                escaped = true;
                return;
            case '$':
                mark_expanded();
                dollar = true;
                return;
            case '`':
                mark_expanded();
                return backquote();
            default:
                add_literal(c, true);
        }
    }

    void feed_comment(char c) {
        if (c == '\n') {
            frames.pop_back();
            return feed_text(c);
        }
        if (c == '`' && inside_backquote()) uncertain = true;
    }

    void feed_arith(char c) {
        context& here = top();
        if (here.closing) {
            here.closing = false;
            pop();
            if (c == ')') return;
            uncertain = true;  // $(( ... ) ...: bash takes it for a command
            return feed_text(c);
        }
        if (dollar && c != '\\' && feed_after_dollar(c)) return;
        here.in_name = is_name_start(c) || (here.in_name && is_digit(c));
        switch (c) {
            case '(':
                ++here.depth;
                return;
            case ')':
                if (here.depth > 0) {
                    --here.depth;
                } else {
                    here.closing = true;
                }
                return;
            case '$':
                mark_expanded();
                dollar = true;
                return;
            case '`':
                mark_expanded();
                return backquote();
            case '\\':
            case '\'':
            case '"':
                uncertain = true;
                return;
            default:
                return;
        }
    }

    void feed_brace(char c) {
        const bool in_double = top().in_double;
        if (dollar && c != '\\' && feed_after_dollar(c)) return;
        switch (c) {
            case '}':
                return pop();
            case '{':
                uncertain = true;
                return;
            case '$':
                dollar = true;
                return;
            case '`':
                return backquote();
            case '\\':
                if (in_double || inside_backquote()) uncertain = true;
                escaped = true;
                return;
            case '\'':
            case '"':
                // Quotes inside "${...}" are read differently by the shells.
                if (in_double) {
                    uncertain = true;
                    return;
                }
                return push(c == '\'' ? frame::single : frame::dquote);
            default:
                return;
        }
    }

    // --- here-documents ---

    void feed_heredoc_operator(char c) {
        const bool first = operator_first;
        operator_first = false;
        if (first && c == '-') {
            strip_tabs = true;
            return;
        }
        if (is_blank(c)) return;
        if ((first && c == '<') || c == '\n' || is_operator_char(c)) {
            // bash's <<< here-string, or no delimiter word at all
            uncertain = true;
            reading = mode::text;
            if (!(first && c == '<')) feed_text(c);
            return;
        }
        reading = mode::delimiter;
        delimiter.clear();
        delimiter_quoted = false;
        delimiter_escape = false;
        delimiter_quote = 0;
        feed_delimiter(c);
    }

    void feed_delimiter(char c) {
        if (delimiter_escape) {
            delimiter_escape = false;
            if (c == '\n') uncertain = true;
            delimiter += c;
            return;
        }
        if (delimiter_quote != 0) {
            if (c == delimiter_quote) {
                delimiter_quote = 0;
                return;
            }
            if (c == '\n' || (delimiter_quote == '"' && std::strchr("\\$`", c))) uncertain = true;
            delimiter += c;
            return;
        }
        switch (c) {
            case '\\':
                delimiter_escape = true;
                delimiter_quoted = true;
                return;
            case '\'':
            case '"':
                delimiter_quote = c;
                delimiter_quoted = true;
                return;
            case '$':
            case '`':
                uncertain = true;
                break;
            default:
                break;
        }
        if (!is_blank(c) && c != '\n' && !is_operator_char(c)) {
            delimiter += c;
            return;
        }
        if (delimiter.empty() && !delimiter_quoted) uncertain = true;
        if (pending.size() >= MAX_PENDING_HEREDOCS) uncertain = true;
        if (pending.size() < MAX_PENDING_HEREDOCS)
            pending.push_back({delimiter, strip_tabs, delimiter_quoted, frames.size()});
        reading = mode::text;
        nearest_command().at_word_start = false;
        feed_text(c);
    }

    void start_here_documents() {
        if (pending.empty()) return;
        for (const here_document& h : pending) {
            if (h.frame_depth != frames.size()) {
                uncertain = true;
                pending.clear();
                return;
            }
        }
        reading = mode::body;
        body_index = 0;
        body_line.clear();
    }

    void feed_body(char c) {
        if (c != '\n') {
            body_line += c;
            return;
        }
        const here_document& h = pending[body_index];
        std::size_t start = 0;
        if (h.strip_tabs)
            while (start < body_line.size() && body_line[start] == '\t') ++start;
        const bool ends = body_line.compare(start, std::string::npos, h.delimiter) == 0;
        // Unquoted, a backslash at the end joins the next line to this one.
        std::size_t backslashes = 0;
        while (backslashes < body_line.size() &&
               body_line[body_line.size() - 1 - backslashes] == '\\')
            ++backslashes;
        if (!ends && !h.quoted && backslashes % 2 == 1) uncertain = true;
        body_line.clear();
        if (!ends) return;
        if (++body_index < pending.size()) return;
        pending.clear();
        reading = mode::text;
        nearest_command().at_word_start = true;
    }

    // --- queries ---

    // The output of a command substitution is one word only inside double
    // quotes; elsewhere the shell splits and globs it (or, in arithmetic,
    // evaluates it), whatever quotes the value had inside.
    bool substitution_output_split() const {
        for (std::size_t i = 1; i < frames.size(); ++i) {
            const frame kind = frames[i].kind;
            if ((kind == frame::substitution || kind == frame::backquote) &&
                frames[i - 1].kind != frame::dquote)
                return true;
        }
        return false;
    }

    shell_context reference_context() const {
        if (uncertain || reading != mode::text || escaped || dollar) return shell_context::refused;
        if (substitution_output_split()) return shell_context::refused;
        const context& here = top();
        switch (here.kind) {
            case frame::single:
                return shell_context::single_quoted;
            case frame::dquote:
                return shell_context::double_quoted;
            case frame::arith:
                // Right after a name the number would lengthen the name.
                return here.closing || here.in_name ? shell_context::refused
                                                    : shell_context::arithmetic;
            case frame::brace:
            case frame::comment:
                return shell_context::refused;
            default:
                break;
        }
        if (opens_array_subscript(here.command.done, here.command.current))
            return shell_context::refused;
        return shell_context::unquoted;
    }

    void note_reference() {
        for (context& f : frames) {
            if (!is_command_frame(f.kind)) continue;
            f.command.current.reference = true;
            f.command.stage_reference = true;
        }
    }

    bool finish() {
        bool clean = !uncertain && !escaped && reading == mode::text && pending.empty();
        while (frames.size() > 1) {
            if (top().kind != frame::comment) clean = false;
            pop();
        }
        end_command(frames.front().command, 0);
        return clean;
    }
};

shell_quote_tracker::shell_quote_tracker() : state_(std::make_unique<state>()) {}
shell_quote_tracker::~shell_quote_tracker() = default;

void shell_quote_tracker::feed(char c) {
    state_->feed(c);
}
void shell_quote_tracker::feed(const std::string& text) {
    for (char c : text) state_->feed(c);
}
shell_context shell_quote_tracker::reference_context() const {
    return state_->reference_context();
}
void shell_quote_tracker::note_reference() {
    state_->note_reference();
}
bool shell_quote_tracker::finish() {
    return state_->finish();
}
bool shell_quote_tracker::reaches_second_shell() const {
    return state_->second_shell;
}

// --- Preparing and running System lines -------------------------------------

namespace {

// The parameter expansion of `name` for a reference in this context; empty
// when the reference may not stand there.
std::string expansion_for(shell_context where, const std::string& name, const std::string& value) {
    const std::string braced = "${" + name + "}";
    switch (where) {
        case shell_context::unquoted:
            return "\"" + braced + "\"";
        case shell_context::double_quoted:
            return braced;
        case shell_context::single_quoted:
            return "'\"" + braced + "\"'";
        case shell_context::arithmetic:
            return is_plain_number(value) ? braced : std::string();
        case shell_context::refused:
            break;
    }
    return std::string();
}

// The fully expanded value of the reference whose body is first..last, in
// script characters, with no reference codes left in it.
std::optional<std::string> script_value(const char* first, const char* last) {
    heap_text value(expand_text(resolve_reference(first, last)));
    if (!value) return std::nullopt;
    std::string out;
    for (const char* p = value.get(); *p; ++p)
        if (!same_code(*p, CODE_REF_OPEN) && !same_code(*p, CODE_REF_CLOSE))
            out += script_character(*p);
    return out;
}

bool starts_with_system_word(const char* command) {
    return std::strncmp(command, SYSTEM_WORD, SYSTEM_WORD_LENGTH) == 0;
}

}  // namespace

shell_line prepare_shell_line(const char* line, const reference_values& values) {
    shell_line out;
    auto refuse = [&out](shell_refusal why) {
        if (out.refusal == shell_refusal::none) out.refusal = why;
    };
    shell_quote_tracker quotes;
    bool referenced = false;
    for (const char* p = line ? line : ""; *p;) {
        if (!same_code(*p, CODE_REF_OPEN)) {
            const char c = script_character(*p++);
            out.text += c;
            ++out.shown_length;
            quotes.feed(c);
            continue;
        }
        // As in every expansion an unmatched '(' would drop the rest of the
        // line; a cut command is not run.
        const char* close = find_closing(p, CODE_REF_CLOSE);
        if (!*close) {
            refuse(shell_refusal::unclosed_reference);
            break;
        }
        referenced = true;
        // A line already refused needs no more values.
        std::optional<std::string> value =
            out.runnable() ? values(p + 1, close - 1) : std::string();
        p = close + 1;
        if (!value) refuse(shell_refusal::no_value);
        const std::string name = VALUE_PREFIX + std::to_string(out.values.size() + 1);
        const std::string expansion =
            expansion_for(quotes.reference_context(), name, value.value_or(""));
        quotes.note_reference();
        if (expansion.empty()) refuse(shell_refusal::unsafe_place);
        out.value_at.push_back(out.text.size() + (expansion.empty() ? 0 : expansion.find('$')));
        out.text += expansion;
        // A refused reference still stands for something: a plain character
        // keeps the tracker reading the rest as the script meant it (a
        // backslash before it escapes it, not the quote after it), for the
        // second-shell check.
        quotes.feed(expansion.empty() ? std::string("0") : expansion);
        out.shown_length += value ? value->size() : 0;
        out.values.push_back(value.value_or(""));
        if (out.shown_length > MAX_SHELL_LINE) refuse(shell_refusal::too_long);
    }
    if (!quotes.finish() && referenced) refuse(shell_refusal::unsafe_place);
    if (out.shown_length > MAX_SHELL_LINE) refuse(shell_refusal::too_long);
    out.second_shell = quotes.reaches_second_shell();
    return out;
}

shell_line prepare_shell_line(const char* line) {
    return prepare_shell_line(line, script_value);
}

int16_t run_shell_line(const shell_line& line) {
    if (!line.runnable()) return -1;
    // putenv over our own strings: setenv keeps every value it was ever
    // given, and a menu that runs commands all day would grow with them.
    std::vector<std::string> entries;
    entries.reserve(line.values.size());
    bool set = true;
    for (std::size_t i = 0; i < line.values.size() && set; ++i) {
        entries.push_back(VALUE_PREFIX + std::to_string(i + 1) + "=" +
                          cp437_to_locale_text(line.values[i]));
        set = putenv(entries.back().data()) == 0;
    }
    // A value that could not be put into the environment would arrive empty.
    // The shell and the commands it runs read the user's charset.
    const int16_t status =
        set && run_shell_command(cp437_to_locale_text(line.text).c_str()) >= 0 ? 0 : -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        unsetenv((VALUE_PREFIX + std::to_string(i + 1)).c_str());
    return status;
}

void run_system_command(const char* command) {
    const bool own_word = command && starts_with_system_word(command);
    set_var_int("ret",
                own_word ? run_shell_line(prepare_shell_line(command + SYSTEM_WORD_LENGTH)) : -1);
}

bool reference_reaches_second_shell(const char* command) {
    if (!command) return false;
    if (starts_with_system_word(command)) command += SYSTEM_WORD_LENGTH;
    const shell_line line = prepare_shell_line(
        command, [](const char*, const char*) { return std::optional<std::string>("0"); });
    return line.second_shell;
}
