// The terminal console on plain descriptors: drawing operations with any
// text, positions and colours, then keys from a pipe through the decoder.
// The bytes sent to the terminal are checked: whatever the texts held, no
// control byte reaches it outside the console's own CSI sequences, and in a
// UTF-8 locale everything else is well-formed UTF-8.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/process.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/terminal_console.h"
#include "fuzz_support.h"

namespace {

std::string read_all(int fd) {
    std::string out;
    lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    return out;
}

// Length of the CSI sequence at i (ESC '[' parameters final), or 0.
size_t csi_length(const std::string& s, size_t i) {
    if (i + 1 >= s.size() || s[i] != '\x1b' || s[i + 1] != '[') return 0;
    for (size_t j = i + 2; j < s.size(); ++j) {
        const unsigned char c = static_cast<unsigned char>(s[j]);
        if (c >= 0x40 && c <= 0x7E) return j - i + 1;
        if (c < 0x20 || c > 0x3F) return 0;
    }
    return 0;
}

// Length of the UTF-8 character at i, or 0 when it is malformed.
size_t utf8_length(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// The console's restore string starts with CAN, which ends any sequence a
// terminal may be in the middle of.
constexpr unsigned char CANCEL = 0x18;

void check_terminal_bytes(const std::string& out) {
    for (size_t i = 0; i < out.size();) {
        if (size_t n = csi_length(out, i)) {
            i += n;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if ((c < 0x20 && c != '\r' && c != '\n' && c != '\b' && c != CANCEL) || c == 0x7F) {
            std::fprintf(stderr, "raw control byte 0x%02X at %zu of %zu\n", c, i, out.size());
            std::abort();
        }
        const size_t n = utf8_length(out, i);
        if (n == 0) {
            std::fprintf(stderr, "malformed UTF-8 at %zu of %zu\n", i, out.size());
            std::abort();
        }
        i += n;
    }
}

// Keys go through a pipe whose writing end is closed, so the reads end
// with input_ended once they run out.
int key_pipe(const std::string& bytes) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const size_t n = std::min<size_t>(bytes.size(), 60000);  // within the pipe's buffer
    if (n > 0 && write(fds[1], bytes.data(), n) != static_cast<ssize_t>(n)) std::abort();
    close(fds[1]);
    return fds[0];
}

void run_console(FuzzedDataProvider& in, int out_fd) {
    const std::string keys = in.ConsumeRandomLengthString(64);
    const int in_fd = key_pipe(keys);
    {
        TerminalConsole console(in_fd, out_fd);
        try {
            while (in.remaining_bytes() > 0) {
                switch (in.ConsumeIntegralInRange<int>(0, 6)) {
                    case 0: {
                        const std::string text = in.ConsumeRandomLengthString(200);
                        console.write(text.data(), text.size());
                        break;
                    }
                    case 1:
                        console.set_cursor(in.ConsumeIntegralInRange<int>(-3, 90),
                                           in.ConsumeIntegralInRange<int>(-3, 30));
                        break;
                    case 2:
                        console.set_attribute(in.ConsumeIntegral<uint8_t>());
                        break;
                    case 3:
                        console.clear();
                        break;
                    case 4:
                        console.flush();
                        break;
                    case 5:
                        console.read_key();
                        break;
                    default: {
                        // Many line feeds: the grid scrolls.
                        const std::string feeds(in.ConsumeIntegralInRange<size_t>(0, 40), '\n');
                        console.write(feeds.data(), feeds.size());
                        break;
                    }
                }
            }
            console.flush();
        } catch (const input_ended&) {
        }
    }
    close(in_fd);
}

void run_decoder(FuzzedDataProvider& in) {
    KeyDecoder decoder(in.ConsumeBool() ? 0x7F : 0x08, in.ConsumeBool());
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 2)) {
            case 0:
                decoder.feed(in.ConsumeRandomLengthString(32));
                break;
            case 1:
                decoder.elapse(in.ConsumeIntegralInRange<int>(0, 100));
                break;
            default:
                while (decoder.has_key()) decoder.next_key();
                (void)decoder.timeout_left();
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The console asks the locale once; a UTF-8 one turns every byte into a
    // glyph, the mode whose output is checked most strictly.
    setenv("LC_ALL", "C.UTF-8", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        run_decoder(in);
        return 0;
    }
    static const std::string output = fuzz::scratch_file("terminal.out");
    const int out_fd = open(output.c_str(), O_RDWR | O_TRUNC);
    if (out_fd < 0) std::abort();
    run_console(in, out_fd);
    check_terminal_bytes(read_all(out_fd));
    close(out_fd);
    return 0;
}
