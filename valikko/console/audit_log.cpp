// The audit log's records and where they go.
#include "console/audit_log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "console/cp437.h"
#include "console/utf8.h"

namespace {

// Like the terminal, the log is the process's: one set of places for every
// run the program makes.
struct audit_places {
    int file = -1;
    bool syslog = false;
};
audit_places places;

// The UTC time now, to the millisecond: 2026-12-24T12:00:00.000Z.
std::string utc_now() {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(now.tv_usec / 1000));
    return text;
}

// The name of the user the program runs as, from /etc/passwd (the
// environment's USER and LOGNAME are the caller's to set; the C library's
// lookup would load shared modules into the static program); the number
// when the file does not name it.
std::string user_name() {
    const std::string uid = std::to_string(getuid());
    if (FILE* file = std::fopen("/etc/passwd", "re")) {
        char line[1024];
        while (std::fgets(line, sizeof line, file)) {
            const char* name_end = std::strchr(line, ':');
            const char* password_end = name_end ? std::strchr(name_end + 1, ':') : nullptr;
            if (!password_end) continue;
            const char* uid_end = std::strchr(password_end + 1, ':');
            if (!uid_end || std::string(password_end + 1, uid_end) != uid) continue;
            std::fclose(file);
            return std::string(line, static_cast<std::size_t>(name_end - line));
        }
        std::fclose(file);
    }
    return uid;
}

void append_escaped(std::string& out, char32_t c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        default:
            break;
    }
    if (c < 0x20 || c == 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
        out += hex;
        return;
    }
    append_utf8(out, c);
}

// A text of code page 437 bytes as JSON: the byte's glyph for the codes
// above 0x7F, control bytes escaped as the characters they are.
std::string json_cp437(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) append_escaped(out, c < 0x80 ? c : cp437_to_unicode(c));
    return out + "\"";
}

bool write_whole(int fd, const std::string& line) {
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string json_string(std::string_view utf8) {
    std::string out = "\"";
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end) {
        const utf8_char c = next_utf8_char(p, end);
        append_escaped(out, c.valid ? c.code : 0xFFFD);
        p += c.length;
    }
    return out + "\"";
}

audit_record::audit_record(const char* event) {
    json_ = "{\"time\":\"" + utc_now() + "\"";
    text("event", event);
    text("user", user_name());
    number("pid", static_cast<long>(getpid()));
}

void audit_record::key(const char* name) {
    json_ += ',';
    json_ += json_string(name);
    json_ += ':';
}

audit_record& audit_record::cp437(const char* name, std::string_view value) {
    key(name);
    json_ += json_cp437(value);
    return *this;
}

audit_record& audit_record::text(const char* name, std::string_view value) {
    key(name);
    json_ += json_string(value);
    return *this;
}

audit_record& audit_record::texts_cp437(const char* name, const std::vector<std::string>& values) {
    key(name);
    json_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) json_ += ',';
        json_ += json_cp437(values[i]);
    }
    json_ += ']';
    return *this;
}

audit_record& audit_record::number(const char* name, long value) {
    key(name);
    json_ += std::to_string(value);
    return *this;
}

audit_record& audit_record::boolean(const char* name, bool value) {
    key(name);
    json_ += value ? "true" : "false";
    return *this;
}

audit_record& audit_record::null(const char* name) {
    key(name);
    json_ += "null";
    return *this;
}

bool open_audit_file(const char* path) {
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return false;
    if (places.file >= 0) close(places.file);
    places.file = fd;
    return true;
}

// syslog(3) says nothing when no daemon listens: the socket it writes to
// is tried first, so that a menu that must be recorded does not start
// unrecorded.
bool open_audit_syslog() {
    const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, "/dev/log", sizeof address.sun_path - 1);
    const bool listening =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    close(probe);
    if (!listening) {
        errno = error;
        return false;
    }
    openlog("valikko", LOG_PID | LOG_NDELAY, LOG_AUTHPRIV);
    places.syslog = true;
    return true;
}

bool audit_enabled() {
    return places.file >= 0 || places.syslog;
}

bool audit(const audit_record& record) {
    bool whole = true;
    if (places.file >= 0) whole = write_whole(places.file, record.json() + '\n');
    if (places.syslog) syslog(LOG_AUTHPRIV | LOG_INFO, "%s", record.json().c_str());
    return whole;
}

void close_audit() {
    if (places.file >= 0) close(places.file);
    if (places.syslog) closelog();
    places = audit_places{};
}
