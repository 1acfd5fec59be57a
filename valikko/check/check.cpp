/*
 * Loads scripts through the engine's own loader and prints what is doubtful in them as
 * compiler-style warnings. An observer follows the load, ties sections and items to their line
 * numbers and checks the lines that yielded them. After the load its finish step handles the line
 * still held, then the section and item checks run over the complete table. Findings gather in one
 * checked_script per script and are sorted by line and rid of repeats before printing. Files and
 * text in memory share this path and differ in how they are read.
 */
#include "check/check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "check/checked_script.h"
#include "console/files.h"
#include "interp/engine.h"
#include "script/loader.h"

namespace {

// Learns from the loader where each record comes from, and looks at each
// line that yields a section or an item once the loader has taken it up.
class line_recorder : public load_observer {
   public:
    explicit line_recorder(checked_script& script) : script_(script) {}

    // The line before is checked only now, when the loader moves on, because until then it is not
    // known whether it gave a section or an item. The new line's text is copied, as it must last
    // until the next call.
    void line_read(const script_line& line) override {
        check_taken_line();
        line_ = {line.number,
                 line.text,
                 line.cut,
                 line.original != nullptr,
                 line.original ? std::string(line.original, line.original_length) : std::string(),
                 false,
                 false};
    }
    // Each list gains one entry per section, so index i means the same section here and in the
    // loaded table; item_added and finish index by it.
    void section_started(int) override {
        script_.section_lines.push_back(line_.number);
        script_.item_lines.push_back({});
        ignored_.push_back({});
        line_.used = true;
        line_.header = true;
    }
    void item_added(int section, int item) override {
        script_.item_lines[static_cast<std::size_t>(section)][static_cast<std::size_t>(item)] =
            line_.number;
        line_.used = true;
    }
    void item_ignored(int section) override {
        ignored_lines& ignored = ignored_[static_cast<std::size_t>(section)];
        if (ignored.count++ == 0) ignored.first = line_.number;
    }
    void load_stopped(load_status status) override {
        stopped_ = status;
        stopped_line_ = line_.number;
    }

    // After the load: the last line, and what the load passed over or
    // stopped at.
    void finish() {
        // No line_read follows the last line, so it is still waiting for its check.
        check_taken_line();
        for (std::size_t i = 0; i < ignored_.size(); ++i) {
            const ignored_lines& ignored = ignored_[i];
            if (ignored.count == 0) continue;
            std::string text = "item line past the " + std::to_string(MAX_ITEMS) +
                               "th of section " + shown(script_.table.menus[i]->name) +
                               " is ignored";
            if (ignored.count > 1)
                text += ", and so are " + std::to_string(ignored.count - 1) + " more";
            script_.note(ignored.first, text);
        }
        // A stopped load is a finding, not an unreadable file: the sections loaded so far are
        // still checked.
        if (stopped_ == LOAD_TOO_MANY_MENUS)
            script_.note(stopped_line_, "a section past the " + std::to_string(MAX_MENUS) +
                                            "th: the script does not load");
        else if (stopped_ == LOAD_OUT_OF_MEMORY)
            script_.note(stopped_line_, "out of memory: the script does not load");
    }

   private:
    struct taken_line {
        long number = 0;
        std::string text;
        bool cut = false;
        // Tells a line without an original from one whose original is empty, which the string
        // alone could not.
        bool utf8 = false;
        std::string original;
        bool used = false;
        bool header = false;
    };
    struct ignored_lines {
        long first = 0;
        long count = 0;
    };

    void check_taken_line() {
        if (!line_.used) return;
        // The pointers lead into line_'s own strings, so this view holds only while line_ is
        // unchanged.
        const script_line line{line_.number, line_.text.c_str(), line_.cut,
                               line_.utf8 ? line_.original.c_str() : nullptr,
                               line_.original.size()};
        check_line(script_, line, !line_.header);
        // Cleared so that the same line is not checked a second time.
        line_.used = false;
    }

    checked_script& script_;
    taken_line line_;
    std::vector<ignored_lines> ignored_;
    load_status stopped_ = LOAD_OK;
    long stopped_line_ = 0;
};

// The order of the values matters: check_scripts keeps the largest as its result.
enum check_result { CLEAN = 0, FINDINGS = 1, UNREADABLE = 2 };

// A finding that a line gives again (a command written twice) is told once.
std::vector<finding> told_once(const std::vector<finding>& findings) {
    std::vector<finding> once;
    std::set<std::pair<long, std::string>> told;
    // Inserting fails for a line and text already seen, and the first of them keeps its place, so
    // the sorted order survives.
    for (const finding& f : findings)
        if (told.emplace(f.line, f.text).second) once.push_back(f);
    return once;
}

void print(const char* file, const std::vector<finding>& findings, FILE* out) {
    for (const finding& f : findings) {
        if (f.line > 0)
            std::fprintf(out, "%s:%ld: warning: %s\n", file, f.line, f.text.c_str());
        else
            std::fprintf(out, "%s: warning: %s\n", file, f.text.c_str());
    }
}

void report_unreadable(FILE* err, const char* file, int why) {
    std::fprintf(err, "%s: cannot read '%s': %s\n", program_name(), file,
                 why == EINVAL  ? "not a regular file"
                 : why == EFBIG ? "larger than a script can be (64 MiB)"
                                : std::strerror(why));
}

// The findings of a script the recorder saw loaded, about the file of that
// name.
check_result check_loaded(const char* file, checked_script& script, line_recorder& recorder,
                          FILE* out, FILE* err) {
    // As the program refuses to run it.
    if (loaded_text_holds_zero_bytes(script.table)) {
        std::fprintf(err, "%s: '%s' is not a menu script (it holds NUL bytes)\n", program_name(),
                     file);
        return UNREADABLE;
    }
    recorder.finish();
    check_sections(script);
    check_items(script);
    // The whole file's findings first, then in line order (the order of the
    // checks within a line).
    std::stable_sort(script.findings.begin(), script.findings.end(),
                     [](const finding& a, const finding& b) { return a.line < b.line; });
    print(file, told_once(script.findings), out);
    return script.findings.empty() ? CLEAN : FINDINGS;
}

check_result check_file(const char* file, const APP_FUNC* app_funcs, FILE* out, FILE* err) {
    FILE* stream = open_regular_file(file);
    if (!stream) {
        report_unreadable(err, file, errno);
        return UNREADABLE;
    }
    checked_script script;
    line_recorder recorder(script);
    const load_status status = load_script(stream, script.table, app_funcs, &recorder);
    // LOAD_CANNOT_OPEN cannot mean a failed open here, as the stream is open already; it is
    // reported as a script too large. errno is saved before fclose, which may change it.
    const bool failed = std::ferror(stream) != 0 || status == LOAD_CANNOT_OPEN;
    const int why = status == LOAD_CANNOT_OPEN ? EFBIG : errno;
    std::fclose(stream);
    if (failed) {
        report_unreadable(err, file, why);
        return UNREADABLE;
    }
    return check_loaded(file, script, recorder, out, err);
}

}  // namespace

int check_scripts(int count, char* const files[], const APP_FUNC* app_funcs, FILE* out, FILE* err) {
    int result = CLEAN;
    // A file that cannot be read does not stop the others: results of 1, 2 and 0 give 2. Null
    // entries are skipped, and no files at all give 0.
    for (int i = 0; i < count; ++i) {
        if (!files || !files[i]) continue;
        result = std::max(result, static_cast<int>(check_file(files[i], app_funcs, out, err)));
    }
    std::fflush(out);
    return result;
}

int check_script_text(const char* name, const char* text, std::size_t length,
                      const APP_FUNC* app_funcs, FILE* out, FILE* err) {
    checked_script script;
    line_recorder recorder(script);
    if (load_script_text(text, length, script.table, app_funcs, &recorder) == LOAD_CANNOT_OPEN) {
        report_unreadable(err, name, EFBIG);
        return UNREADABLE;
    }
    const check_result result = check_loaded(name, script, recorder, out, err);
    std::fflush(out);
    return result;
}
