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

// Turns the analysis of one line into a string that can be compared with Case::expected. An
// accepted line gives one letter per reference in the order of a.places, so "x=@ y=\"@\" env"
// gives "U D"; a line without references would give an empty string.
std::string outcome(const char* text) {
    std::string line = text;
    // Each '@' becomes a mark, so these tables cannot hold a literal one: "echo $@" tests a
    // reference after a '$', not the shell's list of arguments.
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
        // A colon tells the two kinds of expectation apart, as accepted ones hold only letters and
        // blanks. For "construct: eval" the colon is at 9: the first ten characters must match
        // exactly, and "eval", from position 11, may stand anywhere in the result. A refusal
        // therefore needs a blank after its colon, or substr would start past the end and throw.
        const std::size_t colon = expected.find(':');
        const bool fits = colon == std::string::npos
                              ? got == expected
                              : got.compare(0, colon + 1, expected, 0, colon + 1) == 0 &&
                                    got.find(expected.substr(colon + 2)) != std::string::npos;
        EXPECT_TRUE(fits) << c->text << "\n  expected: " << expected << "\n  got:      " << got;
    }
}

// Takes the array by reference so that N is deduced and a table can grow without a count to keep
// up to date. The call inside has two arguments and so goes to the pointer version.
template <std::size_t N>
void expect_outcomes(const Case (&cases)[N]) {
    expect_outcomes(cases, cases + N);
}

// The letter tells the innermost quoting around the reference, because quoting starts afresh
// inside a substitution: \"$(echo @)\" gives U although the whole substitution is in double
// quotes, and \"$(echo '@')\" gives S. The outer quotes are still needed, since the same
// substitution without them is refused in the table of places.
TEST(ShellGrammar, ReferencesAreTakenWhereTheShellReadsAWordOfData) {
    // The early rows fix where quotes and comments begin and end. An escaped quote opens nothing,
    // so both references after \\' and \\\" are U. A '#' inside a word, as in a#b, starts no
    // comment, and a comment ends at its newline, so a reference on the next line counts again. A
    // redirection to or from a file takes a value; the descriptor forms 2>&1 and 2>&- appear only
    // with literal text.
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
        {"n=$(wc -l < @); d=$(dirname @); echo \"$n $d\"", "U U"},
        {"PATH=\"$HOME/bin:$PATH\" tool @; export PATH=\"$PATH:/opt/bin\"", "U"},
        {"cp -- @ $HOME/backup/", "U"},
        {"time make @; command time -p ls @", "U U"},
        {"trap 'rm -f /tmp/x.$$' EXIT; sort @ > /tmp/x.$$", "U"},
        {"trap - INT; echo @", "U"},
        {"read -rp \"Anna @: \" x", "D"},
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
        {"unshare -r ls @; nsenter -a -t 1 ls @", "U U"},
        {"sh -c 'echo \"$1\"' sh @", "U"},
        {"ssh -- @ uptime", "U"},
        {"echo @ | cat | sort", "U"},
        {"echo \"$\\\"\" @", "U"},
    };
    // The later rows depend on what each command does with the word. A value may be the prompt of
    // read -p but not the variable it reads into. With sh -c 'echo \"$1\"' sh @ the code is
    // literal and the value arrives as an argument. In ssh -- @ uptime the -- keeps a value that
    // starts with '-' from being read as an option.
    expect_outcomes(cases);
}

// The limits of the grammar bind only lines that carry a mark. Here-documents, arithmetic,
// functions, [[, eval and even an unclosed quote pass here, and each is refused in the other
// tables once a reference stands in the same line.
TEST(ShellGrammar, ALineWithoutReferencesIsTheScriptsOwn) {
    // These texts go to the analysis directly and not through outcome(), so an '@' added here
    // would stay an ordinary character.
    for (const char* text : {"cat <<E\nx\nE\n", "echo $((1+2))", "f() { :; }; f", "[[ x ]]",
                             "echo 'unclosed", "eval \"$x\""})
        EXPECT_TRUE(analyse_shell_text(text).accepted()) << text;
}

// These refusals come from the form of the line, not from the spot of the reference. In \"echo
// $((1+2)) @\" the reference is a plain word like the one in \"echo @\", yet the arithmetic before
// it refuses the whole line.
TEST(ShellGrammar, ConstructsOutsideTheGrammarRefuseTheLine) {
    // The rows for unquoted expansions guard the count of words: if home holds \"a b\", ls $home
    // gets two arguments where ls \"$home\" gets one. The rows for eval, trap, alias and the like
    // refuse the builtin even when the reference belongs to a later command, because what it sets
    // up or runs can change what that command means.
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
        {"time { echo @; }", "construct: time before a compound"},
        {"time ! echo @", "construct: time before a compound"},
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
        {"ls $home @", "construct: outside double quotes"},
        {"ls $1 @", "construct: outside double quotes"},
        {"ls $(pwd) @", "construct: outside double quotes"},
        {"ls `pwd` @", "construct: outside double quotes"},
        {"echo ${x:-a} @", "construct: outside double quotes"},
        {"for f in $x; do echo @; done", "construct: for's list"},
        // Builtins that run text as code or take names.
        {"eval ls; echo @", "construct: eval"},
        {"trap 'eval \"$x\"' EXIT; echo @", "construct: in the code of trap"},
        {"trap \"$code\" EXIT; echo @", "construct: trap of code"},
        {"x=@; trap -- 'eval \"$x\"' EXIT", "construct: in the code of trap"},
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
        {"PATH=\"$dir/bin\" ls @", "construct: PATH"},
        {"IFS=$x; echo @", "construct: IFS"},
        {"$cmd @", "construct: command name"},
        {"\"$(which ls)\" @", "construct: command name"},
        {"[ \"$a\" \"$b\" ] && echo @", "construct: operator"},
        {"[ $a = b ] && echo @", "construct: outside double quotes"},
        {"[ -v \"$x\" ] && echo @", "construct: test -v"},
        {"[ @ = x ", "construct: without its ]"},
    };
    // Several rows rest on when the shell knows a reserved word. In \"{ echo @ }\" the brace is
    // one more argument of echo, as no ';' stands before it, so the group never closes. In \"x=1
    // if true; ...\" the assignment has already begun a simple command, so if is no longer a
    // keyword. The \"cannot parse\" rows have a token left over where no command can take it.
    expect_outcomes(cases);
}

// Here the spot of the reference is the cause. A reference outside quotes is replaced by an
// expansion in double quotes, so a backslash before it would take away the opening quote, and a
// '$' before it would join with the quote.
TEST(ShellGrammar, PlacesWhereNoWordOfDataStandsRefuseTheLine) {
    // A command name may stand behind other words: after the assignment in \"x=1 @\", after the
    // duration in \"timeout 5 @\", after the options of xargs. Names in capitals are held to a
    // stricter rule: \"for X in @\" is refused, while \"for f in a @\" is accepted above.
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
        {"echo x=$(echo @)", "place: outside double quotes"},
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
    // test decides what its words mean by their number. With two, as in \"[ @ @ ]\", the first is
    // read as an operator, so a value there could choose the test that is made. \"[ @ = x ]\"
    // stays accepted because its operator is literal.
    expect_outcomes(cases);
}

// Only the place of a name is refused, not the builtin as such: \"export x=@\" is accepted above,
// \"export @\" is not. \"declare -n r=@\" is refused despite its '=', because -n makes the value
// the name of another variable.
TEST(ShellGrammar, AReferenceWhereABuiltinTakesAVariableNameIsRefused) {
    // An option can turn a word into a name, so \"printf @ x y\" is refused, as the value could be
    // -v, while \"printf -- @\" passes. The prefixes command and builtin are looked through, and
    // the cause names the builtin behind them.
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

// The first shell expands the value into text that a second one parses again. For the value \"a;
// b\", sh -c \"echo @\" hands over \"echo a; b\", and b runs as a command of its own. Quoting in
// the outer line cannot prevent this, so D and S places are refused alike.
TEST(ShellGrammar, AReferenceInTextASecondShellRunsIsRefused) {
    // The code may be in a cluster of options such as -ec, behind sudo or find -exec, or in words
    // that are joined for a shell, as ssh and watch do; watch -x runs its words directly and is
    // accepted. A pipe into a shell is refused for the whole line, so \"echo @; echo x | sh\"
    // fails although only x enters the pipe. \"echo @ || sh\" has no pipe and passes.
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
        {"printf '%s' @ | sh", "construct: reading from a pipe"},
        {"echo @ | bash -s", "construct: reading from a pipe"},
        {"echo @ | cat | sh", "construct: reading from a pipe"},
        {"(echo @) | sh", "construct: reading from a pipe"},
        {"echo @ | ssh host", "construct: reading from a pipe"},
        {"echo @; echo x | sh", "construct: reading from a pipe"},
        // The safe forms: the value is an argument, not code.
        {"sh -c 'echo \"$1\"' sh @", "U"},
        {"sh script.sh @", "U"},
        {"su @ -c 'ls'", "second: second shell"},  // --session-command=...
        {"sh -c 'ls \"$1\"' sh @", "U"},
        {"sh -c 'ls $1' sh @", "construct: in the code of sh -c"},
        {"echo @; sh -c 'ls'", "U"},
        {"echo @ | cat", "U"},
        {"echo @ || sh", "U"},
        {"echo eval @", "U"},
        {"echo 'sh -c @'", "S"},
        {"watch -x ls @", "U"},
    };
    // Literal code handed to a second shell is read by the same rules as the line itself: 'ls
    // \"$1\"' passes with the value as its argument, and 'ls $1' is refused because the second
    // shell would split the value.
    expect_outcomes(cases);
}

// Lines a review found accepted before, each with what it ran under dash,
// bash or bash as /bin/sh: a value as code, a value choosing the program.
TEST(ShellGrammar, ValuesThatReachCodeAnotherWayAreRefused) {
    // Many of these lines hold their reference in a place that is accepted by itself, such as x=@,
    // and the value travels on from there. In x=@; sh -c \"$x\" the code contains no mark, so the
    // cause is a construct, not second_shell: any expansion in such code may carry a value. The
    // same holds for the positional parameters after set --, for a loop variable, and for an
    // exported variable read by literal code.
    const Case cases[] = {
        // A reference where ${NAME...} has its operator was taken for one:
        // no place was kept for it, and preparing the line read past them.
        {"echo \"${x@}\"", "place: inside ${...}"},
        // A value kept in a variable reaches code that reads it.
        {"x=@; sh -c \"$x\"", "construct: may carry a value in text that a second shell"},
        {"set -- @; sh -c \"$1\"", "construct: may carry a value in text that a second shell"},
        {"for f in @; do sh -c \"$f\"; done",
         "construct: may carry a value in text that a second shell"},
        {"x=@; echo \"$x\" | sh", "construct: reading from a pipe"},
        {"x=@; ssh \"$x\" true",
         "construct: may carry a value in text that a second shell"},  // -oProxyCommand=...
        {"x=@; su -c \"$x\"", "construct: may carry a value in text that a second shell"},
        {"x=@; watch -n 1 \"$x\"", "construct: may carry a value in text that a second shell"},
        {"x=@; script -qc \"$x\" /dev/null",
         "construct: may carry a value in text that a second shell"},
        // bash evaluates a subscript as arithmetic, and a variable named in
        // it as arithmetic again: a[$(...)] in the value runs.
        {"x=@; [ -v 'a[x]' ]", "construct: a subscript, which bash evaluates"},
        {"x=@; test -v 'a[x]'", "construct: a subscript, which bash evaluates"},
        {"x=@; read 'a[x]' </dev/null", "construct: a subscript, which bash evaluates"},
        {"x=@; true & wait -n -p 'a[x]'", "construct: a subscript, which bash evaluates"},
        {"x=@; read 'a[0]' </dev/null; unset 'a[x]'",
         "construct: a subscript, which bash evaluates"},
        // Literal text in a name in capitals that a shell expands as code.
        {"x=@; PS4='$((x))'; set -x; :", "construct: $ or ` in an assignment to PS4"},
        {"x=@; export x; BASH_ENV='$((x))' bash -c :",
         "construct: $ or ` in an assignment to BASH_ENV"},
        {"x=@; export \"PS4=\\$(eval \\\"\\$x\\\")\"; set -x; :",
         "construct: $ or ` in the value of PS4"},
        // A name bash does not take ends nothing: the words after it count.
        {"export \x8e=1 PS4=@; set -x; :", "place: in the value of PS4"},
        {"readonly 1=2 LD_PRELOAD=@", "place: in the value of LD_PRELOAD"},
        // bash's set -k makes a NAME=VALUE argument an assignment.
        {"set -k; bash -c : BASH_ENV=@", "construct: set -k"},
        // bash's brace expansion makes the command word two words.
        {"{eval,} @", "construct: brace expansion"},
        {"e{val,} @", "construct: brace expansion"},
        {"{sh,-c} @", "construct: brace expansion"},
        {"printf {-v,} @ %s x", "construct: brace expansion"},
        // A pattern in a command word names the program after globbing.
        {"/bin/d?sh -c 'echo @'", "construct: a pattern as a command name"},
        {"/usr/bin/e?v - @", "construct: a pattern as a command name"},
        // A shell that reads its standard input, not seen as one.
        {"echo @ | { sh; }", "construct: reading from a pipe"},
        {"echo @ | (sh)", "construct: reading from a pipe"},
        {"echo @ | cat \"$(sh)\"", "construct: reading from a pipe"},
        {"echo @ | x=\"$(sh)\"", "construct: reading from a pipe"},
        {"echo @ | sh -c sh", "construct: reading from a pipe"},
        {"echo @ | sh -", "construct: reading from a pipe"},
        {"echo @ | sh /dev/stdin", "construct: reading from a pipe"},
        {"echo @ | BASH_ENV=/dev/stdin bash -c :", "construct: reading from a pipe"},
        {"echo @ | rbash", "construct: reading from a pipe"},
        {"echo @ | sudo -s", "construct: reading from a pipe"},  // sudo not installed: its manual
        // A shell given a file a value names, by another descriptor or later.
        {"sh /dev/stdin < @", "construct: a shell that reads its commands from a file"},
        {"sh 3<@ /dev/fd/3", "construct: a shell that reads its commands from a file"},
        {"exec 3<@; sh <&3", "construct: exec, which keeps a file a value may name open"},
        {"exec <@; sh", "construct: exec, which keeps a file a value may name open"},
        {"{ exec 3<&0; } <@; sh <&3", "construct: a shell that reads its commands from a file"},
        // A process's environment holds the values.
        {"echo @; sh < /proc/self/environ", "construct: a shell that reads its commands"},
        {"echo @; sh /proc/self/environ", "construct: as the script of sh"},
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
        // Literal code another program hands a shell, reading a value kept
        // in a variable.
        {"x=@; export x; su -c 'eval \"$x\"'", "construct: in the code of su: eval"},
        {"export x=@; su -c'eval \"$x\"'", "construct: in the code of su: eval"},
        {"export x=@; script -qc 'eval \"$x\"' /dev/null", "construct: in the code of script"},
        {"export x=@; flock /tmp/l -c 'printenv x | sh'", "construct: in the code of flock"},
        {"export y=@; watch sh '-c \"$y\"'", "construct: in the code of watch"},
        {"export x=@; watch sh '-c \"$x\"'", "construct: in the code of watch"},  // not -x
        {"export x=@; env -S 'sh -c ${x}'", "construct: in the code of env"},
        {"export x=@; sudo -s 'eval \"$x\"'", "construct: in the code of sudo"},
        {"export x=@; tmux new 'eval \"$x\"'", "construct: in the code of tmux"},
        {"export x=@; tmux new -s '#' sh '-c \"$x\"'", "construct: a comment in the code of tmux"},
        {"export LC_x=@; ssh -o SendEnv=LC_x h 'eval \"$LC_x\"'", "construct: in the code of ssh"},
        // A value that chooses the program, or a shell's option or script.
        {"sh @", "place: as the script of sh"},
        {"sh -e @", "place: as the script of sh"},
        {"sh @ @", "place: as the script of sh"},  // -c, then code
        {"bash --rcfile @", "place: as an option of bash"},
        {"sh -o @ x.sh", "place: as an option of sh"},
        {"bash -O @ -c :", "place: as an option of bash"},
        {"env -S @", "second: second shell"},
        {"env - @", "place: name of a command"},
        {"env -iu x @", "place: name of a command"},
        {"env --unset x @", "place: name of a command"},
        {"env --chdir /tmp @", "place: name of a command"},
        {"timeout --signal KILL 5 @", "place: name of a command"},
        {"nice --adjustment 5 @", "place: name of a command"},
        {"ionice -t @", "place: name of a command"},
        {"stdbuf --output L @", "place: name of a command"},
        {"xargs --max-args 1 @", "place: name of a command"},
        {"flock --timeout 5 /tmp/lock @", "place: name of a command"},
        {"chroot --userspec 0 / @", "place: name of a command"},
        // -- ends the options, not the operands before the command.
        {"timeout -- 5 @", "place: name of a command"},
        {"chroot -- / @", "place: name of a command"},
        {"env -- x=1 @", "place: name of a command"},
        // What env and sudo take for NAME=VALUE once the quotes are gone.
        {"env \"x=1\" @", "place: name of a command"},
        {"env x\\=1 @", "place: name of a command"},
        {"env 1=2 @", "place: name of a command"},
        {"env \"PS4=\\$(x)\" bash -xc :; echo @", "construct: $ or ` in the variable PS4"},
        {"sudo x=1 @", "place: name of a command"},  // sudo not installed: its manual
        {"sudo LD_PRELOAD=@ ls", "place: LD_PRELOAD"},
        // getopt_long takes a shortened long option; one not known may take
        // an argument.
        {"env --ch /tmp @", "place: name of a command"},
        {"timeout --sig KILL 5 @", "place: name of a command"},
        {"timeout --fore 5 @", "place: name of a command"},
        {"env --argv0 x @", "place: name of a command"},
        {"nice --priority 5 @", "construct: nice --priority, an option not known"},
        {"chrt -d -T 1000 0 @", "place: name of a command"},
        {"chrt -P 1000 0 @", "place: name of a command"},
        {"unshare -r -w /tmp @", "place: name of a command"},
        {"nsenter -t 1 -m @", "place: name of a command"},
        {"setpriv --reuid 0 --init-groups @", "place: name of a command"},
        {"setarch x86_64 -R @", "place: name of a command"},
        {"sudo -g wheel @", "place: name of a command"},  // sudo not installed: its manual
        {"sudo -nu root @", "place: name of a command"},  // sudo not installed: its manual
        {"\"time\" @", "place: name of a command"},
        {"command time @", "place: name of a command"},
        {"exec -la x @", "place: name of a command"},
        {"jobs -x @", "place: name of a command"},
        {"watch -x @", "place: name of a command"},
        {"watch -n 1 -x env @", "place: name of a command"},
        {"find . -exec @ {} ;", "place: name of a command"},
        {"find . -name x -exec rm {} + -execdir env @ \\;", "place: name of a command"},
        // Bytes 0x80-0xFF the shell reads otherwise than the reader. In a
        // Latin-1 locale bash takes the letter as a name's: an assignment,
        // and eval the command.
        {"\x8e=x eval @", "second: in code that eval runs"},
        // And a $ before one as a name: $\xe9 expands the variable \xe9.
        {"\xe9=@; sh -c \"$\xe9\"", "construct: may carry a value in text that a second shell"},
        {"echo @ $\xe9", "construct: outside double quotes"},
    };
    // The rows for wrappers test how far their options reach, since the first word after them is
    // the program. In \"env --chdir /tmp @\" the option takes /tmp, in \"env -iu x @\" the u of
    // the cluster takes x, and in \"timeout -- 5 @\" the 5 is still the duration. An option the
    // reader does not know refuses the line, as it might take an argument. In rows with \\x
    // escapes, the next character must not be a hex digit, or C++ would read it into the escape.
    expect_outcomes(cases);
}

// Hostile text must end the reading, never hang it or run past the line.
TEST(ShellGrammar, DeepAndBrokenTextEndsTheReading) {
    // Two hundred levels of \"$( opened and none closed, so the line must be refused in any case;
    // what the test adds is that the analysis returns at all, without exhausting the stack.
    std::string deep = "echo ";
    for (int i = 0; i < 200; ++i) deep += "\"$(";
    deep += "@";
    // The replacement is made in a temporary copy: one character at the '@' gives way to one mark.
    EXPECT_FALSE(analyse_shell_text(std::string(deep).replace(deep.find('@'), 1, 1, REFERENCE_MARK))
                     .accepted());
    std::string groups;
    for (int i = 0; i < 200; ++i) groups += "{ ";
    // The std::string has to come first: a character added to a bare literal would move its
    // pointer instead of appending.
    groups += std::string("echo ") + REFERENCE_MARK;
    EXPECT_FALSE(analyse_shell_text(groups).accepted());
    for (const char* text :
         {"\"$(", "`", "${", "$(case", "if", "case x in", "for x in", "echo <<", "|"}) {
        // The mark follows without a blank, so it may join the last word: \"if\" becomes the start
        // of a longer word and no longer the keyword. Each text breaks off inside a construct or
        // where a command's name is expected, and the mark is the last thing in the line.
        const std::string line = std::string(text) + REFERENCE_MARK;
        EXPECT_FALSE(analyse_shell_text(line).accepted()) << text;
    }
}

}  // namespace
