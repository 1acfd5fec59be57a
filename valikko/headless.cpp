// Runs on a screen in memory.
#include "headless.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/cp437.h"
#include "console/sgr.h"
#include "interp/engine.h"
#include "program.h"

namespace {

// The program's standard input and output, moved aside while a command runs
// and put back after: the command reads /dev/null and writes to standard
// error.
class command_descriptors {
   public:
    command_descriptors() {
        std::fflush(stdout);
        std::fflush(stderr);
        saved_in_ = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
        saved_out_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nothing >= 0) {
            dup2(nothing, STDIN_FILENO);
            close(nothing);
        }
        dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~command_descriptors() {
        put_back(saved_in_, STDIN_FILENO);
        put_back(saved_out_, STDOUT_FILENO);
    }
    command_descriptors(const command_descriptors&) = delete;
    command_descriptors& operator=(const command_descriptors&) = delete;

   private:
    static void put_back(int saved, int fd) {
        if (saved < 0) {
            close(fd);  // it was closed before
            return;
        }
        dup2(saved, fd);
        close(saved);
    }
    int saved_in_ = -1;
    int saved_out_ = -1;
};

// The screen in memory, with commands that get no terminal, and a note of
// whether the run drew or read anything: a load error never does.
class HeadlessConsole : public MemoryConsole {
   public:
    void clear() override {
        used_ = true;
        MemoryConsole::clear();
    }
    void set_cursor(int column, int row) override {
        used_ = true;
        MemoryConsole::set_cursor(column, row);
    }
    void write(const char* text, std::size_t length) override {
        used_ = true;
        MemoryConsole::write(text, length);
    }
    void set_attribute(uint8_t attribute) override {
        used_ = true;
        MemoryConsole::set_attribute(attribute);
    }
    uint16_t read_key() override {
        used_ = true;
        return MemoryConsole::read_key();
    }
    int run_shell(const command_request& command) override {
        used_ = true;
        command_descriptors moved;
        return MemoryConsole::run_shell(command);
    }
    bool used() const { return used_; }

   private:
    bool used_ = false;
};

// A command started from here must not reach the terminal through
// /dev/tty: the program gives up its controlling terminal, found on one of
// its own descriptors (never by opening /dev/tty). A session leader keeps
// it, for giving it up would hang up the whole session.
void let_go_of_terminal() {
    if (getsid(0) == getpid()) return;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (isatty(fd) && tcgetsid(fd) == getsid(0)) {
            ioctl(fd, TIOCNOTTY);
            return;
        }
    }
}

bool blank_on_black(const Cell& cell) {
    return (cell.ch == ' ' || cell.ch == 0) && (cell.attr & 0x70) == 0;
}

std::string ansi_row(const MemoryConsole& screen, int row) {
    int end = MemoryConsole::WIDTH;
    while (end > 0 &&
           blank_on_black({screen.char_at(end - 1, row), screen.attribute_at(end - 1, row)}))
        --end;
    std::string line;
    int shown = -1;
    for (int column = 0; column < end; ++column) {
        const uint8_t attribute = screen.attribute_at(column, row);
        if (attribute != shown) line += attribute_sgr(attribute);
        shown = attribute;
        append_glyph(line, screen.char_at(column, row), Charset::utf8);
    }
    if (shown >= 0) line += "\x1b[0m";
    return line;
}

}  // namespace

int run_headless(const char* script, const APP_FUNC* app_funcs, const run_request& run,
                 const headless_request& headless) {
    if (headless.clock && !set_clock_text(headless.clock)) {
        std::fprintf(stderr, "%s: --clock needs YYYY-MM-DD HH:MM:SS, not '%s'\n", program_name(),
                     headless.clock);
        return -1;
    }
    HeadlessConsole screen;
    screen.set_shell_enabled(!run.dry_run);
    if (!run.dry_run) let_go_of_terminal();
    for (uint16_t key : headless.keys) screen.push_key(key);
    run_request request = run;
    request.console = &screen;
    const int status = run_script(script, app_funcs, request);
    // A load error (status 1-3) has said so on standard output and drawn
    // nothing; a script's Exit 1-3 comes from text it has drawn.
    const bool load_error = status >= 1 && status <= 3 && !screen.used();
    if (headless.screen != screen_form::none && !load_error) {
        std::fputs(screen_as_text(screen, headless.screen).c_str(), stdout);
        std::fflush(stdout);
    }
    return status;
}

std::string screen_row_text(const MemoryConsole& screen, int row) {
    std::string line;
    for (int column = 0; column < MemoryConsole::WIDTH; ++column)
        append_glyph(line, screen.char_at(column, row), Charset::utf8);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string screen_as_text(const MemoryConsole& screen, screen_form form) {
    std::string out;
    for (int row = 0; row < MemoryConsole::HEIGHT; ++row)
        out += (form == screen_form::ansi ? ansi_row(screen, row) : screen_row_text(screen, row)) +
               "\n";
    return out;
}
