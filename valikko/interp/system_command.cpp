// System commands: the values of references come from the script's
// variables and call arguments.
#include "interp/system_command.h"

#include <cstring>
#include <string>

#include "interp/expand.h"
#include "interp/scoped_text.h"
#include "script/codes.h"
#include "valikko.h"

namespace {

const char SYSTEM_WORD[] = "System ";
constexpr std::size_t SYSTEM_WORD_LENGTH = sizeof SYSTEM_WORD - 1;

bool starts_with_system_word(const char* command) {
    return std::strncmp(command, SYSTEM_WORD, SYSTEM_WORD_LENGTH) == 0;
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

}  // namespace

shell_line prepare_system_line(const char* line) {
    return prepare_shell_line(line, script_value);
}

void run_system_command(const char* command) {
    const bool own_word = command && starts_with_system_word(command);
    set_var_int("ret",
                own_word ? run_shell_line(prepare_system_line(command + SYSTEM_WORD_LENGTH)) : -1);
}

shell_line judge_system_command(const char* command) {
    if (!command) command = "";
    if (starts_with_system_word(command)) command += SYSTEM_WORD_LENGTH;
    return prepare_shell_line(
        command, [](const char*, const char*) { return std::optional<std::string>("x"); });
}
