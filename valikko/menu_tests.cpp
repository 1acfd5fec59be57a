// Test files for menus: read whole first (every mistake told with its line,
// and a file with one runs no test), then each test run on a fresh engine.
#include "menu_tests.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "console/cp437.h"
#include "console/files.h"
#include "console/key_names.h"
#include "console/memory_console.h"
#include "headless.h"
#include "interp/engine.h"
#include "interp/variables.h"
#include "program.h"
#include "run.h"
#include "script/codes.h"
#include "script/loader.h"
#include "script/utf8.h"

namespace {

// --- What a test file says ---------------------------------------------------

struct screen_text {
    int row;  // -1: on any row, after the previous such text
    std::string text;
};

// An expected variable as its var line gives it, in UTF-8; run_test converts the name before it
// asks the engine.
struct variable_value {
    std::string name;
    std::string value;
};

// Filled line by line by the readers below, then only read by run_test and the check functions.
struct menu_test {
    std::string name;
    int line = 0;
    std::string script;        // as written, from the test file's directory
    std::string script_shown;  // from where the tests were started
    int script_line = 0;
    std::optional<std::string> clock;
    std::string keys_text;  // as written, for the command that shows the screen
    std::vector<uint16_t> keys;
    std::vector<screen_text> screens;
    std::vector<std::string> runs;
    std::vector<variable_value> variables;
    // Empty when the test has no status line; check_status then accepts whatever status the run
    // ended with.
    std::optional<int> status;
    std::vector<std::string> goldens;
    // 0 means no check has been read yet, since lines count from 1; read_keys refuses keys once it
    // is set.
    int checks_line = 0;  // the first check's line
};

// A file with an entry in errors runs none of its tests, so tests may be half filled in that case.
struct test_file {
    std::string path;
    std::vector<menu_test> tests;
    std::vector<std::string> errors;
};

// The file-wide lines, and the test being read.
struct file_reader {
    test_file& file;
    std::string script;
    int script_line = 0;
    std::optional<std::string> clock;
    // Adding a test can move the vector's elements, which leaves an older pointer dangling.
    menu_test* test = nullptr;  // the last of file.tests: set anew as each is added
    int line = 0;
};

using keyword_reader = std::optional<std::string> (*)(file_reader&, const std::string& argument,
                                                      const std::string& text);

// Before the first test the script becomes the default that read_test copies into each new test.
// After a test line it changes that test alone, so later tests still start from the default.
std::optional<std::string> read_script(file_reader& r, const std::string&,
                                       const std::string& text) {
    if (text.empty()) return "script: needs the script's file name";
    if (r.test) {
        r.test->script = text;
        r.test->script_line = r.line;
    } else {
        r.script = text;
        r.script_line = r.line;
    }
    return std::nullopt;
}

// set_clock_text is called here for its verdict on the text; run_test turns time_fixed off before
// it applies a test's own clock, and run_menu_tests puts the settings back at the end.
std::optional<std::string> read_clock(file_reader& r, const std::string&, const std::string& text) {
    if (!set_clock_text(text.c_str()))
        return "clock: needs YYYY-MM-DD HH:MM:SS, not '" + text + "'";
    (r.test ? r.test->clock : r.clock) = text;
    return std::nullopt;
}

std::optional<std::string> read_test(file_reader& r, const std::string&, const std::string& text) {
    if (text.empty()) return "test: needs the test's name";
    // Names are unique within one file, because the ok and FAIL lines tell tests apart by name
    // alone.
    for (const menu_test& t : r.file.tests)
        if (t.name == text)
            return "a second test named '" + text + "' (the first is on line " +
                   std::to_string(t.line) + ")";
    menu_test& t = r.file.tests.emplace_back();
    t.name = text;
    t.line = r.line;
    // The defaults are copied now, so the test keeps them unless its own script or clock line
    // replaces them.
    t.script = r.script;
    t.script_line = r.script_line;
    t.clock = r.clock;
    r.test = &t;
    return std::nullopt;
}

std::optional<std::string> read_keys(file_reader& r, const std::string&, const std::string& text) {
    if (text.empty()) return "keys: needs the keys to type";
    // Every check is made on the run's end, after all of its keys.
    if (r.test->checks_line)
        return "keys after a check (line " + std::to_string(r.test->checks_line) +
               "): the checks are made when the run has ended, so a test's keys come first";
    // Parsed while reading, so a misspelt key is reported with its line and stops the file before
    // any test runs.
    const key_names_result keys = parse_key_names(text);
    if (!keys.error.empty()) return "keys: " + keys.error;
    r.test->keys.insert(r.test->keys.end(), keys.keys.begin(), keys.keys.end());
    // Several keys lines add up: the texts are joined with nothing between them, in step with the
    // key list.
    r.test->keys_text += text;
    return std::nullopt;
}

std::optional<std::string> read_screen(file_reader& r, const std::string&,
                                       const std::string& text) {
    if (text.empty()) return "screen: needs the text the screen shows";
    // Row -1 makes check_screen search for the text; the order of these lines matters there.
    r.test->screens.push_back({-1, text});
    return std::nullopt;
}

std::optional<std::string> read_row(file_reader& r, const std::string& argument,
                                    const std::string& text) {
    char* end = nullptr;
    const long row = std::strtol(argument.c_str(), &end, 10);
    // strtol gives 0 for an empty argument and stops at the first character that is no digit, so
    // both are tested: "" and "5x" are refused, "5" passes.
    if (argument.empty() || *end || row < 0 || row >= MemoryConsole::HEIGHT)
        return "row N: needs a row number 0-24, not '" + argument + "'";
    // An empty text is accepted here, unlike for screen: it says that the row is blank.
    r.test->screens.push_back({static_cast<int>(row), text});
    return std::nullopt;
}

std::optional<std::string> read_runs(file_reader& r, const std::string&, const std::string& text) {
    if (text.empty()) return "runs: needs the System line the run runs";
    r.test->runs.push_back(text);
    return std::nullopt;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // For "  a b " the first non-blank is at 2 and the last at 4, so 3 characters are taken: "a
    // b".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::string> read_var(file_reader& r, const std::string&, const std::string& text) {
    // Only the first '=' divides, so a value may hold more of them: "A = b=c" gives the name "A"
    // and the value "b=c".
    const std::size_t equals = text.find('=');
    const std::string name = trimmed(text.substr(0, equals));
    if (equals == std::string::npos || name.empty())
        return "var: needs NAME = VALUE, not '" + text + "'";
    std::string value = text.substr(equals + 1);
    // One blank after the '=' belongs to the notation; a second one would be part of the value.
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    // Blanks at a value's ends are written inside double quotes.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    // Reached with the quotes removed: the text `A = " x "` gives a value of a blank, x and a
    // blank. A single '"' is shorter than two characters and stays as it is.
    r.test->variables.push_back({name, value});
    return std::nullopt;
}

std::optional<std::string> read_status(file_reader& r, const std::string&,
                                       const std::string& text) {
    char* end = nullptr;
    const long status = std::strtol(text.c_str(), &end, 10);
    // The same two tests as in read_row keep an empty text from passing as 0; the upper bound is
    // the largest exit status a process can hand to its parent.
    if (text.empty() || *end || status < 0 || status > 255)
        return "status: needs a number 0-255, not '" + text + "'";
    r.test->status = static_cast<int>(status);
    return std::nullopt;
}

std::optional<std::string> read_golden(file_reader& r, const std::string&,
                                       const std::string& text) {
    if (text.empty()) return "golden: needs the file the screen is compared with";
    r.test->goldens.push_back(text);
    return std::nullopt;
}

// One keyword with the rules read_line applies before it calls the reader; readers of in_test
// keywords may therefore use r.test without testing it.
struct keyword_row {
    const char* name;
    bool takes_argument;  // row N
    bool in_test;         // only after a test: line
    keyword_reader read;
};

// A new keyword needs a row here and a mention in read_line's "unknown keyword" message. One
// marked in_test counts as a check there unless its reader is read_keys.
const keyword_row KEYWORDS[] = {
    {"script", false, false, read_script}, {"clock", false, false, read_clock},
    {"test", false, false, read_test},     {"keys", false, true, read_keys},
    {"screen", false, true, read_screen},  {"row", true, true, read_row},
    {"runs", false, true, read_runs},      {"var", false, true, read_var},
    {"status", false, true, read_status},  {"golden", false, true, read_golden},
};

// Null when the name is not in the table; the comparison is exact, so capitals are not accepted.
const keyword_row* keyword_named(const std::string& name) {
    for (const keyword_row& row : KEYWORDS)
        if (name == row.name) return &row;
    return nullptr;
}

// Errors are collected rather than printed, so one pass over the file reports the mistakes of all
// its lines.
void add_error(test_file& file, int line, const std::string& what) {
    file.errors.push_back(file.path + ":" + std::to_string(line) + ": error: " + what);
}

// One line: `keyword: text`; the text starts after the colon and one blank,
// and its trailing blanks are cut.
std::optional<std::string> read_line(file_reader& r, const std::string& line) {
    // Checked first, because the later messages quote the line and the run converts its text from
    // UTF-8.
    if (read_as_utf8(line.data(), line.size(), false) == utf8_reading::not_utf8)
        return std::string("the line is not UTF-8 (test files are UTF-8)");
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return "'" + line + "' is no 'keyword: text' line";
    const std::string head = trimmed(line.substr(0, colon));
    // head is trimmed, so a blank in it stands between two words: "row 5" gives the word "row" and
    // the argument "5".
    const std::size_t blank = head.find(' ');
    const std::string word = head.substr(0, blank);
    const std::string argument = blank == std::string::npos ? "" : trimmed(head.substr(blank));
    const keyword_row* keyword = keyword_named(word);
    // Both directions are refused: "row: x" lacks its number, and "screen 3: x" has one too many.
    if (!keyword || (keyword->takes_argument != (blank != std::string::npos)))
        return "unknown keyword '" + head +
               "' (script, clock, test, keys, screen, row N, runs, var, status, golden)";
    if (keyword->in_test && !r.test)
        return "'" + word + "' belongs to a test: write 'test: NAME' before it";
    // Set before the reader runs, so a check line counts even when its text turns out to be wrong.
    // Later checks keep the first line's number.
    if (keyword->in_test && keyword->read != read_keys && !r.test->checks_line)
        r.test->checks_line = r.line;
    // Cut at the first colon of the line, so colons inside the text, as in a clock time, are kept.
    std::string text = line.substr(colon + 1);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    // A text of blanks only gives npos, and npos + 1 is 0: it becomes empty, which most readers
    // report as missing.
    text.erase(text.find_last_not_of(" \t") + 1);
    return keyword->read(r, argument, text);
}

// On failure `why` holds the reason and `text` may already hold the part that was read, so a
// caller has to look at the result first.
bool read_file_text(const std::string& path, std::string& text, std::string& why) {
    FILE* file = open_regular_file(path.c_str());
    if (!file) {
        why = errno == EINVAL ? "not a regular file" : std::strerror(errno);
        return false;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // has to be asked before the file is closed.
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) why = "a read error";
    return !failed;
}

// The lines of a text, their line feeds cut (no iostreams: they would
// bring the C++ locale machinery into every start of the program).
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        // A line feed at the very end starts no further line: "a\n" gives one line, "a\n\nb" gives
        // three with an empty one in the middle, and an empty text gives none.
        at = end + 1;
    }
    return lines;
}

bool write_file_text(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first in the condition, so the file is closed even after a short write.
    // Buffered data may only reach the disk here, so its result counts too.
    return std::fclose(file) == 0 && written;
}

// "a/b" gives "a", "/b" gives "/", and "b" gives "." for the current directory.
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A note after the text: a '#' between blanks (or before the line's end)
// that follows a blank, outside double quotes, begins one.
std::string without_comment(const std::string& line) {
    bool quoted = false;
    // Starts at 1 because the character before is looked at; a '#' in the first column is left to
    // read_test_file, which skips the whole line.
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        const bool blank_before = line[i - 1] == ' ' || line[i - 1] == '\t';
        const bool blank_after = i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t';
        // "keys: x # note" becomes "keys: x ", whose last blank read_line cuts. In "row 3: #1" the
        // '#' has no blank after it and stays.
        if (!quoted && line[i] == '#' && blank_before && blank_after) return line.substr(0, i);
    }
    return line;
}

test_file read_test_file(const std::string& path) {
    // The reader below refers to this object, and its readers append to file.tests directly.
    test_file file{path, {}, {}};
    std::string text, why;
    if (!read_file_text(path, text, why)) {
        file.errors.push_back(path + ": error: cannot read the test file: " + why);
        return file;
    }
    file_reader reader{file, {}, 0, {}, nullptr, 0};
    for (std::string line : lines_of(text)) {
        // Counted before blank lines and notes are skipped, so the numbers match what an editor
        // shows.
        ++reader.line;
        // Lets files with CR LF line ends read the same as those with LF alone.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = without_comment(line);
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        if (const auto error = read_line(reader, line)) add_error(file, reader.line, *error);
    }
    // Reported only when nothing else is wrong; otherwise the missing test may just follow from
    // another mistake.
    if (file.tests.empty() && file.errors.empty())
        file.errors.push_back(path +
                              ": error: the file holds no test (each begins with 'test: NAME')");
    const std::string directory = directory_of(path);
    for (menu_test& t : file.tests) {
        if (t.script.empty())
            add_error(file, t.line,
                      "test '" + t.name + "' has no script: write 'script: FILE' before it");
        // With the test file t/a and the script m, the run opens "m" from inside t, while the
        // command shown to the user names "t/m". An absolute name or a file in the current
        // directory needs no prefix.
        t.script_shown =
            directory == "." || t.script[0] == '/' ? t.script : directory + "/" + t.script;
    }
    return file;
}

// --- Running a test ----------------------------------------------------------

// The System lines a dry run tells, as the shell would get them.
std::vector<std::string>* told_lines = nullptr;
// The hook gets the line and nothing else, so the list to fill is reached through told_lines;
// outside a run it is null and the line is dropped.
void record_told_line(const std::string& line) {
    if (told_lines) told_lines->push_back(line);
}

// What one run left behind, copied out of the engine and the console so that judging can happen
// after both are gone.
struct test_run {
    int status = 0;
    std::vector<std::string> rows;                   // UTF-8, trailing blanks cut
    std::string screen;                              // the rows as --screen writes them
    std::vector<std::string> told;                   // in the user's charset
    std::vector<std::optional<std::string>> values;  // of the test's variables, UTF-8
};

// Bytes that are control codes elsewhere also come out through append_glyph, so the result can be
// compared with what a test file spells out.
std::string cp437_as_utf8(const std::string& text) {
    std::string out;
    for (char c : text) append_glyph(out, static_cast<unsigned char>(c), Charset::utf8);
    return out;
}

std::string utf8_as_cp437(const std::string& text) {
    std::string out(text.size() + 1, '\0');
    const cp437_text converted = utf8_to_cp437(text.data(), text.size(), out.data(), out.size());
    // The buffer was made one byte larger than the UTF-8 text; it is cut to the length the
    // conversion reports, so no padding zeros remain in the string.
    out.resize(converted.length);
    return out;
}

// A told line for a person to read: in UTF-8 as it is, from another charset
// as code page 437, which it mostly is. Its control characters are their
// glyphs either way: a FAIL is one line, and sends the terminal no control.
std::string told_as_utf8(const std::string& line) {
    if (terminal_charset() != Charset::utf8) return cp437_as_utf8(line);
    std::string out;
    for (const char c : line) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above pass unchanged, since they belong to UTF-8 sequences that must
        // stay whole.
        if (byte < 0x20 || byte == 0x7F)
            append_glyph(out, byte, Charset::utf8);
        else
            out += c;
    }
    return out;
}

test_run run_test(const menu_test& test, const APP_FUNC* app_funcs) {
    test_run found;
    // Each run starts from a reset engine and is reset again at the end, so variables and menus of
    // one test do not reach the next.
    reset_engine();
    run_settings& settings = engine().settings;
    // Without this a test that has no clock line could run on the fixed time of the test before
    // it.
    settings.time_fixed = false;
    if (test.clock) set_clock_text(test.clock->c_str());
    // Points into a local object, so it is set back to null as soon as run_script returns.
    told_lines = &found.told;
    MemoryConsole screen;
    screen.set_shell_enabled(false);
    // The whole input is queued before the run starts; when it is used up, the next key read
    // throws input_ended instead of waiting.
    for (uint16_t key : test.keys) screen.push_key(key);
    run_request request;
    request.console = &screen;
    request.exit_code = true;
    request.lookup = script_lookup::as_named;
    request.refuse_binary = true;
    found.status = run_script(test.script.c_str(), app_funcs, request);
    told_lines = nullptr;
    for (int row = 0; row < MemoryConsole::HEIGHT; ++row)
        found.rows.push_back(screen_row_text(screen, row));
    found.screen = screen_as_text(screen, screen_form::text);
    for (const variable_value& v : test.variables) {
        // Has to come before the reset below. A null answer is kept as an empty optional, so
        // check_variables can tell a missing variable from one whose value is empty.
        const char* value = get_variable(utf8_as_cp437(v.name).c_str());
        found.values.push_back(value ? std::optional(cp437_as_utf8(decoded_text(value)))
                                     : std::nullopt);
    }
    reset_engine();
    return found;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// A word in single quotes, as a shell reads it back.
std::string single_quoted(const std::string& text) {
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
    // added and the word opened again: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A file's name as a shell reads it back: as it is when no character of it
// means anything to a shell.
std::string shell_word(const std::string& text) {
    const char plain[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+,:=@%-";
    // An empty name also goes to single_quoted and becomes '', since an unquoted empty word would
    // vanish from the command line.
    if (!text.empty() && text.find_first_not_of(plain) == std::string::npos) return text;
    return single_quoted(text);
}

// The command that shows a test's final screen, for a failure about it.
std::string screen_command(const menu_test& test) {
    std::string command =
        std::string(program_name()) + " --dry-run --keys " + single_quoted(test.keys_text);
    if (test.clock) command += " --clock " + single_quoted(*test.clock);
    // Uses script_shown, because the command is typed where the tests were started and not in the
    // test file's directory.
    return command + " --screen " + shell_word(test.script_shown);
}

// --- Comparing ---------------------------------------------------------------

void check_screen(const menu_test& test, const test_run& found, std::vector<std::string>& why) {
    // row and from mark the place just after the last screen text found; the next search starts
    // there. A row check and a text that was not found leave them alone.
    int row = 0;
    std::size_t from = 0;
    std::string previous;
    for (const screen_text& expected : test.screens) {
        if (expected.row >= 0) {
            // The whole row has to match, its trailing blanks aside, whereas a screen text may be
            // any part of a row.
            if (found.rows[expected.row] != expected.text)
                why.push_back("row " + std::to_string(expected.row) + ": expected " +
                              quoted(expected.text) + ", found " +
                              quoted(found.rows[expected.row]));
            continue;
        }
        int at = -1;
        for (int r = row; r < MemoryConsole::HEIGHT && at < 0; ++r) {
            // from applies only to the row of the last match. With "File Edit" on row 2, "File"
            // sets row 2 and from 4, and "Edit" is then found at column 5. The same text asked for
            // twice has to stand there twice.
            const std::size_t column = found.rows[r].find(expected.text, r == row ? from : 0);
            if (column == std::string::npos) continue;
            at = r;
            row = r;
            from = column + expected.text.size();
        }
        if (at >= 0) {
            previous = expected.text;
            continue;
        }
        // A second search over the whole screen serves only the message: it tells a text that is
        // missing from one in the wrong order. The latter needs an earlier match, so previous is
        // filled when it is quoted.
        int anywhere = -1;
        for (int r = 0; r < MemoryConsole::HEIGHT && anywhere < 0; ++r)
            if (found.rows[r].find(expected.text) != std::string::npos) anywhere = r;
        if (anywhere < 0)
            why.push_back("screen: " + quoted(expected.text) + " stands on no row");
        else
            why.push_back("screen: " + quoted(expected.text) + " stands on row " +
                          std::to_string(anywhere) + ", not after " + quoted(previous) + " (row " +
                          std::to_string(row) + ")");
    }
}

void check_runs(const menu_test& test, const test_run& found, std::vector<std::string>& why) {
    // The expected lines have to occur in this order, but others may run between them: with a, b,
    // c told, "a" and "c" pass, while "c" and then "a" fails for "a".
    std::size_t next = 0;
    std::string previous;
    for (const std::string& expected : test.runs) {
        // Compared as the dry run tells it: in the user's charset.
        const std::string line = cp437_to_locale_text(utf8_as_cp437(expected));
        std::size_t at = next;
        while (at < found.told.size() && found.told[at] != line) ++at;
        if (at < found.told.size()) {
            // Each told line serves one expectation, so a command expected twice has to run twice.
            next = at + 1;
            previous = expected;
            continue;
        }
        std::string ran;
        for (const std::string& told : found.told)
            ran += (ran.empty() ? "" : ", ") + quoted(told_as_utf8(told));
        // True when the line ran, but only at or before the last one matched; the message then
        // names that one instead of saying it did not run.
        const bool earlier =
            std::find(found.told.begin(), found.told.end(), line) != found.told.end();
        why.push_back("runs: " + quoted(expected) +
                      (earlier ? " ran only before " + quoted(previous) : " did not run") +
                      (ran.empty() ? "; nothing ran" : "; ran " + ran));
    }
}

void check_variables(const menu_test& test, const test_run& found, std::vector<std::string>& why) {
    for (std::size_t i = 0; i < test.variables.size(); ++i) {
        const variable_value& expected = test.variables[i];
        // values was filled by run_test in the order of test.variables, so the same index belongs
        // to the same variable.
        if (!found.values[i])
            why.push_back("var " + expected.name + ": the script has no such variable");
        else if (*found.values[i] != expected.value)
            why.push_back("var " + expected.name + ": expected " + quoted(expected.value) +
                          ", found " + quoted(*found.values[i]));
    }
}

std::string status_meaning(int status) {
    // These two statuses come from the keys given rather than from the script's Exit, which the
    // bare number would not tell.
    if (status == EXIT_NO_KEY_WAITED) return " (the run waited for no key)";
    if (status == EXIT_KEYS_ENDED) return " (the keys ran out before Exit)";
    return "";
}

void check_status(const menu_test& test, const test_run& found, std::vector<std::string>& why) {
    // The meaning is added to the status found, not to the one expected, since that is the one to
    // be explained.
    if (test.status && *test.status != found.status)
        why.push_back("status: expected " + std::to_string(*test.status) + ", found " +
                      std::to_string(found.status) + status_meaning(found.status));
}

// The rows that differ, the first ones in full.
std::string golden_difference(const std::string& expected, const std::string& found) {
    const std::vector<std::string> want = lines_of(expected), have = lines_of(found);
    const std::size_t rows = std::max(want.size(), have.size());
    constexpr int SHOWN = 3;
    std::string numbers, shown;
    int differing = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        // A row one side lacks counts as empty, so a file that ends early differs only where the
        // other has text.
        const std::string a = r < want.size() ? want[r] : "", b = r < have.size() ? have[r] : "";
        if (a == b) continue;
        numbers += (differing ? ", " : "") + std::to_string(r);
        // All differing row numbers are listed, but only three rows are quoted: with rows 1 to 5
        // different, 1, 2 and 3 are shown and "; ..." follows.
        if (differing < SHOWN)
            shown +=
                "; row " + std::to_string(r) + " expected " + quoted(a) + ", found " + quoted(b);
        ++differing;
    }
    // Called for texts that are not equal, so no differing row means that only blank rows at the
    // end or the last line feed differ.
    if (differing == 0) return "the file is not " + std::to_string(MemoryConsole::HEIGHT) + " rows";
    return (differing == 1 ? "row " : "rows ") + numbers + " differ" + shown +
           (differing > SHOWN ? "; ..." : "");
}

void check_goldens(const menu_test& test, const test_run& found, bool update,
                   std::vector<std::string>& why, FILE* errors) {
    for (const std::string& golden : test.goldens) {
        std::string expected, cause;
        // Read even when updating, so that a file that already matches is neither rewritten nor
        // reported as written.
        const bool read = read_file_text(golden, expected, cause);
        if (update) {
            if (read && expected == found.screen) continue;
            // A golden that was written adds no reason, so with update the test fails here only
            // when the file cannot be written.
            if (!write_file_text(golden, found.screen))
                why.push_back("golden " + golden + ": cannot write it: " + std::strerror(errno));
            else
                std::fprintf(errors, "%s: wrote %s\n", program_name(), golden.c_str());
            continue;
        }
        if (!read)
            why.push_back("golden " + golden + ": cannot read it (" + cause +
                          "): --update writes it");
        else if (expected != found.screen)
            why.push_back("golden " + golden + ": " + golden_difference(expected, found.screen));
    }
}

// The reasons the test failed; none when it passed.
std::vector<std::string> judge(const menu_test& test, const test_run& found, bool update,
                               FILE* errors) {
    std::vector<std::string> why;
    check_screen(test, found, why);
    // Noted before the other checks add their reasons, because only failures about the screen call
    // for the command that shows it.
    const bool screen_failed = !why.empty();
    check_runs(test, found, why);
    check_variables(test, found, why);
    check_status(test, found, why);
    const std::size_t before_goldens = why.size();
    check_goldens(test, found, update, why, errors);
    // A larger count than before_goldens means a golden failed, which is about the screen as well.
    // A wrong variable, status or command line alone adds no command.
    if (screen_failed || why.size() > before_goldens)
        why.push_back("the screen: " + screen_command(test));
    return why;
}

// --- Files -------------------------------------------------------------------

// Whether the script loads as a run would load it; the reason when not.
std::optional<std::string> script_trouble(const std::string& script, const APP_FUNC* app_funcs) {
    const std::string path = script_file_name(script);
    FILE* file = open_regular_file(path.c_str());
    if (!file)
        return "cannot read the script '" + path +
               "': " + (errno == EINVAL ? "not a regular file" : std::strerror(errno));
    // Loading fills the engine's shared menu table, so it is emptied before the trial and again
    // after it; the reason is put into words before the second reset.
    reset_engine();
    const load_status status = load_script(file, menu_table(), app_funcs);
    std::fclose(file);
    std::optional<std::string> trouble;
    if (status != LOAD_OK)
        trouble =
            "the script '" + path + "' does not load: " + cp437_as_utf8(load_error_text(status));
    else if (loaded_text_holds_zero_bytes(menu_table()))
        trouble = "'" + path + "' is not a menu script (it holds NUL bytes)";
    reset_engine();
    return trouble;
}

// The working directory while a file's tests run: the file's own.
class working_directory {
   public:
    // O_PATH: the way back needs no right to read the directory. Without a
    // way back the directory is not entered (the next file's path would be
    // taken from the wrong one).
    explicit working_directory(const std::string& directory)
        : previous_(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
        // The order matters: chdir is tried only once the descriptor for the way back is open, and
        // errno then tells run_file why it failed.
        entered_ = previous_ >= 0 && chdir(directory.c_str()) == 0;
    }
    ~working_directory() {
        // Goes back even when the directory was not entered, which changes nothing, and closes the
        // descriptor in both cases.
        if (previous_ >= 0) {
            (void)!fchdir(previous_);
            close(previous_);
        }
    }
    // A copy would go back and close the same descriptor a second time.
    working_directory(const working_directory&) = delete;
    working_directory& operator=(const working_directory&) = delete;
    bool entered() const { return entered_; }

   private:
    int previous_;
    bool entered_ = false;
};

struct tally {
    int passed = 0;
    int failed = 0;
    // Set when a file's errors kept its tests from running; it decides the exit code whatever the
    // counts say.
    bool unreadable = false;
};

void run_file(const std::string& path, const APP_FUNC* app_funcs, bool update, FILE* out,
              FILE* errors, tally& count) {
    // Read before the directory is changed, because the path is relative to where the tests were
    // started.
    test_file file = read_test_file(path);
    // Lives to the end of the function, early return included, so the next file's path is again
    // taken from the starting directory. Scripts and goldens are opened while it is in force.
    const working_directory here(directory_of(path));
    if (file.errors.empty() && !here.entered())
        file.errors.push_back(path +
                              ": error: cannot enter its directory: " + std::strerror(errno));
    std::set<std::string> checked;
    for (const menu_test& t : file.tests) {
        // Skips scripts already tried and, once there is an error, the rest: at most one script is
        // reported, and none when the file itself has mistakes.
        if (!file.errors.empty() || !checked.insert(t.script).second) continue;
        if (const auto trouble = script_trouble(t.script, app_funcs))
            add_error(file, t.script_line, *trouble);
    }
    // Decided after all scripts were tried, so no test runs and no golden is written for a file
    // with an error.
    if (!file.errors.empty()) {
        for (const std::string& error : file.errors) std::fprintf(errors, "%s\n", error.c_str());
        std::fflush(errors);
        count.unreadable = true;
        return;
    }
    for (const menu_test& t : file.tests) {
        const std::vector<std::string> why = judge(t, run_test(t, app_funcs), update, errors);
        if (why.empty()) {
            ++count.passed;
            std::fprintf(out, "ok %s\n", t.name.c_str());
        } else {
            ++count.failed;
            std::string all;
            // Joined with "; " so that a test gives one line however many checks failed.
            for (const std::string& w : why) all += (all.empty() ? "" : "; ") + w;
            std::fprintf(out, "FAIL %s: %s\n", t.name.c_str(), all.c_str());
        }
        std::fflush(out);
    }
}

}  // namespace

int run_menu_tests(const std::vector<char*>& files, const APP_FUNC* app_funcs, bool update,
                   FILE* out, FILE* errors) {
    run_settings& settings = engine().settings;
    // A full copy, since the tests also change the clock settings; it is assigned back through the
    // reference after the last file.
    const run_settings saved = settings;
    // Commands are always told, never run: a test has no side effects.
    settings.dry_run = true;
    settings.would_run = record_told_line;
    tally count;
    for (const char* path : files) run_file(path, app_funcs, update, out, errors, count);
    settings = saved;
    std::fprintf(out, "%d passed, %d failed\n", count.passed, count.failed);
    std::fflush(out);
    // Comes before the failure count: one file with errors gives 2 even if tests in other files
    // failed, which alone would give 1.
    if (count.unreadable) return 2;
    return count.failed ? 1 : 0;
}
