// A TerminalConsole on two pipes: what a test types goes into its input,
// and what it sends to the terminal is read back from the other pipe. Its
// traits are the test's, not the environment's: UTF-8 and back-colour erase
// unless given.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "console/terminal/terminal_console.h"

class TerminalOnPipes {
   public:
    explicit TerminalOnPipes(TerminalTraits traits = {}) {
        if (pipe(keys_) != 0 || pipe(screen_) != 0) ADD_FAILURE() << "no pipes";
        fcntl(screen_[0], F_SETFL, O_NONBLOCK);
        console = std::make_unique<TerminalConsole>(keys_[0], screen_[1], traits);
    }
    ~TerminalOnPipes() {
        console.reset();
        for (int fd : {keys_[0], keys_[1], screen_[0], screen_[1]})
            if (fd >= 0) close(fd);
    }
    TerminalOnPipes(const TerminalOnPipes&) = delete;
    TerminalOnPipes& operator=(const TerminalOnPipes&) = delete;

    // Everything sent since the last call.
    std::string sent() {
        std::string out;
        char buffer[4096];
        ssize_t n;
        while ((n = read(screen_[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
        return out;
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(write(keys_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // The end of input.
    void close_keys() {
        close(keys_[1]);
        keys_[1] = -1;
    }

    std::unique_ptr<TerminalConsole> console;

   private:
    int keys_[2] = {-1, -1};
    int screen_[2] = {-1, -1};
};
