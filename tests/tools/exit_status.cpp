// A test program for the terminal tests: runs a program and records how it
// ended, "exit N" or "signal N", in a file; then exits with N, or 128 + N
// for a signal. While it waits it ignores SIGINT and SIGQUIT, as a shell
// running a command does, so that a Ctrl+C that ends the program does not
// also cut short the command list of the interactive shell around the tool
// (bash drops the rest of a list whose command died of SIGINT).
// Usage: exit_status FILE PROGRAM [ARGUMENT...]
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: exit_status FILE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return 2;
    const bool signalled = WIFSIGNALED(status);
    const int number = signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    if (FILE* f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "%s %d\n", signalled ? "signal" : "exit", number);
        std::fclose(f);
    }
    return signalled ? 128 + number : number;
}
