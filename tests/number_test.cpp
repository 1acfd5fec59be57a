// The number reader against the C library's scanf, which the script's
// numbers follow ("%d" for Goto and lengths, "%i" for C, T and R), on a table
// of cases and on random texts.
#include "script/number.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

void expect_as_scanf(const std::string& text) {
    const char* formats[] = {"%d%n", "%i%n"};
    for (int which = 0; which < 2; ++which) {
        int expected = 0, consumed = 0;
        const bool scanned = std::sscanf(text.c_str(), formats[which], &expected, &consumed) == 1;
        const char* p = text.c_str();
        int32_t value = 0;
        const bool read = which == 0 ? read_decimal(p, value) : read_c_integer(p, value);
        ASSERT_EQ(read, scanned) << formats[which] << " '" << text << "'";
        if (!read) {
            EXPECT_EQ(p, text.c_str()) << "'" << text << "'";
            continue;
        }
        EXPECT_EQ(value, expected) << formats[which] << " '" << text << "'";
        EXPECT_EQ(p - text.c_str(), consumed) << formats[which] << " '" << text << "'";
    }
}

TEST(NumberTest, ReadsAsScanfDoes) {
    const std::vector<std::string> cases = {
        "0x1E",        "036",   "30",          " -5",         "0x",      "0xg",
        "09",          "+0x1f", "99999999999", "-0",          "x",       "",
        "+",           "-",     "- 5",         "\t\n 7x",     "0X10",    "4294967326",
        "-2147483648", "12abc", "0777",        "0x7fffffff1", "  +12,3",
    };
    for (const std::string& text : cases) expect_as_scanf(text);
}

TEST(NumberTest, RandomTextsReadAsScanfDoes) {
    std::mt19937 random(20261222);
    const std::string alphabet = " \t+-0123456789xXabcfgAF,";
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const int length = static_cast<int>(random() % 14);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        expect_as_scanf(text);
    }
}

TEST(NumberTest, LeadingNumbers) {
    EXPECT_EQ(leading_int16("  -7"), -7);
    EXPECT_EQ(leading_int16("12abc"), 12);
    EXPECT_EQ(leading_int16("abc"), 0);
    EXPECT_EQ(leading_int16("32768"), -32768);  // the low 16 bits, as signed
    EXPECT_EQ(leading_int16("65546"), 10);
    EXPECT_DOUBLE_EQ(leading_real(" 2.5e6x"), 2.5e6);
    EXPECT_DOUBLE_EQ(leading_real(".5"), 0.5);
    EXPECT_DOUBLE_EQ(leading_real("1e"), 1.0);
    EXPECT_DOUBLE_EQ(leading_real("inf"), 0.0);
    EXPECT_DOUBLE_EQ(leading_real("0x10"), 0.0);
}

}  // namespace
