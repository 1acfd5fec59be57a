// The audit log's records: JSON as the format requires it, every record's
// common fields first, and a file that takes whole lines.
#include "console/audit_log.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>

#include "test_support.h"

namespace {

// Bytes that are not valid UTF-8 come out as U+FFFD, the bytes EF BF BD, one for each stray byte
// here. The C1 controls U+0080 and U+009B are escaped, while U+00A0 just past them stays as it is.
TEST(AuditLog, TextsAreEscapedAsJsonRequires) {
    struct Case {
        // A std::string, as the case of seven characters with a zero byte in it would end at that
        // byte in a plain char pointer.
        std::string text;
        const char* json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
        {"a\nb\tc\rd\be\ff", "\"a\\nb\\tc\\rd\\be\\ff\""},
        {std::string("\x01\x1F\x7F", 3), "\"\\u0001\\u001F\\u007F\""},
        {"K\xC3\xA4ytt\xC3\xA4j\xC3\xA4", "\"K\xC3\xA4ytt\xC3\xA4j\xC3\xA4\""},
        {"bad \xC3 byte \xFF", "\"bad \xEF\xBF\xBD byte \xEF\xBF\xBD\""},
        {std::string("nul\0end", 7), "\"nul\\u0000end\""},
        {"\xC2\x9B[2J \xC2\x80 \xC2\xA0", "\"\\u009B[2J \\u0080 \xC2\xA0\""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.json, json_string(c.text)) << c.text;
}

TEST(AuditLog, RecordsStartWithTheCommonFieldsThenTheirOwn) {
    audit_record record("command");
    record.cp437("line", "echo \x84 \x01")
        .texts_cp437("values", {"a\"b", "\x94"})
        .number("status", 130)
        .boolean("restricted", true)
        .null("tty")
        .text("script", "/srv/menu.mnu");
    // The time and the user vary from run to run, so they are matched by their form; the pid and
    // the fields after it are matched exactly.
    const std::regex shape(
        "\\{\"time\":\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z\","
        "\"event\":\"command\",\"user\":\"[^\"]+\",\"pid\":" +
        std::to_string(getpid()) +
        ",\"line\":\"echo \xC3\xA4 \\\\u0001\",\"values\":\\[\"a\\\\\"b\",\"\xC3\xB6\"\\],"
        "\"status\":130,\"restricted\":true,\"tty\":null,\"script\":\"/srv/menu.mnu\"\\}");
    EXPECT_TRUE(std::regex_match(record.json(), shape)) << record.json();
}

TEST(AuditLog, AFileGetsOneWholeLineARecordAppended) {
    scratch_directory dir{"audit_log"};
    {
        // The stream closes with this block, so the line is in the file before the log opens it;
        // an open that truncated would lose it.
        std::ofstream earlier("audit.jsonl");
        earlier << "earlier\n";
    }
    ASSERT_TRUE(open_audit_file("audit.jsonl"));
    EXPECT_TRUE(audit_enabled());
    EXPECT_TRUE(audit(audit_record("start").boolean("restricted", false)));
    EXPECT_TRUE(audit(audit_record("end").number("status", 0)));
    close_audit();
    EXPECT_FALSE(audit_enabled());
    std::ifstream in("audit.jsonl");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ("earlier", line);
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_NE(std::string::npos, line.find("\"event\":\"start\""));
    EXPECT_EQ('}', line.back());
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_NE(std::string::npos, line.find("\"event\":\"end\""));
    // The end of the file right after the third line shows that no blank or split line was
    // written.
    EXPECT_FALSE(std::getline(in, line));
    EXPECT_FALSE(open_audit_file("no/such/dir/audit.jsonl"));
}

// A syslog daemon's socket of the test's own: a datagram socket bound at
// path.
int listen_as_syslog(const std::string& path) {
    // The caller owns the socket returned and closes it; -1 means that bind failed.
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // bind fails when the path exists, and closing a socket leaves its path behind, so a daemon
    // started a second time needs this.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string received(int fd) {
    char datagram[4096];
    // MSG_DONTWAIT makes a missing record an empty string at once, where a plain recv would hang
    // the test.
    const ssize_t n = recv(fd, datagram, sizeof datagram, MSG_DONTWAIT);
    return n > 0 ? std::string(datagram, static_cast<std::size_t>(n)) : std::string();
}

// Each record is one datagram as syslog(3) sends it; a daemon started anew
// gets the next record, and one that has stopped makes the record fail, so
// that a menu shell does not go on unrecorded.
TEST(AuditLog, SyslogGetsADatagramARecordAndAStoppedDaemonIsTold) {
    scratch_directory dir{"audit_syslog"};
    const std::string path = dir.path() + "/log";
    int daemon = listen_as_syslog(path);
    ASSERT_GE(daemon, 0);
    ASSERT_TRUE(open_audit_syslog(path.c_str()));
    EXPECT_TRUE(audit_enabled());
    EXPECT_TRUE(audit(audit_record("start")));
    // A day below 10 is padded with a blank. The dot matches no newline, so a record ending in one
    // would fail the whole match.
    const std::regex shape("<86>[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} valikko\\[" +
                           std::to_string(getpid()) +
                           "\\]: \\{\"time\":.*\"event\":\"start\".*\\}");
    const std::string first = received(daemon);
    EXPECT_TRUE(std::regex_match(first, shape)) << first;

    close(daemon);
    // This is a new socket at the old path, so a sender still connected to the first one has to
    // connect again for the next record to arrive.
    daemon = listen_as_syslog(path);
    ASSERT_GE(daemon, 0);
    EXPECT_TRUE(audit(audit_record("choice")));
    EXPECT_NE(received(daemon).find("\"event\":\"choice\""), std::string::npos);

    close(daemon);
    unlink(path.c_str());
    // Cleared so that the check below sees an error number set by the failing call and not an
    // earlier one.
    errno = 0;
    EXPECT_FALSE(audit(audit_record("end")));
    EXPECT_NE(errno, 0);
    close_audit();
    EXPECT_FALSE(audit_enabled());
    EXPECT_FALSE(open_audit_syslog(path.c_str()));
}

}  // namespace
