// Expansion and the command interpreter: the input is one text of item
// commands, run against a small fixed script with variables and sections.
//
// The eight script characters of the input are turned into their internal
// codes as the loader would; every other byte, internal codes included,
// stays as it is, so the interpreter also sees texts no loader produces.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/memory_console.h"
#include "demo_app.h"
#include "fuzz_support.h"
#include "interp/commands.h"
#include "interp/engine.h"
#include "run.h"
#include "script/codes.h"
#include "script/loader.h"
#include "valikko.h"

namespace {

const char FIXED_SCRIPT[] =
    "[ret]=|6\n"
    "[msg]=|6\n"
    "[x]=12|10\n"
    "[y]=(x)|20\n"
    "[self]=(self)(self)|40\n"
    "[n]=3|4\n"
    "[item3]=kolme|10\n"
    "[r]=2.5|10\n"
    "[s]=teksti|30\n"
    "[c]=Clear|10\n"
    "[big]=|200\n"
    "[fmt]=@PFc fmt;%s@|40\n"
    "[file]=script.mnu|40\n"
    "[] Alku\n"
    "1 Ali|1|[Ali]\n"
    "2 Komento|2|@=x;5@\n"
    "3 Loppu|3|Lopetus\n"
    "[Ali]- Alivalikko @Kello@\n"
    "x@[Ali]@y|A|\n"
    "[Dos*] Viesti (%0) (%1)\n"
    "Ok|\\r|\n"
    "[Message0]+ Otsikko @[Message0]@\n"
    "[Message1]+ Toinen\n"
    "[MenuBegin]\n"
    "@C 31@@Goto 0,0@\n"
    "[Help] Apua (x)\n";

char to_internal(unsigned char c) {
    for (const CODE_PAIR* pair = script_codes; pair->character; ++pair)
        if (c == static_cast<unsigned char>(pair->character)) return static_cast<char>(pair->code);
    return static_cast<char>(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A command text is a C string: it ends at the first zero byte. The
    // buffer is exactly as long as the text, so any overrun is caught.
    size_t length = 0;
    while (length < size && data[length] != 0) ++length;
    char* text = static_cast<char*>(std::malloc(length + 1));
    for (size_t i = 0; i < length; ++i) text[i] = to_internal(data[i]);
    text[length] = 0;

    fuzz::PatientConsole console;
    fuzz::prepare_console(console);
    MENU_RUN run{nullptr, 0, demo_app_funcs};
    if (load_menu_text(FIXED_SCRIPT, sizeof FIXED_SCRIPT - 1, &run, demo_app_funcs) == 0) {
        const std::string before(text, length);
        try {
            run_commands(text);
        } catch (const input_ended&) {
        }
        // The interpreter cuts the text while it works and must give it
        // back as it was, also when the keys ran out in the middle.
        if (before != std::string(text)) {
            std::fprintf(stderr, "fuzz: run_commands did not restore its text\n");
            std::abort();
        }
        fuzz::check_engine_state();
    }
    std::free(text);
    fuzz::finish_run();
    return 0;
}
