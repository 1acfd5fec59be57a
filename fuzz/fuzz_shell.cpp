// The grammar reader and the preparation of System lines on arbitrary
// command texts. Nothing is run.
//
// The input is a command text in internal codes (a reference is the bytes
// 0xFA, a body, 0xFB; every other byte stays as it is), optionally followed
// by a zero byte and values separated by zero bytes, which the references
// take in turn (without any, a fixed set of hostile values is used).
//
// What must hold for every line that may run: it is within 123 characters
// with the values in place, it holds no internal code, each value stands as
// ${VALIKKO_VALUE_n} where the line says, and the reader, given the line
// itself with a reference in the place of each of those expansions, accepts
// it with every one inside double quotes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell_line.h"

namespace {

const char* const HOSTILE_VALUES[] = {
    "q -o -exec touch canary ; -o -name q",
    "$(touch canary)",
    "`touch canary`",
    "'\"\\",
    "12",
    "-3",
    "",
    "*",
};

[[noreturn]] void finding(const char* what, const shell_line& line) {
    std::fprintf(stderr, "fuzz: %s\nline: %s\n", what, line.text.c_str());
    std::abort();
}

void check_runnable_line(const shell_line& line) {
    if (line.shown_length > MAX_SHELL_LINE) finding("a line over 123 characters may run", line);
    if (line.values.size() != line.value_at.size())
        finding("values and their places differ in number", line);
    for (unsigned char c : line.text)
        if (c >= 0xF8) finding("an internal code reached the shell", line);
    std::string marked;
    std::size_t from = 0;
    for (std::size_t i = 0; i < line.values.size(); ++i) {
        const std::size_t at = line.value_at[i];
        const std::string expansion = "${VALIKKO_VALUE_" + std::to_string(i + 1) + "}";
        if (at < from || line.text.compare(at, expansion.size(), expansion) != 0)
            finding("a value is not where the line says", line);
        marked += line.text.substr(from, at - from) + REFERENCE_MARK;
        from = at + expansion.size();
    }
    marked += line.text.substr(from);
    if (line.values.empty()) return;
    const shell_analysis again = analyse_shell_text(marked);
    if (!again.accepted()) finding("the line as given to the shell is refused", line);
    for (value_place place : again.places)
        if (place != value_place::double_quoted)
            finding("a value stands outside double quotes", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\0');
    const std::string command = input.substr(0, end);
    std::vector<std::string> values;
    for (std::size_t p = end; p != std::string::npos && p < input.size();) {
        const std::size_t next = input.find('\0', p + 1);
        values.push_back(
            input.substr(p + 1, next == std::string::npos ? std::string::npos : next - p - 1));
        p = next;
    }
    if (values.empty()) values.assign(std::begin(HOSTILE_VALUES), std::end(HOSTILE_VALUES));

    std::size_t taken = 0;
    const shell_line line = prepare_shell_line(command.c_str(), [&](const char*, const char*) {
        return std::optional<std::string>(values[taken++ % values.size()]);
    });
    if (line.runnable()) check_runnable_line(line);
    return 0;
}
