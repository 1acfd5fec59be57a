// System commands: the values of references come from the script's
// variables and call arguments.
#include "interp/system_command.h"

#include <cstdio>
#include <optional>
#include <string>

#include "interp/commands.h"
#include "interp/engine.h"
#include "interp/expand.h"
#include "interp/scoped_text.h"
#include "interp/variables.h"
#include "script/codes.h"

namespace {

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

// A text expanded already has no values to give: a reference left in it is
// refused.
std::optional<std::string> no_value(const char*, const char*) {
    return std::nullopt;
}

// Whatever a value holds, it stands as one plain word.
std::optional<std::string> plain_word(const char*, const char*) {
    return std::string("x");
}

}  // namespace

shell_line prepare_system_line(const char* line) {
    return prepare_shell_line(line, script_value);
}

void run_system_command(const char* command, system_values values) {
    if (!command || !is_system_command(command)) {
        set_variable_int("ret", -1);
        return;
    }
    const char* line = command + operand_offset(cmd_system);
    const shell_line prepared = values == system_values::script
                                    ? prepare_system_line(line)
                                    : prepare_shell_line(line, no_value);
    const run_settings& settings = engine().settings;
    if (settings.dry_run && prepared.runnable()) {
        // Told, as if it ran.
        const std::string told = line_with_values(prepared);
        if (settings.would_run) {
            settings.would_run(told);
        } else {
            std::fprintf(stderr, "%s: would run: %s\n", program_name(), told.c_str());
        }
        set_variable_int("ret", 0);
        return;
    }
    set_variable_int("ret", run_shell_line(prepared));
}

shell_line judge_system_command(const char* command) {
    if (!command) command = "";
    if (is_system_command(command)) command += operand_offset(cmd_system);
    return prepare_shell_line(command, plain_word);
}
