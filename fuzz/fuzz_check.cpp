// The script checker: the input is a menu script, checked with the demo
// application's table. Every finding must be one line about the file, with
// no control byte in it, and the result 0 (clean) or 1 (findings): an input
// is never too large to read; one that holds a NUL byte is no script (2, and
// no finding).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "check/check.h"
#include "demo_app.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string name = "check.mnu";
    char* output = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&output, &length);
    FILE* err = std::fopen("/dev/null", "w");
    if (!out || !err) std::abort();
    const int result = check_script_text(name.c_str(), reinterpret_cast<const char*>(data), size,
                                         demo_app_funcs, out, err);
    std::fclose(out);
    std::fclose(err);
    const bool binary = std::memchr(data, 0, size) != nullptr;
    if (binary != (result == 2)) std::abort();
    if (binary) {
        if (length != 0) std::abort();
        std::free(output);
        return 0;
    }
    if (result != 0 && result != 1) std::abort();
    if ((result == 0) != (length == 0)) std::abort();
    // Each line names the file, and the output ends with a line end. The
    // script text a finding quotes is shown: no control byte reaches the
    // terminal.
    const std::string text(output, length);
    std::free(output);
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, name.size() + 1, name + ":") != 0) std::abort();
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) std::abort();
        for (std::size_t i = at; i < end; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c < 0x20 || c == 0x7F) std::abort();
        }
        at = end + 1;
    }
    return 0;
}
