// What the fuzz targets share: a scratch directory, a fixed clock, the fixed
// key sequence and one engine run against an in-memory console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class MemoryConsole;

namespace fuzz {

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
