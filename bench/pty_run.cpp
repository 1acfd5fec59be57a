// Starts a program in an 80x25 pseudo-terminal and times its frames.
//
//   pty_run [options] -- program [arguments...]
//
// A frame is complete when the marker text has appeared in the output since
// the frame began and then nothing more has arrived for the quiet time. The
// frame's time is taken at the last byte, so the quiet wait is not part of it.
// Each run prints one line of name=value pairs:
//
//   frame_us      process start (just before fork) to the first frame complete
//   frame_bytes   bytes that reached the terminal for the first frame
//   redraw_us     redraw key sent to the second frame complete (--redraw-key;
//                 its marker is --redraw-marker, else the first frame's)
//   redraw_bytes  bytes of that frame
//   redraw_cpu_us CPU time of the process from the redraw key to that frame
//                 complete: its own work for the key, without the pty's and
//                 the scheduler's latency
//   redraw_minflt page faults of the process in that time
//   esc_us        bare Esc sent to the program's first reaction: output or exit
//   hwm_kb        VmHWM of the process after the first frame, before the key
//                 that ends it (the peak of the program itself: exec starts a
//                 fresh address space, so nothing of the harness counts)
//   minflt, majflt  page faults of the process up to the first frame
//   cpu_us        CPU time of the process up to the first frame
//   key1_rt_us, key2_rt_us  wall-clock times the keys were sent, so that an
//                 strace log of the same run can be split into frames
//   status        exit status, or 128 + signal, or -1 when it had to be killed
//
// The run ends with the exit key, or with a bare Esc (--esc, timed), or with
// SIGTERM (--term) for a screen that has no way out.
//
// The fault and CPU counts are the program's own: what the forked child
// used before exec (its copy-on-write faults, dup2 and the like) is taken
// off.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct options {
    int runs = 1;
    std::string marker;
    int quiet_ms = 40;
    int timeout_ms = 5000;
    std::string exit_key = "\r";
    std::string redraw_key;
    std::string redraw_marker;
    bool esc = false;
    bool term = false;  // end with SIGTERM instead of a key
    std::string capture;
    std::string capture_redraw;
    std::string cwd;
    char** argv = nullptr;
};

long long now_us(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}
long long mono_us() {
    return now_us(CLOCK_MONOTONIC);
}

// Key texts on the command line take \r, \n, \t, \e, \\ and \xHH.
std::string unescape(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p != '\\' || !p[1]) {
            out += *p;
            continue;
        }
        ++p;
        switch (*p) {
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'e':
                out += '\x1b';
                break;
            case 'x': {
                char hex[3] = {0, 0, 0};
                for (int i = 0; i < 2 && std::isxdigit(static_cast<unsigned char>(p[1])); ++i)
                    hex[i] = *++p;
                out += static_cast<char>(std::strtol(hex, nullptr, 16));
                break;
            }
            default:
                out += *p;
        }
    }
    return out;
}

[[noreturn]] void usage() {
    std::fputs(
        "usage: pty_run [--runs N] [--marker TEXT] [--quiet MS] [--timeout MS]\n"
        "               [--key KEYS] [--redraw-key KEYS] [--redraw-marker TEXT] [--esc] [--term]\n"
        "               [--capture FILE]"
        " [--capture-redraw FILE] [--cwd DIR] -- program [args...]\n",
        stderr);
    std::exit(2);
}

options parse_options(int argc, char** argv) {
    options o;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc && a != "--esc" && a != "--term") usage();
        if (a == "--runs")
            o.runs = std::atoi(argv[++i]);
        else if (a == "--marker")
            o.marker = argv[++i];
        else if (a == "--quiet")
            o.quiet_ms = std::atoi(argv[++i]);
        else if (a == "--timeout")
            o.timeout_ms = std::atoi(argv[++i]);
        else if (a == "--key")
            o.exit_key = unescape(argv[++i]);
        else if (a == "--redraw-key")
            o.redraw_key = unescape(argv[++i]);
        else if (a == "--redraw-marker")
            o.redraw_marker = argv[++i];
        else if (a == "--esc")
            o.esc = true;
        else if (a == "--term")
            o.term = true;
        else if (a == "--capture")
            o.capture = argv[++i];
        else if (a == "--capture-redraw")
            o.capture_redraw = argv[++i];
        else if (a == "--cwd")
            o.cwd = argv[++i];
        else
            usage();
    }
    if (i >= argc) usage();
    o.argv = argv + i;
    return o;
}

// What the forked child has used when it calls exec, in a page shared
// with the harness.
struct before_exec {
    long minflt;
    long long cpu_us;
};

struct child {
    pid_t pid = -1;
    int master = -1;
    bool eof = false;  // the slave side has been closed by everybody
    before_exec* used_before_exec = nullptr;
};

long long cpu_us_of(clockid_t clock) {
    timespec ts;
    if (clock_gettime(clock, &ts) != 0) return -1;
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

before_exec* shared_page() {
    void* page = mmap(nullptr, sizeof(before_exec), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        std::perror("mmap");
        std::exit(1);
    }
    return static_cast<before_exec*>(page);
}

child start_child(const options& o, long long* start_us) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    static before_exec* used = shared_page();
    *used = {0, 0};  // touched here, so the child's store costs no fault of its own
    *start_us = mono_us();
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2) close(slave);
        close(master);
        if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        *used = {self.ru_minflt, cpu_us_of(CLOCK_PROCESS_CPUTIME_ID)};
        execvp(o.argv[0], o.argv);
        _exit(127);
    }
    close(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return {pid, master, false, used};
}

// Reads what is there; returns the bytes read, 0 at end (EIO once the
// slave is closed), -1 when nothing came.
long read_some(child& c, std::string& out) {
    char buf[65536];
    long total = 0;
    for (;;) {
        ssize_t n = read(c.master, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            total += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return total > 0 ? total : -1;
        c.eof = true;
        return total;
    }
}

// Waits for a complete frame: the marker seen in `out` and then quiet.
// Returns the monotonic time of the frame's last byte, or -1 on time-out.
long long wait_frame(child& c, const options& o, const std::string& marker, std::string& out) {
    long long deadline = mono_us() + o.timeout_ms * 1000LL;
    long long last = -1;
    bool seen = marker.empty();
    for (;;) {
        long long now = mono_us();
        if (now > deadline || c.eof) return seen && last >= 0 ? last : -1;
        int wait_ms = 50;
        if (seen && last >= 0) {
            long long quiet_left = last + o.quiet_ms * 1000LL - now;
            if (quiet_left <= 0) return last;
            wait_ms = static_cast<int>((quiet_left + 999) / 1000);
        }
        pollfd p{c.master, POLLIN, 0};
        int r = poll(&p, 1, wait_ms);
        if (r > 0) {
            long got = read_some(c, out);
            if (got > 0) {
                last = mono_us();
                if (!seen && out.find(marker) != std::string::npos) seen = true;
            }
        }
    }
}

// After a key, the first sign of the program acting on it: output, or the
// terminal closing because it exited.
long long wait_reaction(child& c, const options& o, std::string& out) {
    long long deadline = mono_us() + o.timeout_ms * 1000LL;
    while (mono_us() < deadline) {
        pollfd p{c.master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            long got = read_some(c, out);
            if (got != -1) return mono_us();
        }
    }
    return -1;
}

// What the process has used so far, from /proc and its CPU clock.
struct usage_so_far {
    long hwm_kb = -1;
    long minflt = -1;
    long majflt = -1;
    long long cpu_us = -1;
};

long vm_hwm_kb(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

// Fields 10 and 12 of /proc/PID/stat; the name in parentheses may hold
// blanks, so the count starts after its closing parenthesis (field 2).
void read_faults(pid_t pid, usage_so_far& u) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return;
    char text[1024];
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    const char* p = std::strrchr(text, ')');
    if (!p) return;
    long minflt = 0, cminflt = 0, majflt = 0;
    if (std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %ld %ld %ld", &minflt, &cminflt,
                    &majflt) == 3) {
        u.minflt = minflt;
        u.majflt = majflt;
    }
}

usage_so_far usage_of(const child& c) {
    usage_so_far u;
    clockid_t clock;
    if (clock_getcpuclockid(c.pid, &clock) == 0) u.cpu_us = cpu_us_of(clock);
    u.hwm_kb = vm_hwm_kb(c.pid);
    read_faults(c.pid, u);
    if (u.cpu_us >= 0) u.cpu_us -= c.used_before_exec->cpu_us;
    if (u.minflt >= 0) u.minflt -= c.used_before_exec->minflt;
    return u;
}

void send(child& c, const std::string& keys) {
    if (!keys.empty() && write(c.master, keys.data(), keys.size()) < 0) std::perror("write");
}

void save(const std::string& path, const std::string& data) {
    if (path.empty()) return;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// Drains the terminal until the child is gone; kills it after the time-out.
int finish(child& c, const options& o) {
    long long deadline = mono_us() + o.timeout_ms * 1000LL;
    bool termed = false;
    int status = 0;
    std::string sink;
    for (;;) {
        pid_t r = waitpid(c.pid, &status, WNOHANG);
        if (r == c.pid) break;
        if (mono_us() > deadline) {
            kill(c.pid, termed ? SIGKILL : SIGTERM);
            termed = true;
            deadline = mono_us() + 1000000;
        }
        pollfd p{c.master, POLLIN, 0};
        if (!c.eof && poll(&p, 1, 10) > 0) {
            read_some(c, sink);
            sink.clear();
        } else if (c.eof) {
            usleep(1000);
        }
    }
    close(c.master);
    if (termed) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

void run_once(const options& o, bool first) {
    long long start = 0;
    child c = start_child(o, &start);
    std::string out;
    long long frame_end = wait_frame(c, o, o.marker, out);
    long long frame_us = frame_end < 0 ? -1 : frame_end - start;
    size_t frame_bytes = out.size();
    const usage_so_far used = usage_of(c);
    if (first) save(o.capture, out);

    long long redraw_us = -1, redraw_cpu_us = -1;
    long redraw_minflt = -1;
    size_t redraw_bytes = 0;
    long long key1_rt = -1, key2_rt = -1;
    if (!o.redraw_key.empty() && frame_end >= 0) {
        out.clear();
        clockid_t clock;
        const bool timed_cpu = clock_getcpuclockid(c.pid, &clock) == 0;
        const long long cpu_before = timed_cpu ? cpu_us_of(clock) : -1;
        usage_so_far faults_before;
        read_faults(c.pid, faults_before);
        key1_rt = now_us(CLOCK_REALTIME);
        long long sent = mono_us();
        send(c, o.redraw_key);
        long long end =
            wait_frame(c, o, o.redraw_marker.empty() ? o.marker : o.redraw_marker, out);
        redraw_us = end < 0 ? -1 : end - sent;
        if (end >= 0 && cpu_before >= 0) redraw_cpu_us = cpu_us_of(clock) - cpu_before;
        usage_so_far faults_after;
        read_faults(c.pid, faults_after);
        if (end >= 0 && faults_before.minflt >= 0 && faults_after.minflt >= 0)
            redraw_minflt = faults_after.minflt - faults_before.minflt;
        redraw_bytes = out.size();
        if (first) save(o.capture_redraw, out);
    }

    long long esc_us = -1;
    key2_rt = now_us(CLOCK_REALTIME);
    if (o.esc) {
        // Let the program settle into its key read before the Esc goes out.
        usleep(20000);
        key2_rt = now_us(CLOCK_REALTIME);
        long long sent = mono_us();
        send(c, "\x1b");
        std::string rest;
        long long acted = wait_reaction(c, o, rest);
        esc_us = acted < 0 ? -1 : acted - sent;
    } else if (o.term) {
        kill(c.pid, SIGTERM);
    } else {
        send(c, o.exit_key);
    }

    int status = finish(c, o);
    std::printf(
        "frame_us=%lld frame_bytes=%zu redraw_us=%lld redraw_bytes=%zu redraw_cpu_us=%lld "
        "redraw_minflt=%ld esc_us=%lld hwm_kb=%ld minflt=%ld majflt=%ld cpu_us=%lld key1_rt_us=%lld "
        "key2_rt_us=%lld status=%d\n",
        frame_us, frame_bytes, redraw_us, redraw_bytes, redraw_cpu_us, redraw_minflt, esc_us, used.hwm_kb,
        used.minflt, used.majflt, used.cpu_us, key1_rt, key2_rt, status);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    options o = parse_options(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    for (int i = 0; i < o.runs; ++i) run_once(o, i == 0);
    return 0;
}
