// The loader and a whole run: the input is a menu script, the keys are the
// fixed sequence, and the run ends when the keys run out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/memory_console.h"
#include "demo_app.h"
#include "fuzz_support.h"
#include "valikko.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::write_scratch_file("script.mnu", nullptr, 0);
    fuzz::write_scratch_file("script.mnu", data, size);
    fuzz::PatientConsole console;
    fuzz::prepare_console(console);
    run_menu_file(path.c_str(), demo_app_funcs);
    fuzz::check_engine_state();
    fuzz::finish_run();
    return 0;
}
