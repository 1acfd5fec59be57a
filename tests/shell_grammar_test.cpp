// The grammar reader of System lines: where a reference is taken as data and
// how its quoting leaves it, and every way a line with a reference is
// refused. In the texts below '@' stands for a reference.
#include "shell/shell_grammar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* text;
    // Accepted: the place of each reference, U unquoted, D inside "...",
    // S inside '...'. Refused: the cause, a colon and a piece of its text.
    const char* expected;
};

std::string outcome(const char* text) {
    std::string line = text;
    for (char& c : line)
        if (c == '@') c = REFERENCE_MARK;
    const shell_analysis a = analyse_shell_text(line);
    switch (a.cause) {
        case refusal_cause::none: {
            std::string places;
            for (value_place p : a.places) {
                if (!places.empty()) places += ' ';
                places += p == value_place::unquoted        ? 'U'
                          : p == value_place::double_quoted ? 'D'
                                                            : 'S';
            }
            return places;
        }
        case refusal_cause::construct:
            return "construct: " + a.what;
        case refusal_cause::place:
            return "place: " + a.what;
        case refusal_cause::name_position:
            return "name: " + a.what;
        case refusal_cause::second_shell:
            return "second: " + a.what;
    }
    return "?";
}

// Every row is checked; each one that fails says what it gave.
void expect_outcomes(const Case* first, const Case* last) {
    for (const Case* c = first; c != last; ++c) {
        const std::string got = outcome(c->text);
        const std::string expected = c->expected;
        const std::size_t colon = expected.find(':');
        const bool fits = colon == std::string::npos
                              ? got == expected
                              : got.compare(0, colon + 1, expected, 0, colon + 1) == 0 &&
                                    got.find(expected.substr(colon + 2)) != std::string::npos;
        EXPECT_TRUE(fits) << c->text << "\n  expected: " << expected << "\n  got:      " << got;
    }
}

template <std::size_t N>
void expect_outcomes(const Case (&cases)[N]) {
    expect_outcomes(cases, cases + N);
}

TEST(ShellGrammar, ReferencesAreTakenWhereTheShellReadsAWordOfData) {
    const Case cases[] = {
        {"echo @", "U"},
        {"echo a@b", "U"},
        {"echo \"a @ b\"", "D"},
        {"echo 'a @ b'", "S"},
        {"echo 'a\\'@", "U"},  // no escape inside single quotes
        {"echo \"it's @\"", "D"},
        {"echo \\'@ \\\"@", "U U"},
        {"echo \"\\\"@\" \"\\a@\"", "D D"},
        {"echo a#b @", "U"},
        {"echo x;#c\necho '@'", "S"},
        {"echo $# $? $$ $! $- $0 @", "U"},
        {"echo \"$x ${y} ${1} ${#z} ${#} ${u:-a b} ${v%%.*} $*\" @", "U"},
        {"echo \"$(echo @)\"", "U"},
        {"echo \"$(echo \"@\")\"", "D"},
        {"echo \"$(echo '@')\"", "S"},
        {"echo \"$(echo \"$(echo @)\")\"", "U"},
        {"echo \"`echo @`\" \"`echo \"@\" 'a'`\"", "U D"},
        {"echo \"$( (echo @) )\"", "U"},
        {"echo \"$(case a in a) echo @;; esac)\"", "U"},
        {"echo \"$(case a in (a|b) echo @ ;; *) echo @; esac)\"", "U U"},
        {"echo a >@ 2>&1 <@ >>@ >|@ <>@ 2>&-", "U U U U U"},
        {"x=@; echo \"$x\"", "U"},
        {"x=@ y=\"@\" env", "U D"},
        {"export x=@; readonly y=@", "U U"},
        {"env x=@ ls", "U"},
        {"set -- @; echo \"$1\"", "U"},
        {"for f in a @; do echo \"$f\"; done", "U"},
        {"for f in *.log; do gzip -- \"$f\"; done; echo @", "U"},
        {"case @ in a|b) echo @;; *) ;; esac", "U U"},
        {"case x in\n@) echo;;\nesac", "U"},
        // Every command position of the grammar.
        {"a; b @ & c @\nd @ && e @ || f @ | g @", "U U U U U U"},
        {"! echo @", "U"},
        {"{ echo @; }", "U"},
        {"{ echo @ & }", "U"},
        {"(echo @)", "U"},
        {"( (echo @) )", "U"},
        {"if a @; then b @; elif c @; then d @; else e @; fi", "U U U U U"},
        {"while a @; do b @; done; until c @; do d @; done", "U U U U"},
        {"for x do echo; done; for y\ndo echo @; done", "U"},
        {"case x in x) ! echo @ ;; esac", "U"},
        {"if true; then { echo @; }; fi > out", "U"},
        // Builtins where a value is data.
        {"[ @ = yes ] && test -n @", "U U"},
        {"[ ! -f @ ] || [ ! @ = x ] || [ @ ] || [ -z \"$a\" ]", "U U U"},
        {"read x; read -r -p \"@? \" y; echo @", "D U"},
        {"printf '%s\\n' @; printf -- @", "U U"},
        {"cd @ && exit @", "U U"},
        {"command -v @; exec ls @", "U U"},
        {"sudo -u @ ls; nice -n 5 ls @; timeout 5 ls @", "U U U"},
        {"sh -c 'echo \"$1\"' sh @", "U"},
        {"ssh -- @ uptime", "U"},
        {"echo @ | cat | sort", "U"},
        {"echo \"$\\\"\" @", "U"},
    };
    expect_outcomes(cases);
}

TEST(ShellGrammar, ALineWithoutReferencesIsTheScriptsOwn) {
    for (const char* text : {"cat <<E\nx\nE\n", "echo $((1+2))", "f() { :; }; f", "[[ x ]]",
                             "echo 'unclosed", "eval \"$x\""})
        EXPECT_TRUE(analyse_shell_text(text).accepted()) << text;
}

TEST(ShellGrammar, ConstructsOutsideTheGrammarRefuseTheLine) {
    const Case cases[] = {
        // The reproduction: a function body holding a case.
        {"echo \"$(f() case a in a) find /tmp/x -maxdepth 0 -name @;; esac; f)\"",
         "construct: function definition"},
        {"echo $(f() case a in a) find /tmp/x -name @;; esac; f)",
         "construct: function definition"},
        {"f () { echo @; }", "construct: function definition"},
        {"function f { echo @; }", "construct: bash's function"},
        {"coproc echo @", "construct: bash's coproc"},
        {"select x in a; do echo @; done", "construct: bash's select"},
        {"time echo @", "construct: bash's time"},
        {"[[ @ ]]", "construct: bash's [["},
        {"(( 1 )); echo @", "construct: ((...))"},
        {"echo $((1+2)) @", "construct: arithmetic"},
        {"echo $[1] @", "construct: bash's $[...]"},
        {"echo $'a' @", "construct: bash's $'...'"},
        {"echo $\"a\" @", "construct: bash's $\"...\""},
        {"cat <<E\n@\nE\n", "construct: here-document"},
        {"cat <<E\nx\nE\necho @", "construct: here-document"},
        {"cat <<<x @", "construct: bash's <<<"},
        {"cat <(ls) @", "construct: bash's <("},
        {"echo @ &> f", "construct: bash's &>"},
        {"echo @ |& cat", "construct: bash's |&"},
        {"case x in x) echo @;& esac", "construct: bash's ;&"},
        {"echo @ >&f", "construct: bash's >&FILE"},
        {"{x}>f echo @", "construct: bash's {NAME}>"},
        {"a=(1 2); echo @", "construct: ( where"},
        {"a[1]=x; echo @", "construct: array element"},
        {"x+=1; echo @", "construct: +="},
        {"echo \"$(<f)\" @", "construct: bash's $(<FILE)"},
        {"echo \"${x:1}\" @", "construct: ${...} other"},
        {"echo \"${!x}\" @", "construct: ${...} other"},
        {"echo \"${x[1]}\" @", "construct: ${...} other"},
        {"echo \"${x/a/b}\" @", "construct: ${...} other"},
        {"echo \"${x-$y}\" @", "construct: ${...} other"},
        {"echo \"`echo \\`x\\``\" @", "construct: backslash inside `...`"},
        {"echo a\\\nb @", "construct: line continuation"},
        {"echo 'a @", "construct: not closed"},
        {"echo \"a @", "construct: not closed"},
        {"echo \"$(echo @\"", "construct: not closed"},
        {"echo @ \\", "construct: backslash at the end"},
        {"x=1 if true; then echo @; fi", "construct: after an assignment"},
        {"case x in (esac) echo @;; esac", "construct: esac as a case pattern"},
        {"{ echo @ }", "construct: no }"},
        {"echo @ )", "construct: cannot parse"},
        {"if true; then echo @; fi fi", "construct: cannot parse"},
        {"! ! echo @", "construct: ! twice"},
        {"echo @; ;", "construct: cannot parse"},
        // Unquoted expansions are split and globbed.
        {"ls $HOME @", "construct: outside double quotes"},
        {"ls $(pwd) @", "construct: outside double quotes"},
        {"ls `pwd` @", "construct: outside double quotes"},
        {"echo ${x:-a} @", "construct: outside double quotes"},
        {"for f in $x; do echo @; done", "construct: for's list"},
        // Builtins that run text as code or take names.
        {"eval ls; echo @", "construct: eval"},
        {"trap 'rm x' EXIT; echo @", "construct: trap"},
        {"alias l=ls; echo @", "construct: alias"},
        {". ./lib; echo @", "construct: ."},
        {"declare -i n; echo @", "construct: declare"},
        {"local x; echo @", "construct: local"},
        {"let x=1; echo @", "construct: let"},
        {"mapfile x; echo @", "construct: mapfile"},
        {"hash -p /bin/sh ls; ls @", "construct: hash"},
        {"printf -v x %s y; echo @", "construct: printf -v"},
        {"read PS4; echo @", "construct: read into PS4"},
        {"read \"$x\"; echo @", "construct: read with a word"},
        {"export \"$x\"; echo @", "construct: export of a name"},
        {"PATH=\"$HOME/bin\" ls @", "construct: PATH"},
        {"$cmd @", "construct: command name"},
        {"\"$(which ls)\" @", "construct: command name"},
        {"[ \"$a\" \"$b\" ] && echo @", "construct: operator"},
        {"[ $a = b ] && echo @", "construct: outside double quotes"},
        {"[ -v \"$x\" ] && echo @", "construct: test -v"},
        {"[ @ = x ", "construct: without its ]"},
    };
    expect_outcomes(cases);
}

TEST(ShellGrammar, PlacesWhereNoWordOfDataStandsRefuseTheLine) {
    const Case cases[] = {
        {"echo \\@", "place: after a backslash"},
        {"echo \"\\@\"", "place: after a backslash"},
        {"echo $@", "place: after a $"},
        {"echo \"$@\"", "place: after a $"},
        {"true # @", "place: in a comment"},
        {"echo \"$(echo a # @\n)\"", "place: in a comment"},
        {"echo ${x:-@}", "place: inside ${...}"},
        {"echo \"${x-@}\"", "place: inside ${...}"},
        {"echo ${@}", "place: inside ${...}"},
        {"echo $(echo @)", "place: outside double quotes"},
        {"echo `echo @`", "place: outside double quotes"},
        {"echo \"$(echo $(echo @))\"", "place: outside double quotes"},
        {"x=$(echo @)", "place: outside double quotes"},
        {"@ arg", "place: name of a command"},
        {"a; @x; b", "place: name of a command"},
        {"x=1 @", "place: name of a command"},
        {"sudo @; env x=1 @", "place: name of a command"},
        {"timeout 5 @", "place: name of a command"},
        {"command @", "place: name of a command"},
        {"xargs -n 1 @", "place: name of a command"},
        {"echo a >&@", "place: descriptor"},
        {"PATH=@ ls", "place: PATH"},
        {"LD_PRELOAD=@ ls", "place: LD_PRELOAD"},
        {"export EDITOR=@", "place: EDITOR"},
        {"env BASH_ENV=@ bash x", "place: BASH_ENV"},
        {"for X in @; do :; done", "place: for X"},
        {"[ @ @ ]", "place: operator"},
        {"[ @ = @ -a x = y ]", "place: operator"},
        {"test x @ y", "place: operator"},
    };
    expect_outcomes(cases);
}

TEST(ShellGrammar, AReferenceWhereABuiltinTakesAVariableNameIsRefused) {
    const Case cases[] = {
        // Each runs a command under bash for a value a[$(...)].
        {"declare a[@]=1", "name: declare"},
        {"typeset @=1", "name: typeset"},
        {"declare -n r=@; : \"$r\"", "name: declare"},
        {"printf -v @ %s x", "name: printf -v"},
        {"read @ </dev/null", "name: read"},
        {"unset @", "name: unset"},
        {"[ -v @ ]", "name: test -v"},
        {"test -v @", "name: test -v"},
        // And the others that take names.
        {"local @", "name: local"},
        {"export @", "name: export"},
        {"readonly @", "name: readonly"},
        {"let @", "name: let"},
        {"getopts ab @", "name: getopts"},
        {"mapfile @", "name: mapfile"},
        {"readarray @", "name: readarray"},
        {"wait -p @", "name: wait"},
        {"test -R @", "name: test -R"},
        {"printf @ x y", "name: printf's first word"},
        {"read -a @", "name: read"},
        {"set @", "name: set"},
        {"command read @", "name: read"},
        {"builtin unset @", "name: unset"},
    };
    expect_outcomes(cases);
}

TEST(ShellGrammar, AReferenceInTextASecondShellRunsIsRefused) {
    const Case cases[] = {
        {"sh -c 'echo @'", "second: second shell"},
        {"bash -c \"echo @\"", "second: second shell"},
        {"/bin/dash -ec 'echo @'", "second: second shell"},
        {"sh -c \"$(echo @)\"", "second: second shell"},
        {"sudo -u x sh -c 'echo @'", "second: second shell"},
        {"find . -exec sh -c 'echo @' {} +", "second: second shell"},
        {"su -c 'echo @' root", "second: second shell"},
        {"su root -c \"rm @\"", "second: second shell"},
        {"su --command='echo @'", "second: second shell"},
        {"ssh host ls @", "second: second shell"},
        {"ssh -p 22 -l me host 'ls @'", "second: second shell"},
        {"ssh @ ls", "second: second shell"},  // -oProxyCommand=...
        {"watch ls @", "second: second shell"},
        {"script -c 'ls @' log", "second: second shell"},
        {"sudo -s ls @", "second: second shell"},
        {"eval \"echo @\"", "second: eval"},
        {"x=1 eval echo @", "second: eval"},
        {"command eval @", "second: eval"},
        {"trap @ EXIT", "second: trap"},
        {". @", "second: ."},
        {"printf '%s' @ | sh", "second: piped into a shell"},
        {"echo @ | bash -s", "second: piped into a shell"},
        {"echo @ | cat | sh", "second: piped into a shell"},
        {"(echo @) | sh", "second: piped into a shell"},
        {"echo @ | ssh host", "second: piped into a shell"},
        // The safe forms: the value is an argument, not code.
        {"sh -c 'echo \"$1\"' sh @", "U"},
        {"sh script.sh @", "U"},
        {"su @ -c 'ls'", "U"},
        {"echo @; sh -c 'ls'", "U"},
        {"echo @ | cat", "U"},
        {"echo @ || sh", "U"},
        {"echo @; echo x | sh", "U"},
        {"echo eval @", "U"},
        {"echo 'sh -c @'", "S"},
        {"watch -x ls @", "U"},
        {"trap - INT; echo @", "construct: trap"},
    };
    expect_outcomes(cases);
}

// Found by review: the reader accepts each of these today, and run under dash,
// bash or bash as /bin/sh it runs a value as code, lets a value choose the
// program, or crashes the reader's caller. Disabled until the reader refuses
// them; the text after each cause is a suggestion.
TEST(ShellGrammar, DISABLED_FoundByReview) {
    const Case cases[] = {
        // A reference where ${NAME...} has its operator is taken for one (a
        // zero byte matches strchr's end): no place is kept for it, and
        // preparing the line, run or --check, reads past the places and dies.
        {"echo \"${x@}\"", "place: inside ${...}"},
        // A value kept in a variable reaches code that reads it: the checks
        // look for references only.
        {"x=@; sh -c \"$x\"", "second: second shell"},
        {"set -- @; sh -c \"$1\"", "second: second shell"},
        {"for f in @; do sh -c \"$f\"; done", "second: second shell"},
        {"x=@; echo \"$x\" | sh", "second: piped into a shell"},
        {"x=@; ssh \"$x\" true", "second: second shell"},  // -oProxyCommand=...
        {"x=@; su -c \"$x\"", "second: second shell"},
        {"x=@; watch -n 1 \"$x\"", "second: second shell"},
        {"x=@; script -qc \"$x\" /dev/null", "second: second shell"},
        // bash evaluates a subscript as arithmetic, and a variable named in
        // it as arithmetic again: a[$(...)] in the value runs.
        {"x=@; [ -v 'a[x]' ]", "construct: array element"},
        {"x=@; test -v 'a[x]'", "construct: array element"},
        {"x=@; read 'a[x]' </dev/null", "construct: array element"},
        {"x=@; true & wait -n -p 'a[x]'", "construct: array element"},
        {"x=@; read 'a[0]' </dev/null; unset 'a[x]'", "construct: array element"},
        // Literal text in a name in capitals that a shell expands as code.
        {"x=@; PS4='$((x))'; set -x; :", "construct: PS4"},
        {"x=@; export x; BASH_ENV='$((x))' bash -c :", "construct: BASH_ENV"},
        // bash's set -k makes a NAME=VALUE argument an assignment.
        {"set -k; bash -c : BASH_ENV=@", "construct: set -k"},
        // bash's brace expansion makes the command word two words.
        {"{eval,} @", "construct: brace expansion"},
        {"e{val,} @", "construct: brace expansion"},
        {"{sh,-c} @", "construct: brace expansion"},
        {"printf {-v,} @ %s x", "construct: brace expansion"},
        // A pattern in a command word names the program after globbing.
        {"/bin/d?sh -c 'echo @'", "construct: pattern"},
        {"/usr/bin/e?v - @", "construct: pattern"},
        // A shell that reads its standard input, not seen as one.
        {"echo @ | { sh; }", "second: piped into a shell"},
        {"echo @ | (sh)", "second: piped into a shell"},
        {"echo @ | cat \"$(sh)\"", "second: piped into a shell"},
        {"echo @ | x=\"$(sh)\"", "second: piped into a shell"},
        {"echo @ | sh -c sh", "second: piped into a shell"},
        {"echo @ | sh -", "second: piped into a shell"},
        {"echo @ | sh /dev/stdin", "second: piped into a shell"},
        {"echo @ | BASH_ENV=/dev/stdin bash -c :", "second: piped into a shell"},
        {"echo @ | rbash", "second: piped into a shell"},
        {"echo @ | sudo -s", "second: piped into a shell"},  // sudo not installed: its manual
        // Second shells not seen as such.
        {"rbash -c 'echo @'", "second: second shell"},
        {"/proc/self/exe -c 'echo @'", "second: second shell"},
        {"flock /tmp/lock sh -ec 'echo @'", "second: second shell"},
        {"watch -x sh -c 'echo @'", "second: second shell"},
        {"env -S \"sh -c 'echo @'\"", "second: second shell"},
        {"script -qc 'echo @' /dev/null", "second: second shell"},
        {"su --session-command 'echo @'", "second: second shell"},
        {"sg root 'echo @'", "second: second shell"},
        {"tmux new-session -d 'echo @'", "second: second shell"},
        {"sudo --shell ls @", "second: second shell"},  // sudo not installed: its manual
        // A value that chooses the program, or a shell's option or script.
        {"sh @", "place: choose the program"},
        {"sh -e @", "place: choose the program"},
        {"sh @ @", "place: choose the program"},  // -c, then code
        {"env -S @", "place: choose the program"},
        {"env - @", "place: choose the program"},
        {"env -iu x @", "place: choose the program"},
        {"env --unset x @", "place: choose the program"},
        {"env --chdir /tmp @", "place: choose the program"},
        {"timeout --signal KILL 5 @", "place: choose the program"},
        {"nice --adjustment 5 @", "place: choose the program"},
        {"ionice -t @", "place: choose the program"},
        {"stdbuf --output L @", "place: choose the program"},
        {"xargs --max-args 1 @", "place: choose the program"},
        {"flock --timeout 5 /tmp/lock @", "place: choose the program"},
        {"chroot --userspec 0 / @", "place: choose the program"},
        {"sudo -g wheel @", "place: choose the program"},  // sudo not installed: its manual
        {"sudo -nu root @", "place: choose the program"},  // sudo not installed: its manual
        {"\"time\" @", "place: choose the program"},
        {"command time @", "place: choose the program"},
        {"exec -la x @", "place: choose the program"},
        {"jobs -x @", "place: choose the program"},
        // Bytes 0x80-0xFF the shell reads otherwise than the reader. In a
        // Latin-1 locale bash takes the letter as a name's: an assignment,
        // and eval the command.
        {"\x8e=x eval @", "construct: byte"},
        // In a Big5 locale (the text reaches the shell as it is) bash takes
        // the byte and the backslash for one character: the quotes move.
        {"x=@; echo \xa4\\' ' ; eval \"$x\" ; ' \xa4\\'", "construct: byte"},
    };
    expect_outcomes(cases);
}

// Hostile text must end the reading, never hang it or run past the line.
TEST(ShellGrammar, DeepAndBrokenTextEndsTheReading) {
    std::string deep = "echo ";
    for (int i = 0; i < 200; ++i) deep += "\"$(";
    deep += "@";
    EXPECT_FALSE(analyse_shell_text(std::string(deep).replace(deep.find('@'), 1, 1, REFERENCE_MARK))
                     .accepted());
    std::string groups;
    for (int i = 0; i < 200; ++i) groups += "{ ";
    groups += std::string("echo ") + REFERENCE_MARK;
    EXPECT_FALSE(analyse_shell_text(groups).accepted());
    for (const char* text :
         {"\"$(", "`", "${", "$(case", "if", "case x in", "for x in", "echo <<", "|"}) {
        const std::string line = std::string(text) + REFERENCE_MARK;
        EXPECT_FALSE(analyse_shell_text(line).accepted()) << text;
    }
}

}  // namespace
