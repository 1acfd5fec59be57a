#include "interp/engine.h"

#include "script/loader.h"

engine_state& engine() {
    static engine_state state;
    return state;
}

void reset_engine_state() {
    engine_state& state = engine();
    release_script(state.table);
    const clock_func clock = state.clock;
    state = engine_state{};
    state.clock = clock;
}

void release_menu_table() {
    release_script(engine().table);
}
