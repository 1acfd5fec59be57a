// The script checker: each kind of finding with a script that gives it, and
// scripts that give none.
#include "check/check.h"
#include "interp/engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "demo_app.h"
#include "script/loader.h"
#include "test_support.h"
#include "valikko.h"

namespace {

// What one run of the checker gave. The result is 0 without findings, 1 with some and 2 when a
// script could not be read, which outranks 1; findings go to out and messages about unreadable
// scripts to err.
struct check_output {
    int result;
    std::string out;
    std::string err;
};

// Takes over a buffer that open_memstream allocated and frees it, so call it once for a buffer,
// after the stream is closed. The size, not a terminator, sets the length, so zero bytes are kept;
// a null buffer with size 0 gives an empty text.
std::string read_stream(char* buffer, std::size_t size) {
    std::string text(buffer ? buffer : "", size);
    std::free(buffer);
    return text;
}

// Runs the checker on files, with the paths laid out as argv would hold them. The names are
// pointers into the strings of paths, which must stay unchanged until check_scripts has returned.
check_output check_paths(std::vector<std::string> paths, const APP_FUNC* apps = demo_app_funcs) {
    std::vector<char*> names;
    for (std::string& path : paths) names.push_back(path.data());
    char* out_buffer = nullptr;
    char* err_buffer = nullptr;
    std::size_t out_size = 0, err_size = 0;
    FILE* out = open_memstream(&out_buffer, &out_size);
    FILE* err = open_memstream(&err_buffer, &err_size);
    const int result = check_scripts(static_cast<int>(names.size()), names.data(), apps, out, err);
    // The buffers and sizes are set when the streams are flushed or closed, so they may not be
    // read before this.
    std::fclose(out);
    std::fclose(err);
    return {result, read_stream(out_buffer, out_size), read_stream(err_buffer, err_size)};
}

// The same run over a script in memory: name is the label that findings and messages carry. The
// length goes along, so a zero byte does not end the script.
check_output check_text(const std::string& name, const std::string& script,
                        const APP_FUNC* apps = demo_app_funcs) {
    char* out_buffer = nullptr;
    char* err_buffer = nullptr;
    std::size_t out_size = 0, err_size = 0;
    FILE* out = open_memstream(&out_buffer, &out_size);
    FILE* err = open_memstream(&err_buffer, &err_size);
    const int result =
        check_script_text(name.c_str(), script.data(), script.size(), apps, out, err);
    std::fclose(out);
    std::fclose(err);
    return {result, read_stream(out_buffer, out_size), read_stream(err_buffer, err_size)};
}

// The findings for a script, one a line, with "s.mnu" for its file name.
std::string findings_for(const std::string& script, const APP_FUNC* apps = demo_app_funcs) {
    return check_text("s.mnu", script, apps).out;
}

// A start menu to choose in, so that a script is about its own lines only.
const std::string START = "[]\nGo|G|\n";
// What a missing application function adds when the demo's functions are
// checked against.
const std::string OWN_PROGRAM =
    " (an application's own program checks against its own functions: APP --check FILE)";

struct Case {
    const char* what;
    std::string script;
    std::string findings;
};

// Compares the whole output, so an extra, missing or reordered finding fails the case. EXPECT lets
// the later cases run on, and what tells which one failed.
void expect_findings(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(findings_for(c.script), c.findings) << c.what;
}

// No newline is added, so line brings its own when the copies are to be separate lines.
std::string lines_of(int count, const std::string& line) {
    std::string out;
    for (int i = 0; i < count; ++i) out += line;
    return out;
}

// The names are numbered from [S1], so no two are alike and a finding about them comes from their
// count alone.
std::string many_sections(int count) {
    std::string out;
    for (int i = 1; i <= count; ++i) out += "[S" + std::to_string(i) + "]\n";
    return out;
}

TEST(CheckTest, WhatTheLoaderCutsOrIgnores) {
    expect_findings({
        {"a line cut at its 299th character", START + "[A]\n" + std::string(300, 'a') + "\n",
         "s.mnu:4: warning: line longer than 299 characters: the rest is cut\n"},
        {"an item line past the 25th", START + "[A]\n" + lines_of(28, "i\n"),
         "s.mnu:29: warning: item line past the 25th of section [A] is ignored, and so are 2 "
         "more\n"},
        {"a section past the 300th", START + many_sections(300),
         "s.mnu:302: warning: a section past the 300th: the script does not load\n"},
        {"text after the third field", START + "[A]\nx|X||[B]\n",
         "s.mnu:4: warning: text after the third | is ignored (\\| writes a | in text)\n"},
    });
}

TEST(CheckTest, WhatIsNotClosed) {
    expect_findings({
        {"a header without its ]", START + "[Main\n",
         "s.mnu:3: warning: section header [Main has no closing ]\n"},
        {"an odd number of @", START + "[A]\nx @Clear\n",
         "s.mnu:4: warning: an @ without its partner in the text: the command after it runs "
         "to the end\n"},
        {"a ( without its )", START + "[v]=|5\n[A]\n@=v;(v@\n",
         "s.mnu:5: warning: a ( without its ) in =v;(v: the rest is dropped\n"},
        {"a ) without its (", START + "[v]=|5\n[A]\n@=v;v)@\n",
         "s.mnu:5: warning: a ) without its ( in =v;v)\n"},
    });
}

// Names are looked up in different ways, so each way has a case. A command word may be a command
// or a section. A variable must be a section that holds a value, so [w] without = is found and
// still refused. Mpop compares whole names, so [Mai] matches none and the finding says that every
// section is popped.
TEST(CheckTest, WhatNamesNothing) {
    expect_findings({
        {"an action", START + "[A]\nx|X|[Log]\n",
         "s.mnu:4: warning: no section for the action [Log]\n"},
        {"Mpush", START + "[A]\n@Mpush [Sub]@\n", "s.mnu:4: warning: no section for Mpush [Sub]\n"},
        {"M[...]", START + "[A]\n@M[Ask]@\n", "s.mnu:4: warning: no section for M[Ask]\n"},
        {"a [...] command", START + "[A]\n@[Help]@\n", "s.mnu:4: warning: no section for [Help]\n"},
        {"a command word", START + "[A]\n@Clera@\n",
         "s.mnu:4: warning: @Clera@ is neither a command nor a section\n"},
        {"a reference", START + "[v]=|5\n[A]\n@=v;(nosuch)@\n",
         "s.mnu:5: warning: no variable nosuch for the reference (nosuch)\n"},
        {"a variable to set", START + "[A]\n@=w;1@\n",
         "s.mnu:4: warning: no variable w for =w;1\n"},
        {"a variable to set from a value", START + "[v]=1|5\n[A]\n@=w;(v)@\n",
         "s.mnu:5: warning: no variable w for =w;(v)\n"},
        {"a section that is no variable", START + "[w]\ntext\n[A]\n@++w@\n",
         "s.mnu:6: warning: no variable w for ++w: [w] on line 3 answers first and holds no "
         "value\n"},
        {"Mpop with a name no section has", START + "[A]\n@Mpop [Mai]@\n",
         "s.mnu:4: warning: Mpop [Mai]: no section is named exactly [Mai], so every section is "
         "popped\n"},
        {"an argument past 9", START + "[A]\n@%12@\n",
         "s.mnu:4: warning: %12 writes nothing: the arguments are 0-9\n"},
        {"an application action", START + "[A]\nx|X|Tallennus\n",
         "s.mnu:4: warning: no application function Tallennus for the action" + OWN_PROGRAM + "\n"},
        {"Run", START + "[A]\n@Run Nope@\n",
         "s.mnu:4: warning: no application function Nope for Run Nope" + OWN_PROGRAM + "\n"},
    });
}

TEST(CheckTest, WhatIsNeverChosenOrEndsTheRun) {
    expect_findings({
        {"a lower-case key", START + "[A]\nx|Xy|\n",
         "s.mnu:4: warning: lower-case key y is never chosen: keys are upper-cased\n"},
        {"a lower-case Finnish key", START + "[A]\nx|\x94|\n",
         "s.mnu:4: warning: lower-case key " + cp437_to_terminal("\x94") +
             " is never chosen: keys are upper-cased\n"},
        {"a key that is a script character", START + "[A]\nx|X(|\n",
         "s.mnu:4: warning: key ( is the script's code, which no key gives: \\( is the key\n"},
        {"an action without keys", START + "[A]\nx||[]\n",
         "s.mnu:4: warning: the action of an item without keys is never taken\n"},
        {"Mpush of a section without choosable items",
         START + "[A]\n@Mpush [Info]@\n[Info]\ntext\n",
         "s.mnu:4: warning: Mpush [Info]: [Info] has no item to choose, so the run ends there\n"},
        {"no start section", "[A]\nx|X|\n",
         "s.mnu: warning: no start section: no section name matches []\n"},
        {"a start section without choosable items", "[] Title\n",
         "s.mnu:1: warning: the start section [] has no item to choose: it is shown once and "
         "the run ends\n"},
        {"a broader section first", START + "[Dos*]\na\n[Dos2]\nb\n",
         "s.mnu:5: warning: section [Dos2] is never found: [Dos*] on line 3 answers first\n"},
        {"the same name twice", START + "[v]=1|5\n[v]=2|5\n",
         "s.mnu:4: warning: section [v] is never found: [v] on line 3 answers first\n"},
        {"a header section that finds itself", START + "[Message0]+\nh\n",
         "s.mnu:3: warning: header section [Message0] is its own header (item 0): it is shown "
         "inside itself once\n"},
    });
}

// The place in a System finding counts from 1 in the command's text once its escapes are read: in
// echo \# (v) the \# is one character, so (v) stands at 8. For a value inside a quoted word it is
// where that word starts, so sh -c 'echo (v)' gives 7, the opening quote. The long line has 124
// characters, one over the limit, and the length 65546 is told as held to 32766.
TEST(CheckTest, WhatDoesNothing) {
    expect_findings({
        {"a System line over 123 characters",
         START + "[A]\n@System " + std::string(124, 'e') + "@\n",
         "s.mnu:4: warning: System line of 124 characters without its values: over 123, it "
         "never runs\n"},
        {"a value handed to a second shell", START + "[v]=1|5\n[A]\n@System sh -c 'echo (v)'@\n",
         "s.mnu:5: warning: System line never runs: the reference (v) stands in text that a "
         "second shell runs as code (at character 7); hand it over as an argument: sh -c '... "
         "\"$1\"' sh (v)\n"},
        {"a value in a comment", START + "[v]=1|5\n[A]\n@System echo \\# (v)@\n",
         "s.mnu:5: warning: System line never runs: the reference (v) stands in a comment (at "
         "character 8)\n"},
        {"a construct outside the grammar",
         START + "[v]=1|5\n[A]\n@System echo \"$\\(f\\(\\) case a in a\\) ls (v);; esac; f\\)\"@\n",
         "s.mnu:5: warning: System line never runs: a line with a value may not hold a function "
         "definition (at character 10)\n"},
        {"a value as a variable name", START + "[v]=1|5\n[A]\n@System read (v) </dev/null@\n",
         "s.mnu:5: warning: System line never runs: a value as a variable name: the reference "
         "(v) stands where read takes a variable name (at character 6)\n"},
        {"a value as a command's name", START + "[v]=1|5\n[A]\n@System (v) -l@\n",
         "s.mnu:5: warning: System line never runs: the reference (v) stands as the name of a "
         "command, where a value would choose the program (at character 1)\n"},
        // The reason quotes the program's name: its Esc is shown, not sent.
        {"a reason that quotes a word with an escape sequence",
         START + "[v]=1|5\n[A]\n@System python\\0x1B[2J -(v)@\n",
         "s.mnu:5: warning: System line never runs: the reference (v) stands as an option of "
         "python" +
             cp437_to_terminal("\x1B") +
             "[2J, where a value could make it run any code (at character 12)\n"},
        {"a line without values is the script's own", START + "[A]\n@System cat <<E\\nx\\nE\\n@\n",
         ""},
        {"the safe form for a second shell gives none",
         START + "[v]=1|5\n[A]\n@System sh -c 'echo \"$1\"' sh (v)@\n", ""},
        {"a PF format that does not fit", START + "[v]=1|5\n[A]\n@PFi v;%s@\n",
         "s.mnu:5: warning: PFi v;%s writes nothing: the format does not fit the type i\n"},
        {"a PF type letter that is none", START + "[v]=1|5\n[A]\n@PFx v;%d@\n",
         "s.mnu:5: warning: PFx v;%d writes nothing: the format does not fit the type x\n"},
        {"a PF type letter that is no ASCII letter", START + "[v]=1|5\n[A]\n@PF\x84 v;%d@\n",
         "s.mnu:5: warning: PF" + cp437_to_terminal("\x84") +
             " v;%d writes nothing: the format does not fit the type " + cp437_to_terminal("\x84") +
             "\n"},
        {"PF without ;", START + "[v]=1|5\n[A]\n@PFi v@\n",
         "s.mnu:5: warning: PFi v writes nothing: no ; after the variable\n"},
        {"= without ;", START + "[v]=1|5\n[A]\n@=v@\n",
         "s.mnu:5: warning: =v does nothing: it has no ;\n"},
        {"a \\0x escape without hex digits", START + "[A]\nx\\0xyz\n",
         "s.mnu:4: warning: \\0x without a hexadecimal digit gives a plain x\n"},
        {"a variable without value or length", START + "[v]=\n",
         "s.mnu:3: warning: variable [v] has no value and no length: it holds nothing\n"},
        {"a second line in a variable", START + "[v]=a|5\nmore\n",
         "s.mnu:4: warning: only the first line of variable [v] is its value: this one is "
         "never used\n"},
        {"a length above 32766", START + "[v]=|65546\n",
         "s.mnu:3: warning: the length of [v] is above 32766: it holds 32766 characters at "
         "most\n"},
    });
}

// The first item whose keys hold the pressed key is chosen.
TEST(CheckTest, KeysThatAnEarlierItemTakes) {
    expect_findings({
        {"a key two items list", START + "[A]\na|AB|\nb|CB|\n",
         "s.mnu:5: warning: key B never chooses the item on line 5: the item on line 4 lists it "
         "first\n"},
        {"Enter in two items, a line apart", START + "[A]\na|\\r|\n#\nb|X\\r|\n",
         "s.mnu:6: warning: key \\r (Enter) never chooses the item on line 6: the item on line 4 "
         "lists it first\n"},
        {"* in two items", START + "[A]\na|*|\nb|*|\n",
         "s.mnu:5: warning: key * never chooses the item on line 5: the item on line 4 lists it "
         "first\n"},
        {"a key in a message", START + "[Kysymys]\nK/E|KE|\nEi|E|\n",
         "s.mnu:5: warning: key E never chooses the item on line 5: the item on line 4 lists it "
         "first\n"},
        {"a key repeated within one item", START + "[A]\na|AA|\nb|B|\n", ""},
        {"the same key in two sections", START + "[A]\na|G|\n", ""},
        {"a lower-case key twice: only the case is told", START + "[A]\na|Xy|\nb|Zy|\n",
         "s.mnu:4: warning: lower-case key y is never chosen: keys are upper-cased\n"
         "s.mnu:5: warning: lower-case key y is never chosen: keys are upper-cased\n"},
        {"a variable's length field", START + "[v]=1|5\n[w]=2|5\n", ""},
    });
}

// A hook is shown by its name alone: a section named nearly so, which
// nothing else reaches, is a hook misspelt.
TEST(CheckTest, HookNamesThatAreMisspelt) {
    // The expected ending allows for an application that shows such a section itself, which the
    // script alone cannot tell.
    const std::string unless = " (unless the application shows it)\n";
    // A swap as in [MenuEdn] counts as two letters, and so do the two changed capitals of
    // [menubegin]; [Menu] is three from [MenuEnd] and passes. Being named by an action, a command,
    // a reference or a variable's value silences the finding. So does a name or command built from
    // a value, such as [MenuE(n)], since what it comes to is settled at run time.
    expect_findings({
        {"two letters swapped", START + "[MenuEdn]\n@Clear@\n",
         "s.mnu:3: warning: section [MenuEdn] is never shown: nothing in the script names it, "
         "and its name is two letters from the hook [MenuEnd]" +
             unless},
        {"a header without a letter", START + "[Mesage1]\n@T 6@\n",
         "s.mnu:3: warning: section [Mesage1] is never shown: nothing in the script names it, "
         "and its name is one letter from the hook [Message1]" +
             unless},
        {"a hook in lower case", START + "[menubegin]\n@Clear@\n",
         "s.mnu:3: warning: section [menubegin] is never shown: nothing in the script names it, "
         "and its name is two letters from the hook [MenuBegin]" +
             unless},
        {"a message hook", START + "[MessageExt]\nx\n",
         "s.mnu:3: warning: section [MessageExt] is never shown: nothing in the script names "
         "it, and its name is one letter from the hook [MessageExit]" +
             unless},
        {"the start section", "[ ]\nGo|G|\n",
         "s.mnu: warning: no start section: no section name matches []\n"
         "s.mnu:1: warning: section [ ] is never shown: nothing in the script names it, and its "
         "name is one letter from the start section's []" +
             unless},
        {"the hooks themselves", START + "[MenuBegin]\na\n[MessageExit]\nb\n[Message24]\nc\n", ""},
        {"a name three letters off", START + "[Menu]\na\n[Mesage]\nb\n", ""},
        {"a header's number past the items, named", START + "[A]\n@M[Message25]@\n[Message25]\nx\n",
         ""},
        {"named by an action", START + "[A]\nx|X|[MenuEdn]\n[MenuEdn]\ny|Y|\n", ""},
        {"named by Mpush", START + "[A]\n@Mpush [MenuEdn]@\n[MenuEdn]\ny|Y|\n", ""},
        {"named by M[...]", START + "[A]\n@M[MenuEdn]@\n[MenuEdn]\ny\n", ""},
        {"named by a [...] command", START + "[A]\n@[MenuEdn]@\n[MenuEdn]\ny\n", ""},
        {"named by a command", START + "[A]\n@MenuEdn@\n[MenuEdn]\ny\n", ""},
        {"a variable that is read", START + "[MenuEdn]=1|5\n[A]\n@PFi MenuEdn;%d@\n", ""},
        {"a name with a value in it",
         START + "[n]=dn|5\n[A]\n@Mpush [MenuE(n)]@\n[MenuEdn]\ny|Y|\n", ""},
        {"a command from a value", START + "[c]=Clear|9\n[A]\n@(c)@\n[MenuEdn]\ny\n", ""},
        {"a variable named by a value",
         START + "[v]=|9\n[x]=MenuEdn|9\n[A]\n@=v;((x))@\n[MenuEdn]=1|2\n", ""},
        {"named in a variable's value", START + "[v]=@MenuEdn@|20\n[A]\n@v@\n[MenuEdn]\ny\n", ""},
    });
}

// A number as its command reads it: Goto, C, T and R as scanf's %d or %i,
// the others from the leading digits.
TEST(CheckTest, NumbersThatTheCommandsReadOtherwise) {
    // The number is read as far as it goes, and the finding quotes the rest. Goto 10 ,5 stops at
    // the blank, as the comma must follow the column directly, while the blank in Goto 10, 5 is
    // skipped. C takes a leading 0 as octal, so 08 stops at the 8 and gives 0. Exit keeps 8 bits:
    // 300 - 256 is 44, and -1 gives 255. A number that comes from a reference is not known here
    // and gives no finding.
    expect_findings({
        {"Goto without a column", START + "[A]\n@Goto x,5@\n",
         "s.mnu:4: warning: Goto x,5: no number for the column: the cursor goes to column 0 of "
         "its row\n"},
        {"Goto with a blank before the comma", START + "[A]\n@Goto 10 ,5@\n",
         "s.mnu:4: warning: Goto 10 ,5: the column is read as 10, and \" ,5\" after it is "
         "ignored: the row stays as it is (a , right after the column starts the row)\n"},
        {"Goto with ; for the comma", START + "[A]\n@Goto 10;5@\n",
         "s.mnu:4: warning: Goto 10;5: the column is read as 10, and \";5\" after it is "
         "ignored: the row stays as it is (a , right after the column starts the row)\n"},
        {"Goto with a letter after the row", START + "[A]\n@Goto 10,5x@\n",
         "s.mnu:4: warning: Goto 10,5x: the row is read as 5, and \"x\" after it is ignored\n"},
        {"Goto without a row after the comma", START + "[A]\n@Goto 10,@\n",
         "s.mnu:4: warning: Goto 10,: no number for the row: the row stays as it is\n"},
        {"C with a letter that is no hex digit", START + "[A]\n@C 0x1G@\n",
         "s.mnu:4: warning: C 0x1G: the colour is read as 1, and \"G\" after it is ignored\n"},
        {"C in octal", START + "[A]\n@C 08@\n",
         "s.mnu:4: warning: C 08: the colour is read as 0, and \"8\" after it is ignored (a "
         "number that begins with 0 is octal)\n"},
        {"C without a number", START + "[A]\n@C x@\n",
         "s.mnu:4: warning: C x: no number for the colour: the colour stays as it is\n"},
        {"T with a letter O", START + "[A]\n@T 4O@\n",
         "s.mnu:4: warning: T 4O: the column is read as 4, and \"O\" after it is ignored\n"},
        {"R with a letter before the ;", START + "[A]\n@R 80x;=@\n",
         "s.mnu:4: warning: R 80x;=: the count is read as 80, and \"x\" after it is ignored\n"},
        {"R without a count", START + "[A]\n@R ;=@\n",
         "s.mnu:4: warning: R ;=: no number for the count: nothing is written\n"},
        {"Exit without a number", START + "[A]\n@Exit x@\n",
         "s.mnu:4: warning: Exit x: no number for the status: the status is 0\n"},
        {"Exit past 255", START + "[A]\n@Exit 300@\n",
         "s.mnu:4: warning: Exit 300: the exit status keeps the low 8 bits: 300 gives 44\n"},
        {"Exit below 0", START + "[A]\n@Exit -1@\n",
         "s.mnu:4: warning: Exit -1: the exit status keeps the low 8 bits: -1 gives 255\n"},
        {"Mpop - without a count", START + "[A]\n@Mpop -x@\n",
         "s.mnu:4: warning: Mpop -x: no number for the count: nothing is popped\n"},
        {"an argument without a number", START + "[A]\n@%x@\n",
         "s.mnu:4: warning: %x: no number for the argument: argument 0 is shown\n"},
        {"a step with a decimal comma", START + "[v]=1|5\n[A]\n@++v;0,5@\n",
         "s.mnu:5: warning: ++v;0,5: the step is read as 0, and \",5\" after it is ignored (the "
         "decimal point is .)\n"},
        {"numbers as they are read",
         START + "[v]=1|5\n[A]\n@Goto 10@@Goto -1,5@@Goto 10, 5@@Goto 3,4 @@C 0x1E@@C 017@@C 30@"
                 "@T 40@@R 80;=@@R 5@@Exit@@Exit 3@@Exit 255@@Mpop -1@@%0@@++v;-0.5@@++v@"
                 "@++v;1e3@\n",
         ""},
        {"numbers from values", START + "[x]=1|3\n[A]\n@Goto (x),5@@C (x)@@Exit (x)@@R (x)x;=@\n",
         ""},
    });
}

// A variable's value is at most its capacity long, and a System line is
// counted with its values in place.
TEST(CheckTest, SystemLinesTheirValuesMakeTooLong) {
    // The longest value a variable may bring is added for its references: echo and two blanks are
    // 6 characters, and two values of 100 make 206. A starting value longer than the length counts
    // in full, so 5 + 120 gives 125, while 5 + 118 is exactly 123 and still fits. Arguments and a
    // name built from a value, such as (v(n)), add nothing, even with a [v1] of 200.
    expect_findings({
        {"two values of 100", START + "[v]=|100\n[A]\n@System echo (v) (v)@\n",
         "s.mnu:5: warning: System line of 6 characters without its values comes to 206 with "
         "values as long as their variables hold: over 123, it does not run then\n"},
        {"a value longer than its length",
         START + "[v]=" + std::string(120, 'a') + "|5\n[A]\n@System echo (v)@\n",
         "s.mnu:5: warning: System line of 5 characters without its values comes to 125 with "
         "values as long as their variables hold: over 123, it does not run then\n"},
        {"a value that fits", START + "[v]=|118\n[A]\n@System echo (v)@\n", ""},
        {"arguments and built names are not known",
         START + "[n]=1|1\n[v1]=|200\n[A]\n@System echo (1) (%2) (v(n))@\n", ""},
        {"no such variable: an empty value", START + "[A]\n@System echo (w)@\n",
         "s.mnu:4: warning: no variable w for the reference (w)\n"},
    });
}

// A menu shell's System lines that start programs that can start others:
// each finding names the safer form, and the safe forms give none.
TEST(CheckTest, AMenuShellsProgramsThatRunPrograms) {
    // The line number is fixed at 5 because line() puts the System line there, after START, [v]
    // and [A].
    const auto finding = [](const char* name, const std::string& why) {
        return "s.mnu:5: warning: System line starts " + std::string(name) + ", which " + why +
               "\n";
    };
    // The finding names the program without its path, so /usr/bin/vi is told as vi, with the same
    // advice as vim.
    const std::string vim = "can start a shell (:!sh, :sh): in a menu shell use rvim or vim -Z";
    const std::string shell = "is a shell: in a menu shell use the commands themselves in the "
                              "System line";
    // One text for perl and for python, with or without a version in its name.
    const std::string any_code =
        "runs any code, and a shell from its prompt: in a menu shell use a script file that only "
        "the administrator can write and that runs nothing it reads";
    const std::string awk =
        "runs commands from its program (system(), print | \"...\"): in a menu shell use gawk "
        "--sandbox";
    const std::string find_exec =
        "runs the program after -exec, -execdir, -ok or -okdir: in a menu shell use find ... "
        "-print, and the program named in the line itself";
    // The command goes into the script as it is, so a | or ( meant for the shell is written \| or
    // \( in the cases below; unescaped, a | would end the text field and a ( would start a
    // reference.
    const auto line = [](const std::string& command) {
        return START + "[v]=|20\n[A]\n@System " + command + "@\n";
    };
    // The findings depend on a setting of the shared engine, so it is on for these cases and off
    // again after them; left on, it would reach tests that run later in the process.
    engine().settings.restricted = true;
    // Options decide for vim -Z and nano -R, but a -Z after -- is a file name and does not count.
    // Programs that start others are looked through: in sudo -u bob nice -n 5 vim f the option
    // values bob and 5 are passed over and vim is told. A command inside $(...) counts, while vim
    // as an argument of echo or ls does not. find -okdir vi gives two findings, the one for find
    // first.
    expect_findings({
        {"vim", line("vim /etc/motd"), finding("vim", vim)},
        {"vi by its path, with a value", line("/usr/bin/vi (v)"), finding("vi", vim)},
        {"vim -Z and rvim", line("vim -Z f; rvim f; view -Z f"), ""},
        {"-Z after -- is a file", line("vim -- -Z"), finding("vim", vim)},
        {"nano", line("nano f"),
         finding("nano", "can start other programs (^T, ^R ^X): in a menu shell use rnano or "
                         "nano -R")},
        {"nano -R, --restricted and rnano", line("nano -R f; nano --restricted f; rnano f"), ""},
        {"more", line("more f"),
         finding("more", "can start a shell (!sh) and an editor (v): in a menu shell use less, "
                         "which the menu shell's LESSSECURE=1 keeps from both")},
        {"less is not", line("less f; man ls"), ""},
        {"awk", line("awk 1 f"), finding("awk", awk)},
        {"gawk --sandbox", line("gawk --sandbox 1 f; gawk -S 1 f"), ""},
        {"gawk", line("gawk 1 f"), finding("gawk", awk)},
        {"find -exec", line("find . -name x -exec rm {} \\;"), finding("find", find_exec)},
        {"find without an action that runs", line("find . -name x -print"), ""},
        {"the program find -exec runs", line("find . -okdir vi {} +"),
         finding("find", find_exec) + finding("vi", vim)},
        {"env", line("env A=1 ls"),
         finding("env", "runs the program named after it: in a menu shell use the assignments "
                        "before the program itself: NAME=value program")},
        {"an assignment before the program is not env", line("EDITOR=rnano crontab -e"), ""},
        {"xargs in a pipeline", line("ls \\| xargs -0 echo"),
         finding("xargs", "runs a program with the words it reads: in a menu shell use a loop in "
                          "the line: while read -r f; do program -- \"$f\"; done")},
        {"sh -c", line("sh -c 'ls'"), finding("sh", shell)},
        {"bash", line("bash"), finding("bash", shell)},
        {"ssh", line("ssh host"),
         finding("ssh", "can open a shell on the other host: in a menu shell use ssh -T HOST with "
                        "a forced command on that host (ForceCommand)")},
        {"python3", line("python3 x.py"), finding("python3", any_code)},
        {"python3.11 by its path", line("/usr/bin/python3.11"), finding("python3.11", any_code)},
        {"a name with an escape sequence", line("python\\0x1B[2J"),
         finding(("python" + cp437_to_terminal("\x1B") + "[2J").c_str(), any_code)},
        {"perl", line("perl -e 1"), finding("perl", any_code)},
        {"what sudo, nice, time and exec run", line("sudo -u bob nice -n 5 vim f"),
         finding("vim", vim)},
        {"exec and command", line("exec vim f"), finding("vim", vim)},
        {"command -v only describes", line("command -v vim"), ""},
        {"inside $(...)", line("echo \"$\\(vim f\\)\""), finding("vim", vim)},
        {"words that are no command", line("echo vim; ls vim bash"), ""},
    });
    engine().settings.restricted = false;
    // Checked after the reset: vim and sh -c gave findings above and give none now, so the setting
    // decides.
    EXPECT_EQ(findings_for(line("vim f; sh -c ls")), "") << "only for a menu shell";
}

TEST(CheckTest, CharactersThatCannotBeUsed) {
    // Some texts are split in two because a \x escape takes as many hex digits as follow: \xF8 and
    // a C together would be one escape. Text that is valid UTF-8 throughout, or starts with a BOM,
    // is read as UTF-8, and the rest as code page 437; a lone \x84 is what makes the mixed scripts
    // the latter. Two bad bytes on one line, or three letters in UTF-8, are told once.
    expect_findings({
        {"a code byte",
         START + "[A]\n20\xF8"
                 "C\n",
         "s.mnu:4: warning: byte 0xF8 is the script's code for '#'\n"},
        {"a code byte after a comment", START + "[A]\nx # 20\xF8\n", ""},
        {"UTF-8: a character code page 437 lacks, one that is a code",
         START + "[A]\n\xE2\x82\xAC 20\xC2\xB0"
                 "C\n",
         "s.mnu:4: warning: character U+00B0 is byte 0xF8 in code page 437, the script's code "
         "for '#'\ns.mnu:4: warning: character U+20AC has no code page 437 form: it is read as "
         "'?'\n"},
        // ◙ is a line feed in code page 437; later lines keep their numbers.
        {"UTF-8: a control code's glyph stays in its line",
         START + "[A]\nA\xE2\x97\x99"
                 "B\nx|X|[Nosuch]\n",
         "s.mnu:5: warning: no section for the action [Nosuch]\n"},
        {"a BOM with a byte that is not UTF-8", "\xEF\xBB\xBF" + START + "[A]\nk\x84ytt\x94\n",
         "s.mnu:4: warning: a byte that is not UTF-8 is read as '?'\n"},
        // A line added in a UTF-8 editor to a code page 437 file.
        {"UTF-8 in a code page 437 file",
         START + "[A]\nK\xC3\xA4ytt\xC3\xA4j\xC3\xA4t\nk\x84ytt\x94j\x84t\n# \xE2\x94\x80\n",
         "s.mnu:4: warning: UTF-8 in a code page 437 file: " + cp437_to_terminal("\xC3\xA4") +
             " is shown where " + cp437_to_terminal("\x84") +
             " (U+00E4) was meant: write it in code page 437, or the whole file in UTF-8\n"},
        {"UTF-8 for a frame character", START + "[A]\n\xE2\x95\x90 \x84\n",
         "s.mnu:4: warning: UTF-8 in a code page 437 file: " + cp437_to_terminal("\xE2\x95\x90") +
             " is shown where " + cp437_to_terminal("\xCD") +
             " (U+2550) was meant: write it in code page 437, or the whole file in UTF-8\n"},
        // ═╗ is U+037B and ─┤ U+0134 in UTF-8, ├─ no UTF-8 at all.
        {"code page 437 frames", START + "[A]\n\xC9\xCD\xCD\xBB\n\xC3\xC4\xC4\xB4\n", ""},
    });
}

// A '#' or a '|' that was meant as text: the finding it causes says so.
TEST(CheckTest, FindingsNameTheCharacterThatCausedThem) {
    // The hint about # appears where the comment holds an @ that could be the partner: a#b@ drops
    // one, # note does not. An unescaped | splits a command in the same way: in @System ls | SORT@
    // the text keeps one @, and the other lands among the keys and gets a finding of its own. Of
    // the lower-case letters in the keys 2 tai 3, the first, t, is told.
    expect_findings({
        {"a # in a command", START + "[A]\n@System echo a#b@\n",
         "s.mnu:4: warning: an @ without its partner in the text: the command after it runs to "
         "the end; the # on the line starts a comment, which drops the partner with the rest of "
         "the line (\\# writes a #)\n"},
        {"a # in a command of the action", START + "[A]\nx|X|@System echo a#b@\n",
         "s.mnu:4: warning: an @ without its partner in the action: the command after it runs to "
         "the end; the # on the line starts a comment, which drops the partner with the rest of "
         "the line (\\# writes a #)\n"},
        {"a comment after an odd @", START + "[A]\nx @Clear # note\n",
         "s.mnu:4: warning: an @ without its partner in the text: the command after it runs to "
         "the end\n"},
        {"a comment after a whole command", START + "[A]\n@Clear@ # @note@ @\n", ""},
        {"a | in a command of the text", START + "[A]\n@System ls | SORT@\n",
         "s.mnu:4: warning: an @ without its partner in the text: the command after it runs to "
         "the end; a | ends the field within the command (\\| writes a |)\n"
         "s.mnu:4: warning: key @ is the script's code, which no key gives: \\@ is the key\n"},
        {"a | in a command of the action", START + "[A]\nx|X|@System ls | sort@\n",
         "s.mnu:4: warning: text after the third | is ignored (\\| writes a | in text)\n"
         "s.mnu:4: warning: an @ without its partner in the action: the command after it runs "
         "to the end; a | ends the field within the command (\\| writes a |)\n"},
        {"a | in text", START + "[A]\nValitse 1|2 tai 3\n",
         "s.mnu:4: warning: lower-case key t is never chosen: keys are upper-cased; if the | "
         "before the keys is text, \\| writes it\n"},
    });
}

// valikko checks against the demo's functions; an application's own
// program against its own.
TEST(CheckTest, AnApplicationChecksAgainstItsOwnFunctions) {
    // Laske is in this table and not in the demo's, Talletus the other way round, so the two
    // checks of one script blame different lines, 4 and 5. The entry with the null name ends the
    // table.
    static const APP_FUNC own[] = {{"Laske", 0, [] { return int16_t{0}; }}, {nullptr, 0, nullptr}};
    const std::string script = START + "[A]\nx|X|Laske\ny|Y|Talletus\n";
    EXPECT_EQ(
        findings_for(script),
        "s.mnu:4: warning: no application function Laske for the action" + OWN_PROGRAM + "\n");
    // With the setting on, the finding ends without the advice in OWN_PROGRAM, as the functions
    // checked are the application's own.
    engine().settings.application = true;  // as run_app_program sets it
    EXPECT_EQ(findings_for(script, own),
              "s.mnu:5: warning: no application function Talletus for the action\n");
    // Reset because the engine is shared and other tests expect the advice.
    engine().settings.application = false;
}

TEST(CheckTest, RunTimeSemanticsGiveNoFinding) {
    // Names that are settled while the script runs, such as (%1), ((x)) or [S(v)], give no
    // finding. [*] matches whatever name is looked for, so even Clera, nosuch and [Log] are
    // answered. The word lower stands in a variable's length field, so its letters are not keys.
    // An unclosed ( in plain text is just text, unlike one in a command.
    expect_findings({
        {"a variable shown by its name", "[v]=1|5\n[]\n@v@|V|\n", ""},
        {"hooks, headers and a section shown by the engine",
         "[Message0]\nh\n[MenuBegin]\nb\n[MessageEnd]\ne\n[]+ Title\nx|X|\n", ""},
        {"[*] answers everything", "[*]\n@Clera@ (nosuch)|X|[Log]\n@Mpush [Sub]@\n", ""},
        {"names from arguments and references",
         "[v]=|9\n[x]=v|9\n[]\n@=v;(%1)(2)@|X|@=(x);1@\n"
         "@M[Ask (v)]@@Mpush [S(v)]@@((x))@@(x)@\n",
         ""},
        {"a variable's length field", "[v]=a|lower\n" + START, ""},
        {"the empty command shows the start section", "[]\n@@|X|\n", ""},
        {"a UTF-8 script", "[]\nK\xC3\xA4ytt\xC3\xA4j\xC3\xA4|K|\n", ""},
        {"escaped special characters", START + "[A]\n\\(\\@\\[x\\]\\#\\|\\;\n", ""},
        {"an unclosed reference in plain text", START + "[A]\n(see below\n", ""},
        {"an application action of the table", START + "[A]\nx|X|Talletus\n", ""},
        {"a PF type letter from a value", START + "[v]=1|5\n[t]=i|1\n[A]\n@PF(t) v;%d@\n", ""},
    });
}

// The demo, the example scripts (those of the program itself: examples/app
// has an application of its own) and the fixtures that are valid scripts.
TEST(CheckTest, TheDemoTheExamplesAndTheValidFixturesAreClean) {
    std::vector<std::string> paths = {std::string(SOURCE_DIR) + "/demo/valikko.mnu"};
    const std::filesystem::path examples = std::filesystem::path(SOURCE_DIR) / "examples";
    // directory_iterator throws for a missing directory, so the examples are taken when the tree
    // has them. It does not go down into subdirectories, which leaves examples/app out.
    if (std::filesystem::is_directory(examples))
        for (const auto& entry : std::filesystem::directory_iterator(examples))
            if (entry.path().extension() == ".mnu") paths.push_back(entry.path().string());
    // Listed by name, so a new fixture is checked here once it is added to the list.
    for (const char* name :
         {"core_example.mnu", "core_example_crlf.mnu", "cmd_e2e.mnu", "fault_clip.mnu",
          "fault_menu.mnu", "fault_values.mnu", "loop_hooks.mnu"})
        paths.push_back(fixture(name));
    for (const std::string& path : paths) {
        // One run for each path, so that the result 0 is shown for each file and a failure names
        // it.
        const check_output result = check_paths({path});
        EXPECT_EQ(result.out, "") << path;
        EXPECT_EQ(result.result, 0) << path;
    }
}

TEST(CheckTest, ResultsAndUnreadableFiles) {
    // START alone gives no finding and the added @Clera@ gives one, so these two files stand for
    // the results 0 and 1.
    const std::string clean = write_temp_file("check_clean", START);
    const std::string with_finding = write_temp_file("check_finding", START + "[A]\n@Clera@\n");
    const std::string missing = ::testing::TempDir() + "check_no_such_file.mnu";
    // The process id keeps test runs at the same time from sharing the name. The unlink after it
    // removes a FIFO left by an earlier process with that id, on which mkfifo would fail.
    const std::string fifo = ::testing::TempDir() + "check_fifo_" + std::to_string(getpid());
    unlink(fifo.c_str());
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));

    EXPECT_EQ(check_paths({clean}).result, 0);
    // One file with a finding sets the result of the run, even beside one without.
    EXPECT_EQ(check_paths({clean, with_finding}).result, 1);
    // The name is taken exactly as given: no ".mnu" is added.
    const std::string without_extension = clean.substr(0, clean.size() - 4);
    // An unreadable path does not end the run: the script that comes last is still checked, and
    // its finding goes to out while the result is 2. The FIFO has no writer, so a plain blocking
    // open for reading would wait without end; it has to be refused as no regular file.
    const check_output unreadable =
        check_paths({missing, without_extension, ::testing::TempDir(), fifo, with_finding});
    EXPECT_EQ(unreadable.result, 2);
    EXPECT_EQ(unreadable.err,
              "valikko: cannot read '" + missing + "': No such file or directory\n" +
                  "valikko: cannot read '" + without_extension + "': No such file or directory\n" +
                  "valikko: cannot read '" + ::testing::TempDir() + "': Is a directory\n" +
                  "valikko: cannot read '" + fifo + "': not a regular file\n");
    EXPECT_EQ(unreadable.out,
              with_finding + ":4: warning: @Clera@ is neither a command nor a section\n");
    unlink(fifo.c_str());
}

// A file and the same text in memory are checked alike.
TEST(CheckTest, AFileAndItsTextGiveTheSameFindings) {
    // These include CRLF line ends with a closing 0x1A, a BOM before a name in UTF-8, and 301
    // sections, which is one more than loads.
    const std::vector<std::string> scripts = {
        START,
        START + "[A]\r\n@Clera@\r\n\x1a",
        "\xEF\xBB\xBF[]\nGo|G|\n[\xC3\x84]\n@Clera@\n",
        many_sections(301),
        read_file(fixture("fault_values.mnu")),
        read_file(SOURCE_DIR "/demo/valikko.mnu"),
    };
    for (const std::string& script : scripts) {
        const std::string path = write_temp_file("check_alike", script);
        const check_output from_file = check_paths({path});
        // The path serves as the name too, as findings start with the name and the outputs are
        // compared whole.
        const check_output from_text = check_text(path, script);
        EXPECT_EQ(from_text.result, from_file.result) << path;
        EXPECT_EQ(from_text.out, from_file.out) << path;
        EXPECT_EQ(from_text.err, from_file.err) << path;
    }
    // One byte over the largest script. The refusal goes to err with the result 2, as for an
    // unreadable file, and out stays empty.
    const std::string too_large(MAX_SCRIPT_BYTES + 1, '#');
    const check_output refused = check_text("big.mnu", too_large);
    EXPECT_EQ(refused.result, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "valikko: cannot read 'big.mnu': larger than a script can be (64 MiB)\n");
}

// Whatever the loader takes gives findings or none, never a crash or a hang
// (the sanitizer build runs this too); every finding is one line.
TEST(CheckTest, BadInputGivesFindingsOrNone) {
    std::string binary;
    // The formula gives the same bytes on each run, 0x00, 0xEF, 0xDE and so on, so a failure can
    // be repeated. Zero bytes are among them, and the std::string keeps them.
    for (int i = 0; i < 20000; ++i) binary += static_cast<char>((i * 7919 + i / 13) & 0xFF);
    std::string codes;
    // Bytes 0xF8 to 0xFF in turn, 0xF8 being the script's code for #. The 3000 bytes also go far
    // beyond the 299 characters of a line.
    for (int i = 0; i < 3000; ++i) codes += static_cast<char>(0xF8 + i % 8);
    // The text with zero bytes is given with its length, since the literal alone would end at the
    // first one. Others have a section name of 10 MiB before 1 MiB of @, unbalanced references,
    // and 10000 sections where 300 load. The broken UTF-8 comes once without a BOM and once with
    // one, as that decides how it is read. The length of [v] does not fit in 64 bits, and that of
    // [w] is negative and does not fit in 32.
    const std::vector<std::string> inputs = {
        binary,
        std::string("[A]\nab\0cd|k\n[B\0]x\n", 19) + std::string(50, '\0'),
        "[" + std::string(10 << 20, 'N') + "]\n" + std::string(1 << 20, '@') + "\n",
        "[]\n" + lines_of(1000, "(((((@(@)@)))") + "\n",
        many_sections(10000),
        "[]\n" + codes + "\n" + codes + "|" + codes + "|" + codes + "\n",
        "\xEF\xBB\xBF",
        "[]\n\xC3\x28\xF0\x90\xBF|\xE2\x82|\xFF\n",
        "\xEF\xBB\xBF[]\n\xC3\x28\xF0\x90\xBF|\xE2\x82|\xFF\n",
        "[v]=|999999999999999999999999\n[w]=|-99999999999999\n",
        // Control characters in every place a finding quotes script text from.
        "[v]=1|5\n[\x1B[2J]\n\x1B]0;t\x07|\x1B|[\x1B[H]\n@\x1B[31m@\n"
        "@System python\\0x1B[2J -(v)@\n@System '\\0x1Bx\\ny' -(v)@\n@Goto 1\\0x1B@\n",
    };
    for (const std::string& input : inputs) {
        // What the findings say is left open: the call has to return, and each line has to have
        // the right form. An input without findings passes, as the loop below then has no line to
        // read.
        const std::string findings = findings_for(input);
        std::istringstream lines(findings);
        for (std::string line; std::getline(lines, line);) {
            // rfind from position 0 is a test for the prefix. A newline quoted raw from a script
            // would start a line without it. The bytes are then taken as unsigned, so that those
            // from 0x80 up, as in UTF-8 text, pass the test below.
            EXPECT_EQ(line.rfind("s.mnu:", 0), 0u) << line;
            // Script text is shown, never sent to the terminal as it is.
            for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << line;
        }
    }
}

}  // namespace
