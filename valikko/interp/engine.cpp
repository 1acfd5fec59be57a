#include "interp/engine.h"

#include <memory>

#include "console/console.h"
#include "script/loader.h"

namespace {

// Constant-initialised to zero bytes: nothing to do at start.
constinit engine_state state;

}  // namespace

engine_state& engine() {
    return state;
}

const char* program_name() {
    return state.settings.program ? state.settings.program : "valikko";
}

screen_state& screen_memory() {
    return state.screen;
}

void reset_engine_state() {
    release_script(state.table);
    const clock_func clock = state.clock;
    const run_settings settings = state.settings;
    Console* const console = state.screen.console;
    // Made anew in place: the state is too large for a temporary copy.
    std::destroy_at(&state);
    std::construct_at(&state);
    state.clock = clock;
    state.settings = settings;
    state.screen.console = console;
    ::console().set_attribute(0x07);
}

void release_menu_table() {
    release_script(state.table);
}
