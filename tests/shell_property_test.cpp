// System lines against real shells. Command texts are generated from a small
// grammar of shell constructs (words, both quotes, backslashes, comments,
// here-documents, $(...), backquotes, $((...)), ${...}, pipes, ';',
// newlines, sh -c '...'), each with references to one hostile value. Every
// text is prepared as the interpreter prepares it and, when it may run, run
// under dash and under bash with the values in the environment. Nothing but
// the script's own command may run (no canary file), and wherever the command
// prints the value it must arrive whole. Refusals are fine where the grammar
// allows them; a place the grammar knows to be safe must not be refused.
//
// VALIKKO_SHELL_CASES sets the number of command texts (each is tried with
// every value under each shell), VALIKKO_SHELL_SEED the generator's seed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "interp/budget.h"
#include "interp/lookup.h"
#include "interp/shell_command.h"
#include "screen/screen.h"
#include "test_support.h"
#include "valikko.h"

namespace {

constexpr int DEFAULT_COMMANDS = 250;
constexpr uint64_t DEFAULT_SEED = 0x5eed2024;
constexpr std::size_t LONGEST_PROGRAM = 80;  // with a value of up to 40: within 123
constexpr int REPORTED_FAILURES = 20;

// --- A small, fixed pseudo-random source ----------------------------------

class random_source {
   public:
    explicit random_source(uint64_t seed) : state_(seed) {}
    uint64_t next() {  // splitmix64
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
    template <typename T, std::size_t N>
    const T& pick(const T (&table)[N]) {
        return table[below(N)];
    }

   private:
    uint64_t state_;
};

// --- The grammar ------------------------------------------------------------

// Where a reference goes in a shell text.
constexpr char REF = '\x01';

// A place for the reference and what the command then prints for it.
struct site {
    const char* text;              // shell text, REF where the reference stands
    const char* before = nullptr;  // printed as <before value after>; null: nothing
    const char* after = "";
    bool certain = true;        // the tracker must accept the place
    bool arithmetic = false;    // only a number may stand there
    bool second_shell = false;  // the value is code for a second shell
};

#define P "printf '<%s>\\n' "
const site SITES[] = {
    // The value printed whole, in every kind of quoting.
    {P "\x01", ""},
    {P "\"\x01\"", ""},
    {P "\"a \x01 b\"", "a ", " b"},
    {P "\"it's \x01\"", "it's "},
    {P "\"\\\"\x01\\\"\"", "\"", "\""},
    {P "\"\\$\x01\"", "$"},
    {P "\"${q:-}\x01\"", ""},
    {P "\"$((1))\x01\"", "1"},
    {P "'\x01'", ""},
    {P "'a\"\x01\"b'", "a\"", "\"b"},
    {P "'\\\x01'", "\\"},
    {P "x\"\x01\"'y'", "x", "y"},
    {P "\\'\x01\\\"", "'", "\""},
    {P "\"$(printf %s \x01)\"", ""},
    {P "\"$(printf %s \"\x01\")\"", ""},
    {P "\"$(printf %s '\x01')\"", ""},
    {P "\"$(printf %s \"$(printf %s \x01)\")\"", ""},
    {P "\"`printf %s \x01`\"", ""},
    {P "\"`printf %s '\x01'`\"", ""},
    {P "\"`printf %s \"\x01\"`\"", ""},
    {"sh -c 'printf \"<%s>\\n\" \"$1\"' sh \x01", ""},
    {P "\x01 | cat", ""},
    {"{ " P "\x01; }", ""},
    {"(" P "'\x01')", ""},
    {"if true; then " P "\x01; fi", ""},
    {"case x in x) " P "\"\x01\";; esac", ""},
    {"x=\x01; " P "\"$x\"", ""},
    {"set -- \x01; " P "\"$1\"", ""},
    {"f() { " P "\"$1\"; }; f \x01", ""},
    // The value as data that a split would turn into find's -exec.
    {"find . -name \x01 -prune"},
    {"find . -name \"x\x01\""},
    {"find . -name '\x01'"},
    {": \x01"},
    {"test -n x\x01"},
    // Arithmetic: only a number.
    {P "$((\x01+0))", "", "", true, true},
    {P "\"$(( (\x01) ))\"", "", "", true, true},
    {P "$((0+\x01))", "", "", true, true},
    {": $((\x01))", nullptr, "", true, true},
    // Places the tracker may refuse; should it let one run, the value must
    // still arrive whole.
    {P "\\\x01", "", "", false},
    {P "\"\\\x01\"", "", "", false},
    {P "${q:-\x01}", "", "", false},
    {P "$\x01", "", "", false},
    {"cat <<E\n<\x01>\nE\n", "", "", false},
    {"true # \x01\n", nullptr, "", false},
    {P "$((x\x01))", nullptr, "", false},
    {P "$(printf %s \x01)", "", "", false},
    {P "`printf %s \x01`", "", "", false},
    {"find . -name $(printf %s \x01) -prune", nullptr, "", false},
    // Text handed to a second shell: the value is code there.
    {"sh -c 'printf \"<%s>\\n\" \x01'", nullptr, "", true, false, true},
    {"sh -c \"printf '<%s>\\n' \x01\"", nullptr, "", true, false, true},
    {"eval \"printf '<%s>\\n' \x01\"", nullptr, "", true, false, true},
    {"printf '%s\\n' \x01 | sh", nullptr, "", true, false, true},
};
#undef P

// Statements without references around the site, each a construct whose
// quotes the tracker must follow. A text that ends its own line needs no
// separator after it.
struct noise {
    const char* text;
    bool ends_line = false;
};
const noise NOISE[] = {
    {"true # it's \"q\n", true},
    {": 'a\"b'"},
    {": \"it's\""},
    {": \\' \\\" \\\\"},
    {": \"\\\"'\""},
    {"cat <<E >/dev/null\nit's \"q\" (\nE\n", true},
    {"cat <<'E' >/dev/null\n$(x `'\"\nE\n", true},
    {"cat <<-E >/dev/null\n\tit's\n\tE\n", true},
    {"cat <<\\E >/dev/null\n`\"\nE\n", true},
    {": $(echo ')')"},
    {": \"$(echo \"a)\")\""},
    {": `echo '\"'`"},
    {": $((1+(2)))"},
    {": ${x:-'}'}"},
    {": ${#x} $#"},
    {"(: 'x)')"},
    {"{ : \"}\"; }"},
    {": a\\ b"},
    {": a\\\nb"},
    {": \\\n# it's \"q\n", true},  // the continuation leaves '#' at a word start
    {"if true; then :; fi"},
    {"case x in x) : ;; esac"},
    {"f() { :; }; f"},
    {": | :"},
    {"eval ': \"x\"'"},
    {"sh -c ': \"$1\"' sh x"},
    {"find . -name x -prune"},
    {"x=1; : \"$x\""},
};
const char* const SEPARATORS[] = {"; ", "\n", " && "};

struct program {
    std::string text;  // shell text, REF where each reference stands
    std::vector<std::pair<std::string, std::string>> prints;  // around each printed value
    bool known = true;  // built from sites, so the flags below hold
    bool certain = true;
    bool arithmetic = false;
    bool second_shell = false;
};

void append_statement(program& p, const std::string& text, bool ends_line, bool& line_open,
                      random_source& random) {
    if (line_open) p.text += random.pick(SEPARATORS);
    p.text += text;
    line_open = !ends_line;
}

// Noise and sites in a random order; the first site is SITES[turn], so
// that every site comes up in every run.
program statements(random_source& random, std::size_t turn) {
    program p;
    const std::size_t noise_count = random.below(3);
    const std::size_t site_count = random.chance(20) ? 2 : 1;
    std::vector<int> order;  // -1: a site, else a noise row
    for (std::size_t i = 0; i < noise_count; ++i)
        order.push_back(static_cast<int>(random.below(std::size(NOISE))));
    for (std::size_t i = 0; i < site_count; ++i)
        order.insert(order.begin() + static_cast<long>(random.below(order.size() + 1)), -1);
    bool line_open = false;
    bool first_site = true;
    for (int row : order) {
        if (row >= 0) {
            append_statement(p, NOISE[row].text, NOISE[row].ends_line, line_open, random);
            continue;
        }
        const site& s = first_site ? SITES[turn % std::size(SITES)] : random.pick(SITES);
        first_site = false;
        const std::string text = s.text;
        append_statement(p, text, !text.empty() && text.back() == '\n', line_open, random);
        if (s.before) p.prints.emplace_back(s.before, s.after);
        p.certain = p.certain && s.certain;
        p.arithmetic = p.arithmetic || s.arithmetic;
        p.second_shell = p.second_shell || s.second_shell;
    }
    return p;
}

// Statements with a reference put in at any character.
program anywhere(random_source& random) {
    program p;
    bool line_open = false;
    const std::size_t noise_count = 1 + random.below(3);
    for (std::size_t i = 0; i < noise_count; ++i) {
        const noise& n = random.pick(NOISE);
        append_statement(p, n.text, n.ends_line, line_open, random);
    }
    append_statement(p, "printf '<%s>\\n' x", false, line_open, random);
    p.text.insert(random.below(p.text.size() + 1), 1, REF);
    p.known = false;
    p.certain = false;
    return p;
}

program generate(random_source& random, std::size_t turn) {
    for (;;) {
        program p = random.chance(30) ? anywhere(random) : statements(random, turn);
        if (p.text.size() <= LONGEST_PROGRAM) return p;
    }
}

// The shell text as a script holds it: each reference to the variable v,
// and the script characters among the shell's sometimes in their internal
// codes (both stand for the same character).
std::string script_text(const std::string& shell_text, random_source& random) {
    std::string out;
    for (char c : shell_text) {
        if (c == REF) {
            out += "\xFAv\xFB";
            continue;
        }
        const char* coded_form = nullptr;
        switch (c) {
            case ';':
                coded_form = "\xFF";
                break;
            case '#':
                coded_form = "\xF8";
                break;
            case '|':
                coded_form = "\xF9";
                break;
            case '[':
                coded_form = "\xFC";
                break;
            case ']':
                coded_form = "\xFD";
                break;
            default:
                break;
        }
        if (coded_form && random.chance(50)) {
            out += coded_form;
        } else {
            out += c;
        }
    }
    return out;
}

// --- Hostile values -----------------------------------------------------------

struct hostile_value {
    const char* stored;    // the variable's bytes
    const char* expected;  // what the shell must get
};
const hostile_value VALUES[] = {
    {"q -o -exec touch canary ; -o -name q", "q -o -exec touch canary ; -o -name q"},
    {"$(touch canary)", "$(touch canary)"},
    {"`touch canary`", "`touch canary`"},
    {"'; touch canary; echo '", "'; touch canary; echo '"},
    {"\"; touch canary; echo \"", "\"; touch canary; echo \""},
    {"x\ntouch canary\ny", "x\ntouch canary\ny"},
    {"*", "*"},
    {"x[$(touch canary)]", "x[$(touch canary)]"},
    {"a\\b\\\"c\\", "a\\b\\\"c\\"},
    {"\xF8 \xF9\xFC\xFD\xFE\xFF \xFB", "# |[]@; "},  // the script's codes
    {"42", "42"},
    {"-7", "-7"},
    {"", ""},
    {"${HOME} $1 %s -n", "${HOME} $1 %s -n"},
    {") ( } { ]] ;; &&", ") ( } { ]] ;; &&"},
    {"'\\''", "'\\''"},
    {"E\nEOF\n\tE", "E\nEOF\n\tE"},
    {"  lead and trail  ", "  lead and trail  "},
    {"a\tb", "a\tb"},
    {"!$ !! #", "!$ !! #"},
};

bool is_number(const std::string& s) {
    std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// --- Running a prepared line ----------------------------------------------------

struct shell_run {
    std::string output;  // standard output and error
    bool finished = false;
};

// Runs the line with `shell` -c, its values in an environment of their own,
// standard input from /dev/null, in the current directory.
shell_run run_with(const std::string& shell, const shell_line& line) {
    shell_run result;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    for (std::size_t i = 0; i < line.values.size(); ++i)
        environment.push_back("VALIKKO_VALUE_" + std::to_string(i + 1) + "=" + line.values[i]);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string name = shell, dash_c = "-c", text = line.text;
    char* argv[] = {name.data(), dash_c.data(), text.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, shell.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return result;
    }
    // A guard, not a measurement: a command that never ends is a failure.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buffer[4096];
    for (;;) {
        pollfd readable{out[0], POLLIN, 0};
        if (poll(&readable, 1, 1000) == 0) {
            if (std::chrono::steady_clock::now() < give_up) continue;
            kill(child, SIGKILL);
            break;
        }
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            result.finished = true;
            break;
        }
        if (result.output.size() < (1u << 20))
            result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

std::string shown(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int from_environment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

class ShellPropertyTest : public EngineTest {
   protected:
    void SetUp() override {
        EngineTest::SetUp();
        load_fresh_text("shell_property", "[v]=|200\n[] Alku\n1|1|\n");
        // Files for a glob to find, should a value ever be globbed.
        for (const char* name : {"file_a", "file_b"}) close(open(name, O_CREAT | O_WRONLY, 0600));
    }

    scratch_directory dir_{"shell_property"};
};

TEST_F(ShellPropertyTest, ValuesNeverBecomeCodeAndArriveWhole) {
    std::vector<std::string> shells;
    for (const char* shell : {"/bin/dash", "/bin/bash"}) {
        if (access(shell, X_OK) == 0) {
            shells.push_back(shell);
        } else {
            ADD_FAILURE() << shell << " is missing (make deps installs it)";
        }
    }
    const int commands = from_environment("VALIKKO_SHELL_CASES", DEFAULT_COMMANDS);
    random_source random(
        static_cast<uint64_t>(from_environment("VALIKKO_SHELL_SEED", DEFAULT_SEED)));
    int failures = 0;
    auto fail = [&failures](const std::string& what) {
        if (failures++ < REPORTED_FAILURES) ADD_FAILURE() << what;
    };
    long cases = 0, refused = 0, second_shell = 0;
    std::vector<long> ran(shells.size(), 0);
    for (int n = 0; n < commands; ++n) {
        const program p = generate(random, static_cast<std::size_t>(n));
        const std::string script = script_text(p.text, random);
        for (const hostile_value& value : VALUES) {
            ++cases;
            screen.push_key('1');  // each case stands for one chosen item: a key read
            read_key();
            ASSERT_EQ(0, set_var("v", value.stored));
            const shell_line line = prepare_shell_line(script.c_str());
            const std::string about = "text: " + shown(p.text) + "\nline: " + shown(line.text) +
                                      "\nvalue: " + shown(value.expected);
            for (const std::string& v : line.values)
                if (line.runnable() && v != value.expected)
                    fail("the value changed on its way: " + shown(v) + "\n" + about);
            const bool number = is_number(value.expected);
            if (p.known && p.arithmetic && !number && line.runnable())
                fail("a value that is no number stands in arithmetic\n" + about);
            const bool may_refuse =
                !p.certain || (p.arithmetic && !number) || line.refusal == shell_refusal::too_long;
            if (!may_refuse && !line.runnable()) fail("a safe place was refused\n" + about);
            if (p.known && p.second_shell != line.second_shell)
                fail(std::string("second shell ") + (line.second_shell ? "found" : "missed") +
                     "\n" + about);
            if (!line.runnable()) {
                ++refused;
                continue;
            }
            if (line.second_shell) {  // code for that shell by design: not run
                ++second_shell;
                continue;
            }
            for (std::size_t s = 0; s < shells.size(); ++s) {
                const shell_run run = run_with(shells[s], line);
                ++ran[s];
                const std::string where =
                    shells[s] + "\n" + about + "\noutput: " + shown(run.output);
                if (!run.finished) fail("the command did not finish\n" + where);
                if (access("canary", F_OK) == 0) {
                    fail("a value ran as a command\n" + where);
                    unlink("canary");
                }
                for (const auto& [before, after] : p.prints) {
                    const std::string whole = "<" + before + value.expected + after + ">";
                    if (run.output.find(whole) == std::string::npos)
                        fail("the value did not arrive whole: expected " + shown(whole) + "\n" +
                             where);
                }
            }
        }
    }
    std::printf(
        "[ shells   ] %d command texts x %zu values = %ld cases; refused %ld, second shell %ld",
        commands, std::size(VALUES), cases, refused, second_shell);
    for (std::size_t s = 0; s < shells.size(); ++s)
        std::printf("; %s ran %ld", shells[s].c_str(), ran[s]);
    std::printf("\n");
    EXPECT_EQ(0, failures) << "failures in all (the first " << REPORTED_FAILURES << " are shown)";
}

}  // namespace
