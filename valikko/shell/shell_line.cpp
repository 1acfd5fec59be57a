// System lines: the script's text with a parameter expansion for each value,
// in the form the reference's place takes.
#include "shell/shell_line.h"

#include <algorithm>
#include <string>
#include <utility>

#include "console/command_environment.h"
#include "console/console.h"
#include "console/cp437.h"
#include "screen/screen.h"
#include "script/codes.h"

extern char** environ;

namespace {

// The environment variable of the line's value i (from 0).
std::string value_name(std::size_t i) {
    return "VALIKKO_VALUE_" + std::to_string(i + 1);
}

// A reference in the script's text.
struct reference_text {
    const char* first;  // its '(' code
    const char* last;   // its ')' code
};

// The parameter expansion of `name` for a reference in this place.
std::string expansion_for(value_place where, const std::string& name) {
    const std::string braced = "${" + name + "}";
    switch (where) {
        case value_place::unquoted:
            return "\"" + braced + "\"";
        case value_place::double_quoted:
            return braced;
        case value_place::single_quoted:
            return "'\"" + braced + "\"'";
    }
    return braced;
}

// The script's characters, REFERENCE_MARK for each reference; false when a
// reference is not closed (as in every expansion an unmatched '(' would
// drop the rest of the line, and a cut command must not run).
bool mark_references(const char* line, std::string& marked, std::vector<reference_text>& refs) {
    for (const char* p = line; *p;) {
        if (!same_code(*p, CODE_REF_OPEN)) {
            marked += script_character(*p++);
            continue;
        }
        const char* close = find_closing(p, CODE_REF_CLOSE);
        if (!*close) return false;
        refs.push_back({p, close});
        marked += REFERENCE_MARK;
        p = close + 1;
    }
    return true;
}

bool has_byte_above_ascii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return true;
    return false;
}

}  // namespace

shell_line prepare_shell_line(const char* line, const reference_values& values) {
    shell_line out;
    std::string marked;
    std::vector<reference_text> refs;
    if (!mark_references(line ? line : "", marked, refs)) {
        out.refusal = shell_refusal::unclosed_reference;
        return out;
    }
    for (const reference_text& r : refs)
        out.references.push_back(decoded_text(std::string(r.first, r.last + 1).c_str()));
    for (std::size_t i = 0; i < marked.size(); ++i)
        if (marked[i] == REFERENCE_MARK) out.reference_at.push_back(i);
    out.analysis = analyse_shell_text(marked);
    if (out.analysis.accepted() && !refs.empty() && !locale_reads_bytes_alone() &&
        has_byte_above_ascii(marked)) {
        out.analysis.cause = refusal_cause::construct;
        out.analysis.what =
            "a character above ASCII, which the shell may read together with the byte after it "
            "in this locale's character set";
    }
    // A reader that accepted the line gave every reference its place.
    if (out.analysis.accepted() && out.analysis.places.size() != refs.size()) {
        out.analysis.cause = refusal_cause::construct;
        out.analysis.what = "text the reader could not follow";
    }
    if (!out.analysis.accepted()) {
        out.refusal = shell_refusal::unsafe_place;
        return out;
    }
    std::size_t next = 0;
    for (char c : marked) {
        if (c != REFERENCE_MARK) {
            out.text += c;
            ++out.shown_length;
            continue;
        }
        const reference_text& r = refs[next];
        std::optional<std::string> value = values(r.first + 1, r.last - 1);
        if (!value) {
            out.refusal = shell_refusal::no_value;
            value = std::string();
        }
        const std::string expansion = expansion_for(out.analysis.places[next], value_name(next));
        out.value_at.push_back(out.text.size() + expansion.find('$'));
        out.text += expansion;
        out.shown_length += value->size();
        out.values.push_back(std::move(*value));
        ++next;
    }
    if (out.refusal == shell_refusal::none && out.shown_length > MAX_SHELL_LINE)
        out.refusal = shell_refusal::too_long;
    return out;
}

std::size_t line_column(const shell_line& line, std::size_t at) {
    std::size_t column = at + 1;
    for (std::size_t i = 0; i < line.reference_at.size() && line.reference_at[i] < at; ++i)
        column += line.references[i].size() - 1;
    return column;
}

std::string line_with_values(const shell_line& line) {
    std::string out;
    std::size_t from = 0;
    const std::size_t values =
        std::min({line.values.size(), line.value_at.size(), line.analysis.places.size()});
    for (std::size_t i = 0; i < values; ++i) {
        // The expansion with the quotes put around it stands as the value.
        const std::string expansion = expansion_for(line.analysis.places[i], value_name(i));
        const std::size_t begin = line.value_at[i] - expansion.find('$');
        out += line.text.substr(from, begin - from) + line.values[i];
        from = begin + expansion.size();
    }
    out += line.text.substr(from);
    return cp437_to_locale_text(out);
}

int run_shell_line(const shell_line& line, line_environment environment) {
    if (!line.runnable()) return -1;
    command_request command;
    // The shell and the commands it runs read the user's charset.
    command.line = cp437_to_locale_text(line.text);
    if (environment == line_environment::restricted) {
        command.environment = restricted_environment(environ);
        command.replace_environment = true;
    }
    for (std::size_t i = 0; i < line.values.size(); ++i)
        command.environment.push_back(value_name(i) + "=" + cp437_to_locale_text(line.values[i]));
    return run_shell_command(command);
}
