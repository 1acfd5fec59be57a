// The audit log: one JSON object a line for every event of a run, appended
// to a file, sent to syslog, or both.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

// Thrown when a menu shell's record cannot be written: the run ends
// (status 1) rather than go on unrecorded.
struct audit_unwritable : std::exception {
    explicit audit_unwritable(int why) : error(why) {}
    const char* what() const noexcept override { return "the log cannot be written"; }
    int error;  // errno of the write
};

// One record, built field by field. Every record starts with "time" (UTC,
// ISO 8601 with Z), "event", "user" and "pid"; the event's own fields
// follow in the order they are added.
class audit_record {
   public:
    explicit audit_record(const char* event);

    // A text in code page 437 (what the script and the user gave): each
    // byte is the character it shows, control bytes stay control characters.
    audit_record& cp437(const char* name, std::string_view text);
    // A text from the system (a path, an environment variable): UTF-8 kept,
    // a byte that is no UTF-8 becomes U+FFFD.
    audit_record& text(const char* name, std::string_view text);
    audit_record& texts_cp437(const char* name, const std::vector<std::string>& texts);
    audit_record& number(const char* name, long value);
    audit_record& boolean(const char* name, bool value);
    audit_record& null(const char* name);

    // The record as one line of JSON, without the line feed.
    std::string json() const { return json_ + '}'; }

   private:
    void key(const char* name);
    std::string json_;  // without its closing brace
};

// JSON's form of a text that is already UTF-8 (invalid bytes as U+FFFD):
// quotes and backslashes escaped, control characters (C0, DEL and C1) as
// \n, \t or \u00XX.
std::string json_string(std::string_view utf8);

// The places records go. open_audit_file() opens the file once, for
// appending, so records of menus that run at the same time never mix within
// a line; open_audit_syslog() sends them with identity valikko to the
// authpriv facility, through the daemon's socket (another one for tests).
// Both give false, with errno, when they cannot.
bool open_audit_file(const char* path);
bool open_audit_syslog(const char* socket_path = "/dev/log");
bool audit_enabled();
// Writes the record to every place; false when one could not take it
// whole (errno tells why): a file that cannot be written, a syslog daemon
// that has stopped.
bool audit(const audit_record& record);
void close_audit();
// The end record of a run that a signal ends (status 128+N, reason
// "signal"), from the signal's handler: async-signal-safe. Its text is made
// when a place is opened; the handler puts in the time and the status and
// hands the line over with one write(2) to the file and one send(2) to the
// syslog socket.
void audit_signal_end(int signal_number);
