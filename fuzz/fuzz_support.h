// What the fuzz targets share: a scratch directory, a fixed clock, the fixed
// key sequence and one engine run against an in-memory console.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "memory_console.h"

namespace fuzz {

// The in-memory console with a patience limit: when drawing after a key has
// gone on for longer than the limit, the run ends as if the user had given
// up (input_ended), and the slow key is reported on stderr. A run that
// never draws and never reads is still caught by libFuzzer's timeout.
class PatientConsole : public MemoryConsole {
   public:
    explicit PatientConsole(double seconds_per_key = 1.0);
    void write(const char* text, std::size_t length) override;
    int read_key_byte() override;

   private:
    std::chrono::steady_clock::time_point since_;
    std::chrono::duration<double> limit_;
};

// A private directory for this process's temporary files (made once).
const std::string& scratch_dir();
// Writes the bytes to a file in the scratch directory; returns its path.
std::string write_scratch_file(const std::string& name, const uint8_t* data, size_t size);

// Engine state every run starts from: a fixed clock, no shell, the console
// in use, the fixed keys queued.
void prepare_console(MemoryConsole& console);
// Releases the script and everything else the run kept, so that leak checks
// see only what a run really lost.
void finish_run();

}  // namespace fuzz
