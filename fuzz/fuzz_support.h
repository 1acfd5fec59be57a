// What the fuzz targets share: a scratch directory, a fixed clock, the fixed
// key sequence and one engine run against an in-memory console.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/memory_console.h"

namespace fuzz {

// The in-memory console with patience. A hostile script may spend its
// whole display and lookup budget on every key; such a run is ended, as by a
// user who gives up, at the next key read after a slow key or once the run
// as a whole has been slow (reported on stderr, not a finding). A key that
// goes on drawing past the hard limit has escaped its bounds: that aborts,
// and libFuzzer keeps the input. A run that neither draws nor reads is left
// to libFuzzer's own timeout.
class PatientConsole : public MemoryConsole {
   public:
    using seconds = std::chrono::duration<double>;
    PatientConsole(seconds soft_per_key = seconds(1), seconds soft_per_run = seconds(8),
                   seconds hard_per_key = seconds(20));
    void write(const char* text, std::size_t length) override;
    uint16_t read_key() override;

   private:
    using clock = std::chrono::steady_clock;
    clock::time_point run_started_;
    clock::time_point key_started_;
    seconds soft_per_key_;
    seconds soft_per_run_;
    seconds hard_per_key_;
};

// A private directory for this process's temporary files (made once).
const std::string& scratch_dir();
// An empty file of that name in the scratch directory, for a target's
// output (scripts are loaded from memory); returns its path.
std::string scratch_file(const std::string& name);

// Engine state every run starts from: a fixed clock, no shell, the console
// in use, the fixed keys queued.
void prepare_console(MemoryConsole& console);
// What must hold after any run, whatever the script: the section stack and
// the remembered cursor within their bounds, every variable's value ended
// inside its buffer. Aborts (a finding) when not.
void check_engine_state();
// Releases the script and everything else the run kept, so that leak checks
// see only what a run really lost.
void finish_run();

}  // namespace fuzz
