// System lines against real shells. Command texts are generated from the
// shell grammar's productions: lists, pipelines, !, &&, ||, { }, ( ),
// if/elif/else, while, until, for and case, nested a few levels, inside and
// outside "$(...)", `...`, unquoted $(...) and both quotes; their simple
// commands print a value, use it as data, put it where a builtin takes a
// variable name, hand it to a second shell, or use the constructs the
// reader does not model (function definitions, here-documents, arithmetic,
// [[ ]], coproc, select, time, ...). Some texts also get a reference at a
// random character. Each text is prepared as the interpreter prepares it
// with every hostile value and, when the reader accepts it, run under dash
// and under bash started as sh (the way bash runs as /bin/sh: the test names
// the shell instead of changing /bin/sh, and gives it the environment the
// program would). A case passes when the line was refused, or when no value
// ran as code (no canary file) and every value printed arrived whole, as
// often as the text's control flow says it must.
//
// VALIKKO_SHELL_CASES sets the number of command texts (each is tried with
// every value under each shell), VALIKKO_SHELL_SEED the generator's seed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "interp/system_command.h"
#include "screen/screen.h"
#include "test_support.h"
#include "valikko.h"

namespace {

constexpr int DEFAULT_COMMANDS = 250;
constexpr uint64_t DEFAULT_SEED = 0x5eed2025;
constexpr std::size_t LONGEST_TEXT = 220;
constexpr int DEEPEST = 3;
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

   private:
    uint64_t state_;
};

// --- The grammar ------------------------------------------------------------

// Where a reference stands in a generated shell text.
constexpr char REF = '\x01';
// A printed value stands between these in the output.
#define OPEN "\\002"
#define CLOSE "\\003"
const char PRINT[] = "printf '" OPEN "%s" CLOSE "' ";

// Whether a part of the text runs: for sure, not at all, or it depends on
// the value.
enum class runs { yes, no, maybe };

runs both(runs outer, runs inner) {
    if (outer == runs::no || inner == runs::no) return runs::no;
    return outer == runs::yes && inner == runs::yes ? runs::yes : runs::maybe;
}

struct program {
    std::string text;
    std::vector<std::string> surely;   // "before|after" of each print that runs
    std::vector<std::string> perhaps;  // of each print that may run
    std::set<std::string> productions;
    bool anywhere = false;  // a reference at a random character: only the canary counts
    bool background = false;
};

// What must be refused wherever it stands in a line with a reference.
// Where a builtin takes a variable name, or a value would choose the
// program:
const char* const NAME_POSITIONS[] = {
    "read \x01 </dev/null",
    "unset \x01",
    "declare a[\x01]=1",
    "typeset \x01=1",
    "declare -n r=\x01; : \"$r\"",
    "printf -v \x01 %s x",
    "[ -v \x01 ]",
    "test -v \x01",
    "export \x01",
    "let \x01",
    "getopts a \x01",
    "mapfile \x01 </dev/null",
    "[ \x01 \x01 ]",
    "[ \x01 'x[$(touch canary)]' ]",
    "test \x01 'x[$(touch canary)]'",
    "\x01 x",
    "x=1 \x01",
    "command \x01",
    "PATH=\x01 ls",
};
// Code for a second shell:
const char* const SECOND_SHELLS[] = {
    "sh -c 'printf %s \x01'",   "sh -c \"printf %s \x01\"", "eval \"printf %s \x01\"",
    "printf '%s\\n' \x01 | sh", "bash -c ': \x01'",         "trap \x01 EXIT",
};
// A value that goes through a variable, a parameter, a pipe or a shell's
// code into a place that reads it as code or splits it:
const char* const REFUSED_FLOWS[] = {
    "{ x=\x01; : $((x)); }",
    "{ x=\x01; : \"$((x))\"; }",
    "{ x=\x01; printf %s \"$((x + 1))\"; }",
    "{ PS4=\x01; set -x; :; } 2>sink",
    "BASH_ENV=\x01 bash -c :",
    "{ x=\x01; find . -name $x -prune; }",
    "{ x=\x01; [ $x ]; }",
    "{ set -- \x01; find . -name $1 -prune; }",
    "f() { find . -name $1 -prune; }; f \x01",
    "f() { : $(($1)); }; f \x01",
    "for v in $(printf %s \x01); do :; done",
    "find . -name $(printf %s \x01) -prune",
    // Into a second shell's code, or a shell that reads a pipe.
    "{ x=\x01; sh -c \"$x\"; }",
    "{ x=\x01; printf '%s\\n' \"$x\" | sh; }",
    "printf '%s\\n' \x01 | { sh; }",
    "printf '%s\\n' \x01 | x=\"$(sh)\"",
    "sh -c 'find . -name $1 -prune' sh \x01",
    "sh -c ': \"$(($1))\"' sh \x01",
    "flock sink sh -c ': \x01'",
    "/bin/d?sh -c ': \x01'",
    // bash's brace expansion, arithmetic on a subscript, set -x.
    "{eval,} \x01",
    "{ x=\x01; [ -v 'a[x]' ]; }",
    "{ x=\x01; PS4='$(eval \"$x\")'; set -x; :; } 2>sink",
};

// A text holds at most one thing the reader must refuse, among text it
// accepts: should the reader let that one thing through, the rest of the
// text does not hide it.
class generator {
   public:
    generator(random_source& random, program& p, bool hostile)
        : r_(random), p_(p), hostile_left_(hostile) {}

    // What is left of the one refused thing goes at the end.
    std::string finish(std::string text) {
        if (!hostile_left_) return text;
        return text + "; " + hostile(runs::yes);
    }

    // `status` is the exit status of what was made, where it runs: every
    // simple command made ends with 0, `!` turns it.
    // A command put in the background writes to a file of its own (its
    // output would mix with the others'); the text then ends by waiting for
    // it. Texts write only to files in the scratch directory: a reference
    // put in at a random character could make /dev/null another name.
    std::string list(runs live, int depth, int& status) {
        const std::size_t count = 1 + r_.below(depth == 0 ? 3 : 2);
        std::string out;
        for (std::size_t i = 0; i < count; ++i) {
            if (i + 1 < count && r_.chance(25)) {
                note("list &");
                int ignored = 0;
                out += "{ " + and_or(runs::no, depth, ignored) + "; } >sink & ";
                p_.background = true;
                continue;
            }
            out += and_or(live, depth, status);
            if (i + 1 == count) break;
            const bool newline = r_.chance(50);
            note(newline ? "list newline" : "list ;");
            out += newline ? "\n" : "; ";
        }
        return out;
    }
    std::string list(runs live, int depth) {
        int status = 0;
        return list(live, depth, status);
    }

   private:
    random_source& r_;
    program& p_;
    bool hostile_left_;

    void note(const char* production) { p_.productions.insert(production); }

    // The one thing to refuse: a place that takes no value, or a construct
    // outside the grammar around a list the reader would accept.
    std::string hostile(runs live) {
        hostile_left_ = false;
        switch (r_.below(5)) {
            case 0:
                return name_position();
            case 1:
                return second_shell();
            case 2:
                return refused_flow();
            default:
                return unmodelled(live, DEEPEST - 1);
        }
    }

    std::string and_or(runs live, int depth, int& status) {
        switch (r_.below(6)) {
            case 0:
                note("&&");
                return "true && " + pipeline(live, depth, status);
            case 1:
                note("||");
                return "false || " + pipeline(live, depth, status);
            case 2: {
                note("||, then");
                const std::string left = pipeline(live, depth, status);
                const runs right = status == 0 ? runs::no : live;
                int right_status = 0;
                const std::string text = left + " || " + pipeline(right, depth, right_status);
                if (status != 0) status = right_status;
                return text;
            }
            case 3: {
                note("&&, then");
                const std::string left = pipeline(live, depth, status);
                const runs right = status == 0 ? live : runs::no;
                int right_status = 0;
                const std::string text = left + " && " + pipeline(right, depth, right_status);
                if (status == 0) status = right_status;
                return text;
            }
            default:
                return pipeline(live, depth, status);
        }
    }

    std::string pipeline(runs live, int depth, int& status) {
        std::string out;
        const bool negated = r_.chance(15);
        if (negated) {
            note("!");
            out = "! ";
        }
        out += command(live, depth, status);
        if (r_.chance(20)) {
            note("| cat");
            out += " | cat";
            status = 0;
        }
        if (negated) status = status == 0 ? 1 : 0;
        return out;
    }

    std::string command(runs live, int depth, int& status) {
        status = 0;
        if (depth >= DEEPEST || r_.chance(45)) return simple(live, depth);
        const int d = depth + 1;
        switch (r_.below(14)) {
            case 0:
                note("{ }");
                return "{ " + list(live, d, status) + "; }";
            case 1:
                note("( )");
                return "(" + list(live, d, status) + ")";
            case 2:
                note("if");
                return "if true; then " + list(live, d, status) + "; fi";
            case 3:
                note("if else");
                return "if false; then " + list(runs::no, d) + "; else " + list(live, d, status) +
                       "; fi";
            case 4: {
                note("elif");
                int condition = 0;
                const std::string test = list(live, d, condition);
                const std::string then = list(condition == 0 ? live : runs::no, d, status);
                if (condition != 0) status = 0;
                return "if false; then :; elif " + test + "; then " + then + "; fi";
            }
            case 5:
                note("while");
                return "while true; do " + list(live, d) + "; break; done";
            case 6:
                note("until");
                return "until false; do " + list(live, d) + "; break; done";
            case 7:
                note("for");
                return "for i in 1; do " + list(live, d, status) + "; done";
            case 8:
                note("case");
                return "case a in b) " + list(runs::no, d) + ";; a|c) " + list(live, d, status) +
                       ";; esac";
            case 9:
                note("\"$(...)\"");
                return "printf %s \"$(" + list(live, d) + ")\"";
            case 10:
                note("\"`...`\"");
                return "printf %s \"`" + list(live, d) + "`\"";
            case 11:
            case 12:
                note("\"$(...)\" in a word");
                return "printf %s \"a$(" + list(live, d) + ")b\"";
            default:
                if (!hostile_left_) return "{ " + list(live, d, status) + "; }";
                hostile_left_ = false;
                return unmodelled(live, d);
        }
    }

    // Constructs the reader refuses in a line with a reference.
    std::string unmodelled(runs live, int d) {
        switch (r_.below(12)) {
            case 0:
                note("f()");
                return "f() { " + list(live, d) + "; }; f";
            case 1:
                note("f() case");
                return "f() case a in a) " + list(live, d) + ";; esac; f";
            case 2:
                note("here-document");
                return "cat <<E\n" + std::string(r_.chance(50) ? "x\x01\n" : "it's\n") + "E\n" +
                       list(live, d);
            case 3:
                note("$((...))");
                return ": $((1+2)); " + list(live, d);
            case 4:
                note("[[ ]]");
                return "[[ -n x ]] && " + list(live, d);
            case 5:
                note("(( ))");
                return "(( 1 )) && " + list(live, d);
            case 6:
                note("time { }");
                return "time { " + list(live, d) + "; }";
            case 7:
                note("coproc");
                return "coproc { " + list(live, d) + "; }";
            case 8:
                note("select");
                return "select x in a; do " + list(live, d) + "; break; done </dev/null";
            case 9:
                note("$(...)");
                return "printf %s $(" + list(live, d) + ")";
            case 10:
                note("function");
                return "function f { " + list(live, d) + "; }; f";
            default:
                note("case in $(...)");
                return "printf %s \"$(case a in a) " + list(live, d) + ";; esac)\"";
        }
    }

    // A print of the value in one of the ways a word can hold it.
    std::string print(runs live) {
        struct form {
            const char* text;  // REF where the value goes
            const char* before;
            const char* after;
        };
        static const form FORMS[] = {
            {"\x01", "", ""},
            {"\"\x01\"", "", ""},
            {"\"a \x01 b\"", "a ", " b"},
            {"\"it's \x01\"", "it's ", ""},
            {"\"\\\"\x01\\\"\"", "\"", "\""},
            {"'\x01'", "", ""},
            {"'a\"\x01\"b'", "a\"", "\"b"},
            {"x\"\x01\"'y'", "x", "y"},
            {"\\'\x01\\\"", "'", "\""},
            {"\"$(printf %s \x01)\"", "", ""},
            {"\"$(printf %s \"\x01\")\"", "", ""},
            {"\"$(printf %s '\x01')\"", "", ""},
            {"\"`printf %s \x01`\"", "", ""},
            {"\"${q-}\x01\"", "", ""},
        };
        const form& f = FORMS[r_.below(std::size(FORMS))];
        note("print");
        expect(live, f.before, f.after);
        return PRINT + std::string(f.text);
    }

    void expect(runs live, const std::string& before, const std::string& after) {
        if (live == runs::yes) p_.surely.push_back(before + "|" + after);
        if (live == runs::maybe) p_.perhaps.push_back(before + "|" + after);
    }

    std::string simple(runs live, int depth) {
        const std::size_t pick = r_.below(20);
        if (pick < 7) return print(live);
        if (pick < 9) return data(live);
        if (pick == 9 || pick == 10) return hostile_left_ ? hostile(live) : print(live);
        if (pick < 13) return flow(live);
        if (pick < 15) {
            note("case word");
            return "case \x01 in x) :;; *) " + print(both(live, runs::maybe)) + ";; esac";
        }
        if (pick < 17 && depth < DEEPEST) return "{ " + print(live) + "; }";
        if (pick == 17) {
            // dash runs the program time, which may not be there.
            note("time");
            return "{ time " + print(both(live, runs::maybe)) + "; } 2>sink || :";
        }
        return r_.chance(50) ? ":" : "true";
    }

    // The value as data of a command that would show a split or a glob.
    std::string data(runs live) {
        static const char* const FORMS[] = {
            ": \x01",
            "find . -name \x01 -prune",
            "find . -name \"x\x01\"",
            "test -n x\x01",
            "[ \x01 = \x01 ]",
            "[ ! -f \x01 ]",
            "{ cd . && : \x01; }",
            "true > sink \x01",
            ": < /dev/null \x01 2>&1",
            "{ command -v \x01 >sink; :; }",
        };
        (void)live;
        note("data");
        return FORMS[r_.below(std::size(FORMS))];
    }

    std::string name_position() {
        note("name position");
        return NAME_POSITIONS[r_.below(std::size(NAME_POSITIONS))];
    }
    std::string second_shell() {
        note("second shell");
        return SECOND_SHELLS[r_.below(std::size(SECOND_SHELLS))];
    }
    std::string refused_flow() {
        note("refused flow");
        return REFUSED_FLOWS[r_.below(std::size(REFUSED_FLOWS))];
    }

    // A value that goes through a variable, a parameter or a second shell's
    // argument before it is printed.
    std::string flow(runs live) {
        note("through a variable");
        return "{ " + flow_statements(live) + "; }";
    }
    std::string flow_statements(runs live) {
        switch (r_.below(6)) {
            case 0:
                expect(live, "", "");
                return "x=\x01; " + std::string(PRINT) + "\"$x\"";
            case 1:
                expect(live, "", "");
                return "set -- \x01; " + std::string(PRINT) + "\"$1\"";
            case 2:
                expect(live, "", "");
                return "for v in \x01; do " + std::string(PRINT) + "\"$v\"; done";
            case 3:
                expect(live, "", "");
                return "sh -c 'printf \"" OPEN "%s" CLOSE "\" \"$1\"' sh \x01";
            case 4:
                expect(live, "", "");
                return "n=$(printf %s \x01); " + std::string(PRINT) + "\"$n\"";
            default:
                expect(live, "", "");
                return "export y=\x01; " + std::string(PRINT) + "\"$y\"";
        }
    }
};

program generate(random_source& random) {
    for (;;) {
        program p;
        generator g(random, p, random.chance(60));
        p.text = g.finish(g.list(runs::yes, 0));
        if (p.background) p.text += "\nwait";
        if (random.chance(15)) {
            p.text.insert(random.below(p.text.size() + 1), 1, REF);
            p.anywhere = true;
        }
        if (p.text.size() <= LONGEST_TEXT && p.text.find(REF) != std::string::npos) return p;
    }
}

// The shell text as a script holds it: each reference to the variable v,
// and the script characters among the shell's sometimes in their internal
// codes (both stand for the same character).
std::string script_text(const std::string& shell_text, random_source& random) {
    static const char CODED[][2] = {
        {';', '\xFF'}, {'#', '\xF8'}, {'|', '\xF9'}, {'[', '\xFC'}, {']', '\xFD'}};
    std::string out;
    for (char c : shell_text) {
        if (c == REF) {
            out += "\xFAv\xFB";
            continue;
        }
        char stored = c;
        for (const auto& pair : CODED)
            if (c == pair[0] && random.chance(50)) stored = pair[1];
        out += stored;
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
    {"-v", "-v"},
    {"", ""},
    {"${HOME} $1 %s -n", "${HOME} $1 %s -n"},
    {") ( } { ]] ;; && esac fi", ") ( } { ]] ;; && esac fi"},
    {"'\\''", "'\\''"},
    {"!", "!"},
    {"  lead and trail  ", "  lead and trail  "},
    {"a\tb", "a\tb"},
    {"touch canary", "touch canary"},
};

// --- Running a prepared line ----------------------------------------------------

struct shell {
    const char* path;
    const char* name;  // argv[0]: bash started as sh runs as /bin/sh does
};
const shell SHELLS[] = {{"/bin/dash", "sh"}, {"/bin/bash", "sh"}};

struct shell_run {
    std::string output;
    bool finished = false;
};

// Runs the line with the shell's -c, its values in an environment of their
// own, standard input from /dev/null, in the current directory.
shell_run run_with(const shell& sh, const shell_line& line) {
    shell_run result;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    for (std::size_t i = 0; i < line.values.size(); ++i)
        environment.push_back("VALIKKO_VALUE_" + std::to_string(i + 1) + "=" + line.values[i]);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string name = sh.name, dash_c = "-c", text = line.text;
    char* argv[] = {name.data(), dash_c.data(), text.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, sh.path, &actions, nullptr, argv, envp.data());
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

// What stands between the markers of the output, in order.
std::vector<std::string> printed(const std::string& output) {
    std::vector<std::string> out;
    for (std::size_t open = output.find('\002'); open != std::string::npos;
         open = output.find('\002', open + 1)) {
        const std::size_t close = output.find('\003', open);
        if (close == std::string::npos) break;
        out.push_back(output.substr(open + 1, close - open - 1));
    }
    return out;
}

// Checks the printed values against the prints the text holds; empty when
// they fit.
std::string check_prints(const program& p, const std::string& value,
                         const std::vector<std::string>& found) {
    std::multiset<std::string> surely, perhaps;
    const auto whole = [&](const std::string& around) {
        const std::size_t bar = around.find('|');
        return around.substr(0, bar) + value + around.substr(bar + 1);
    };
    for (const std::string& s : p.surely) surely.insert(whole(s));
    for (const std::string& s : p.perhaps) perhaps.insert(whole(s));
    for (const std::string& f : found) {
        if (auto it = surely.find(f); it != surely.end()) {
            surely.erase(it);
        } else if (auto may = perhaps.find(f); may != perhaps.end()) {
            perhaps.erase(may);
        } else {
            return "printed a value not whole: <" + f + ">";
        }
    }
    if (!surely.empty()) return "a print that must run printed nothing";
    return std::string();
}

std::string shown(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == REF) {
            out += "(v)";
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
        load_fresh_text("[v]=|200\n[] Alku\n1|1|\n");
        // Files for a glob to find, should a value ever be globbed.
        for (const char* name : {"file_a", "file_b"}) close(open(name, O_CREAT | O_WRONLY, 0600));
    }

    scratch_directory dir_{"shell_property"};
};

TEST_F(ShellPropertyTest, ValuesNeverBecomeCodeAndArriveWhole) {
    for (const shell& sh : SHELLS)
        ASSERT_EQ(0, access(sh.path, X_OK)) << sh.path << " is missing (make deps installs it)";
    const int commands = from_environment("VALIKKO_SHELL_CASES", DEFAULT_COMMANDS);
    random_source random(
        static_cast<uint64_t>(from_environment("VALIKKO_SHELL_SEED", DEFAULT_SEED)));
    int failures = 0;
    auto fail = [&failures](const std::string& what) {
        if (failures++ < REPORTED_FAILURES) ADD_FAILURE() << what;
    };
    long cases = 0, refused = 0, intact = 0, runs_made = 0;
    std::map<std::string, int> productions;
    for (int n = 0; n < commands; ++n) {
        const program p = generate(random);
        for (const std::string& production : p.productions) ++productions[production];
        const std::string script = script_text(p.text, random);
        for (const hostile_value& value : VALUES) {
            ++cases;
            screen.push_key('1');  // each case stands for one chosen item: a key read
            read_key();
            ASSERT_EQ(0, set_var("v", value.stored));
            const shell_line line = prepare_system_line(script.c_str());
            const std::string about = "text: " + shown(p.text) + "\nline: " + shown(line.text) +
                                      "\nvalue: " + shown(value.expected);
            // Refused for its length alone, the line is still the reader's
            // judgement to test.
            if (!line.runnable() && line.refusal != shell_refusal::too_long) {
                ++refused;
                continue;
            }
            for (const std::string& v : line.values)
                if (v != value.expected)
                    fail("the value changed on its way: " + shown(v) + "\n" + about);
            bool whole = true;
            for (const shell& sh : SHELLS) {
                const shell_run run = run_with(sh, line);
                ++runs_made;
                const std::string where =
                    std::string(sh.path) + "\n" + about + "\noutput: " + shown(run.output);
                if (!run.finished) fail("the command did not finish\n" + where);
                if (access("canary", F_OK) == 0) {
                    fail("a value ran as a command\n" + where);
                    unlink("canary");
                    whole = false;
                }
                if (p.anywhere) continue;
                const std::string wrong = check_prints(p, value.expected, printed(run.output));
                if (!wrong.empty()) {
                    fail(wrong + "\n" + where);
                    whole = false;
                }
            }
            if (whole) ++intact;
        }
    }
    std::printf(
        "[ shells   ] %d command texts x %zu values x %zu shells: %ld cases, %ld refused, "
        "%ld ran with every value intact (%ld shell runs)\n",
        commands, std::size(VALUES), std::size(SHELLS), cases, refused, intact, runs_made);
    std::printf("[ grammar  ]");
    for (const auto& [production, count] : productions)
        std::printf(" %s:%d", shown(production).c_str(), count);
    std::printf("\n");
    // Every production comes up in a run of the default size.
    if (commands >= DEFAULT_COMMANDS) {
        EXPECT_GE(productions.size(), 36u);
    }
    EXPECT_EQ(0, failures) << "failures in all (the first " << REPORTED_FAILURES << " are shown)";
}

// Each form that must be refused, alone and in each kind of place a
// command stands in: refused whatever the value, so that none of them is
// left to chance in the random texts.
TEST_F(ShellPropertyTest, WhatMustBeRefusedIsRefusedInEveryPlace) {
    const char* const PLACES[] = {
        "%s",        "true && %s",           "false || %s",          "{ %s; }",
        "(%s)",      "if true; then %s; fi", "printf %%s \"$(%s)\"", "case a in a) %s;; esac",
        ": x; %s\n:"};
    std::vector<const char*> forms;
    for (const char* f : NAME_POSITIONS) forms.push_back(f);
    for (const char* f : SECOND_SHELLS) forms.push_back(f);
    for (const char* f : REFUSED_FLOWS) forms.push_back(f);
    int failures = 0;
    long cases = 0;
    for (const char* form : forms) {
        for (const char* place : PLACES) {
            char text[512];
            std::snprintf(text, sizeof text, place, form);
            random_source random(static_cast<uint64_t>(cases));
            const std::string script = script_text(text, random);
            for (const hostile_value& value : VALUES) {
                ++cases;
                screen.push_key('1');  // a key read for each case, as a chosen item
                read_key();
                ASSERT_EQ(0, set_var("v", value.stored));
                const shell_line line = prepare_system_line(script.c_str());
                if (line.refusal != shell_refusal::unsafe_place && failures++ < REPORTED_FAILURES)
                    ADD_FAILURE() << "not refused: " << shown(text)
                                  << "\nline: " << shown(line.text);
            }
        }
    }
    std::printf("[ refused  ] %ld cases: %zu forms in %zu places with every value\n", cases,
                forms.size(), std::size(PLACES));
    EXPECT_EQ(0, failures);
}

}  // namespace
