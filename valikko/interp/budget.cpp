/*
 * Keeps the work counts in the engine state and zeroes them lazily, at the first check or count
 * after a key read.
 */
#include "interp/budget.h"

#include "interp/engine.h"

namespace {

// The counts start again once a key has been read since they began.
engine_state& counting() {
    engine_state& state = engine();
    if (state.budget_keys != state.screen.keys) {
        state.budget_keys = state.screen.keys;
        state.lookups = 0;
        state.comparisons = 0;
        state.displays = 0;
    }
    // display_depth is left alone: displays still open across a key read take it down themselves.
    return state;
}

}  // namespace

bool lookup_allowed() {
    engine_state& state = counting();
    if (state.lookups >= MAX_LOOKUPS_PER_KEY || state.comparisons >= MAX_COMPARISONS_PER_KEY)
        return false;
    ++state.lookups;
    return true;
}

void count_comparison(long cost) {
    // Adds without a check: the lookup under way may overrun the bound, and the next
    // lookup_allowed() refuses.
    counting().comparisons += cost;
}

display_scope::display_scope() {
    engine_state& state = counting();
    allowed_ = state.display_depth < MAX_DISPLAY_DEPTH && state.displays < MAX_DISPLAYS_PER_KEY;
    if (allowed_) {
        ++state.display_depth;
        ++state.displays;
    }
}

display_scope::~display_scope() {
    if (allowed_) --engine().display_depth;
}
