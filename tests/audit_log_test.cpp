// The audit log's records: JSON as the format requires it, every record's
// common fields first, and a file that takes whole lines.
#include "console/audit_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>

#include "test_support.h"

namespace {

TEST(AuditLog, TextsAreEscapedAsJsonRequires) {
    struct Case {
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
    EXPECT_FALSE(std::getline(in, line));
    EXPECT_FALSE(open_audit_file("no/such/dir/audit.jsonl"));
}

}  // namespace
