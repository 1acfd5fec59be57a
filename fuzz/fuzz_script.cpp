// The loader and a whole run: the input is a menu script, the keys are the
// fixed sequence, and the run ends when the keys run out.
#include <cstddef>
#include <cstdint>

#include "console/memory_console.h"
#include "demo_app.h"
#include "fuzz_support.h"
#include "run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::PatientConsole console;
    fuzz::prepare_console(console);
    run_menu_text(reinterpret_cast<const char*>(data), size, demo_app_funcs);
    fuzz::check_engine_state();
    fuzz::finish_run();
    return 0;
}
