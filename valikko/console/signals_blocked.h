// Every signal blocked for the lifetime of the object, so that a handler
// never sees a change half done (the terminal's undo steps, a command
// starting or ending).
#pragma once

#include <csignal>

class signals_blocked {
   public:
    signals_blocked() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &old_);
    }
    ~signals_blocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    signals_blocked(const signals_blocked&) = delete;
    signals_blocked& operator=(const signals_blocked&) = delete;
    // The mask before, for a child to start with.
    const sigset_t& old_mask() const { return old_; }

   private:
    sigset_t old_;
};
