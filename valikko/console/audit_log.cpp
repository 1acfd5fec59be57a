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
    // The records go to the daemon's socket as syslog(3) would send them,
    // but with the answer seen: syslog(3) says nothing of a record lost.
    int syslog_socket = -1;
    sockaddr_un syslog_address{};
};
audit_places places;

// The end record for a signal, made ready: what follows the time, up to
// the status; the syslog line's header; the local time's offset from UTC.
struct signal_end_text {
    char after_time[512] = "";
    char syslog_tag[64] = "";
    long utc_offset = 0;
};
signal_end_text signal_end;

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
std::string user_name_from_passwd() {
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

// Read once: every record names the user.
const std::string& user_name() {
    static const std::string name = user_name_from_passwd();
    return name;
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
    // C1 controls too (a terminal that shows the log may take U+009B for CSI).
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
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

// --- For a signal handler: no allocation, no locale, no stdio -----------

// Appends text at *at, within end; the last byte stays for the zero.
void put_text(char*& at, char* end, const char* text) {
    while (*text && at + 1 < end) *at++ = *text++;
    *at = 0;
}

void put_number(char*& at, char* end, long long n, int width = 0) {
    char digits[24];
    int count = 0;
    const bool negative = n < 0;
    unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(n) : n;
    do {
        digits[count++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u > 0);
    while (count < width) digits[count++] = '0';
    if (negative && at + 1 < end) *at++ = '-';
    while (count > 0 && at + 1 < end) *at++ = digits[--count];
    *at = 0;
}

// The civil date of a day counted from 1970-01-01 (the proleptic Gregorian
// calendar, in whole 400-year eras).
void civil_date(long long days, long long& year, int& month, int& day) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long of_era = days - era * 146097;
    const long long year_of_era =
        (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const long long day_of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long long m = (5 * day_of_year + 2) / 153;
    day = static_cast<int>(day_of_year - (153 * m + 2) / 5 + 1);
    month = static_cast<int>(m < 10 ? m + 3 : m - 9);
    year = year_of_era + era * 400 + (month <= 2);
}

// 2026-12-24T12:00:00.000Z, or with iso false the syslog form of the local
// time, Dec 24 14:00:00.
void put_time(char*& at, char* end, const timespec& now, bool iso) {
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    long long seconds = now.tv_sec + (iso ? 0 : signal_end.utc_offset);
    long long days = seconds / 86400;
    long long in_day = seconds % 86400;
    if (in_day < 0) {
        in_day += 86400;
        --days;
    }
    long long year = 0;
    int month = 0, day = 0;
    civil_date(days, year, month, day);
    if (iso) {
        put_number(at, end, year, 4);
        put_text(at, end, "-");
        put_number(at, end, month, 2);
        put_text(at, end, "-");
        put_number(at, end, day, 2);
        put_text(at, end, "T");
    } else {
        put_text(at, end, MONTHS[month - 1]);
        put_text(at, end, day < 10 ? "  " : " ");
        put_number(at, end, day);
        put_text(at, end, " ");
    }
    put_number(at, end, in_day / 3600, 2);
    put_text(at, end, ":");
    put_number(at, end, in_day / 60 % 60, 2);
    put_text(at, end, ":");
    put_number(at, end, in_day % 60, 2);
    if (!iso) return;
    put_text(at, end, ".");
    put_number(at, end, now.tv_nsec / 1000000, 3);
    put_text(at, end, "Z");
}

// The header syslog(3) gives a line, <PRI>Dec 24 14:00:00 valikko[PID]: .
void put_syslog_header(char*& at, char* end, const timespec& now) {
    put_text(at, end, "<");
    put_number(at, end, LOG_AUTHPRIV | LOG_INFO);
    put_text(at, end, ">");
    put_time(at, end, now, false);
    put_text(at, end, " ");
    put_text(at, end, signal_end.syslog_tag);
}

long utc_offset_at(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local.tm_gmtoff;
}

// Made once a place is open: all of the end record but its time and status.
void prepare_signal_end(const std::string& user) {
    const std::string after = ",\"event\":\"end\",\"user\":" + json_string(user) +
                              ",\"pid\":" + std::to_string(getpid()) + ",\"status\":";
    std::snprintf(signal_end.after_time, sizeof signal_end.after_time, "%s", after.c_str());
    std::snprintf(signal_end.syslog_tag, sizeof signal_end.syslog_tag, "valikko[%ld]: ",
                  static_cast<long>(getpid()));
    signal_end.utc_offset = utc_offset_at(std::time(nullptr));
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

// A datagram socket connected to the syslog daemon's; -1, with errno, when
// no daemon listens there.
int connect_syslog() {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const auto* address = reinterpret_cast<const sockaddr*>(&places.syslog_address);
    if (connect(fd, address, sizeof places.syslog_address) == 0) return fd;
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
}

// One datagram a record. A daemon started anew listens on a socket of its
// own: the record is sent once more, there.
bool send_to_syslog(const std::string& json) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    signal_end.utc_offset = utc_offset_at(now.tv_sec);  // also across a change of summer time
    char header[128];
    char* at = header;
    put_syslog_header(at, header + sizeof header, now);
    const std::string line = std::string(header, at) + json;
    for (bool again = true;; again = false) {
        ssize_t sent;
        while ((sent = send(places.syslog_socket, line.data(), line.size(), MSG_NOSIGNAL)) < 0 &&
               errno == EINTR) {
        }
        if (sent == static_cast<ssize_t>(line.size())) return true;
        if (sent >= 0) errno = EMSGSIZE;
        if (!again) return false;
        const int fresh = connect_syslog();
        if (fresh < 0) return false;
        const int old = places.syslog_socket;
        places.syslog_socket = fresh;  // before the old one closes: a handler may send meanwhile
        close(old);
    }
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
    prepare_signal_end(user_name());
    return true;
}

// Connected at once, so that a menu that must be recorded does not start
// when no daemon listens.
bool open_audit_syslog(const char* socket_path) {
    sockaddr_un& address = places.syslog_address;
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path);
    const int fd = connect_syslog();
    if (fd < 0) return false;
    if (places.syslog_socket >= 0) close(places.syslog_socket);
    places.syslog_socket = fd;
    prepare_signal_end(user_name());
    return true;
}

bool audit_enabled() {
    return places.file >= 0 || places.syslog_socket >= 0;
}

bool audit(const audit_record& record) {
    const std::string json = record.json();
    bool whole = true;
    int error = 0;  // of the first place that failed
    if (places.file >= 0 && !write_whole(places.file, json + '\n')) {
        whole = false;
        error = errno;
    }
    if (places.syslog_socket >= 0 && !send_to_syslog(json)) {
        if (whole) error = errno;
        whole = false;
    }
    if (!whole) errno = error;
    return whole;
}

void close_audit() {
    if (places.file >= 0) close(places.file);
    if (places.syslog_socket >= 0) close(places.syslog_socket);
    places = audit_places{};
}

void audit_signal_end(int signal_number) {
    if (places.file < 0 && places.syslog_socket < 0) return;
    const int saved_errno = errno;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char record[768];
    char* at = record;
    char* const end = record + sizeof record;
    put_text(at, end, "{\"time\":\"");
    put_time(at, end, now, true);
    put_text(at, end, "\"");
    put_text(at, end, signal_end.after_time);
    put_number(at, end, 128 + signal_number);
    put_text(at, end, ",\"reason\":\"signal\"}");
    if (places.file >= 0) {
        char* line_end = at;
        put_text(line_end, end, "\n");
        (void)!write(places.file, record, static_cast<std::size_t>(line_end - record));
        *at = 0;
    }
    if (places.syslog_socket >= 0) {
        char line[1024];
        char* p = line;
        char* const line_limit = line + sizeof line;
        put_syslog_header(p, line_limit, now);
        put_text(p, line_limit, record);
        (void)!send(places.syslog_socket, line, static_cast<std::size_t>(p - line), MSG_NOSIGNAL);
    }
    errno = saved_errno;
}
