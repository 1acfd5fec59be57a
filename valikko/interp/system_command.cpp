// System commands: the values of references come from the script's
// variables and call arguments.
#include "interp/system_command.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "console/audit_log.h"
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

// The audit log's records of a System line: the command with its values
// and status, or the line refused.
void audit_command(const char* line, const shell_line& prepared, int status) {
    if (!audit_enabled()) return;
    const std::string written = decoded_text(line);
    if (!prepared.runnable()) {
        audit_event(audit_record("refused").text("what", "system_line").cp437("text", written));
        return;
    }
    audit_event(audit_record("command")
              .cp437("line", written)
              .texts_cp437("values", prepared.values)
              .number("status", status));
}

// Whatever a value holds, it stands as one plain word.
std::optional<std::string> plain_word(const char*, const char*) {
    return std::string("x");
}

// ret tells whether the shell ran; cmdstatus, when the script declares
// it, the command's own exit status (-1 for a line that did not run).
void store_status(int status) {
    set_variable_int("ret", status < 0 ? -1 : 0);
    set_variable_int("cmdstatus", static_cast<int16_t>(status < 0 ? -1 : status));
}

// The told line for standard error, often a terminal: a control byte that
// a value (or the script) brings would drive it, or a carriage return hide
// what went before, so each shows as '?'. Tabs and line feeds stay.
std::string shown_on_terminal(std::string line) {
    for (char& c : line) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F) c = '?';
    }
    return line;
}

}  // namespace

void audit_event(const audit_record& record) {
    if (audit_enabled() && !audit(record) && engine().settings.restricted)
        throw audit_unwritable(errno);
}

shell_line prepare_system_line(const char* line) {
    return prepare_shell_line(line, script_value);
}

void run_system_command(const char* command, system_values values) {
    if (!command || !is_system_command(command)) {
        if (command && audit_enabled())
            audit_event(audit_record("refused").text("what", "system_line").cp437(
                "text", decoded_text(command)));
        store_status(-1);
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
            std::fprintf(stderr, "%s: would run: %s\n", program_name(),
                         shown_on_terminal(told).c_str());
        }
        store_status(0);
        return;
    }
    const int status = run_shell_line(prepared, settings.restricted
                                                    ? line_environment::restricted
                                                    : line_environment::inherited);
    audit_command(line, prepared, status);
    store_status(status);
}

shell_line judge_system_command(const char* command) {
    if (!command) command = "";
    if (is_system_command(command)) command += operand_offset(cmd_system);
    return prepare_shell_line(command, plain_word);
}
