// System command lines: values reach the shell through its environment.
#include "interp/shell_command.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interp/expand.h"
#include "interp/scoped_text.h"
#include "mjonot.h"
#include "screen/screen.h"
#include "script/codes.h"

namespace {

constexpr std::size_t MAX_SHELL_LINE = 123;
constexpr std::size_t MAX_PREPARED_LINE = 4000;
const char VALUE_PREFIX[] = "VALIKKO_VALUE_";

// What prepare_shell_command() made of the last System command.
struct prepared_command {
    std::string line;                 // the System command with parameter expansions
    std::vector<std::string> values;  // VALIKKO_VALUE_1, _2, ...
    std::size_t shown_length = 0;     // the line's length with the values in place
    bool valid = false;
} prepared;

std::string decoded(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) out += script_character(*p);
    return out;
}

// Where the script's own text has left the shell's quoting: quotes, and the
// fresh contexts of `...` and $(...) inside them. Only used to pick the
// tidiest form of a parameter expansion; a wrong guess changes how the value
// is split into words, never whether it is run.
class quote_tracker {
   public:
    void feed(char c) {
        const context top = contexts_.back();
        if (escaped_) {
            escaped_ = false;
        } else if (top == SINGLE) {
            if (c == '\'') contexts_.pop_back();
        } else if (c == '\\') {
            escaped_ = true;
        } else if (c == '"') {
            if (top == DOUBLE) {
                contexts_.pop_back();
            } else {
                push(DOUBLE);
            }
        } else if (c == '`') {
            if (top == BACKQUOTE) {
                contexts_.pop_back();
            } else {
                push(BACKQUOTE);
            }
        } else if (top == DOUBLE) {
            // Only a substitution opens inside double quotes.
            if (c == '(' && dollar_) push(SUBSTITUTION);
        } else if (c == '\'') {
            push(SINGLE);
        } else if (c == '(') {
            if (dollar_) {
                push(SUBSTITUTION);
            } else {
                push(PARENTHESES);
            }
        } else if (c == ')' && (top == SUBSTITUTION || top == PARENTHESES)) {
            contexts_.pop_back();
        }
        dollar_ = !escaped_ && c == '$' && top != SINGLE;
    }
    // A parameter expansion of `name` that is one word in the current context.
    std::string expansion(const std::string& name) {
        const std::string braced = "${" + name + "}";
        escaped_ = false;
        dollar_ = false;
        switch (contexts_.back()) {
            case SINGLE:
                return "'\"" + braced + "\"'";
            case DOUBLE:
                return braced;
            default:
                return "\"" + braced + "\"";
        }
    }

   private:
    enum context { NONE, SINGLE, DOUBLE, BACKQUOTE, SUBSTITUTION, PARENTHESES };
    void push(context c) {
        if (contexts_.size() < 64) contexts_.push_back(c);
    }
    std::vector<context> contexts_{NONE};
    bool escaped_ = false;
    bool dollar_ = false;
};

// The fully expanded value of the reference whose body is first..last, with
// no reference codes left in it.
std::string reference_value(const char* first, const char* last) {
    heap_text value(expand_text(resolve_reference(first, last)));
    if (!value) return std::string();
    std::string out;
    for (const char* p = value.get(); *p; ++p)
        if (!same_code(*p, CODE_REF_OPEN) && !same_code(*p, CODE_REF_CLOSE))
            out += script_character(*p);
    return out;
}

}  // namespace

char* prepare_shell_command(const char* command) {
    if (!command) return nullptr;
    prepared = prepared_command();
    std::string line;
    quote_tracker quotes;
    for (const char* p = command; *p && line.size() < MAX_PREPARED_LINE;) {
        if (!same_code(*p, CODE_REF_OPEN)) {
            const char c = script_character(*p++);
            quotes.feed(c);
            line += *(p - 1);
            ++prepared.shown_length;
            continue;
        }
        const char* close = find_closing(p, CODE_REF_CLOSE);
        if (!*close) break;  // as in every expansion: an unmatched '(' drops the rest
        std::string value = reference_value(p + 1, close - 1);
        prepared.shown_length += value.size();
        prepared.values.push_back(std::move(value));
        line += quotes.expansion(VALUE_PREFIX + std::to_string(prepared.values.size()));
        p = close + 1;
    }
    prepared.valid = true;
    char* result = tee_jono(line.c_str());
    // The handler sees the text after "System "; remember it as it will.
    prepared.line = line.size() >= std::strlen("System ")
                        ? decoded(line.c_str() + std::strlen("System "))
                        : std::string();
    return result;
}

int16_t run_system_line(const char* line) {
    const std::string text = decoded(line);
    const bool ours = prepared.valid && prepared.line == text;
    const std::size_t prefix = std::strlen("System ");
    const std::size_t shown_length =
        !ours ? text.size() : (prepared.shown_length > prefix ? prepared.shown_length - prefix : 0);
    if (shown_length > MAX_SHELL_LINE) {
        reset_shell_values();
        return -1;
    }
    std::vector<std::string> names;
    if (ours) {
        for (std::size_t i = 0; i < prepared.values.size(); ++i) {
            names.push_back(VALUE_PREFIX + std::to_string(i + 1));
            setenv(names.back().c_str(), prepared.values[i].c_str(), 1);
        }
    }
    const int16_t status = run_shell_command(text.c_str()) < 0 ? -1 : 0;
    for (const std::string& name : names) unsetenv(name.c_str());
    reset_shell_values();
    return status;
}

const std::vector<std::string>& prepared_shell_values() {
    return prepared.values;
}

void reset_shell_values() {
    prepared = prepared_command();
}
