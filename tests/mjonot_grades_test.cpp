// Character ranges and Finnish school grades.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mjonot.h"

namespace {

// Builds the expected text of a range with both ends included, so codes(32, 255) is 224
// characters. The counter is an int because a char could not count past 255 and the loop would not
// end.
std::string codes(int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(c);
    return s;
}

// Code page 437 letters of the Finnish alphabet's end.
const char* const ALPHABET = "abcdefghijklmnopqrstuvwxyz\x86\x84\x94";

TEST(TaytaValit, Expansions) {
    struct Case {
        const char* name;
        // The size counts the terminating zero: 5 leaves room for "abcd".
        int size;
        std::string description;
        // If null, a range runs by character code. Otherwise it runs by position in this text,
        // where \x86 stands before \x84.
        const char* alphabet;
        std::string expected;
    };
    // A hyphen with no left end starts at space, or at the first letter of the alphabet, and one
    // with no right end runs to code 255 or to the last letter. Ends that are backwards or outside
    // the alphabet are written without a range between them, so "e-a" gives "ea" and "1-3" gives
    // "13".
    const std::vector<Case> cases = {
        {"a-e", 40, "a-e", nullptr, "abcde"},
        {"two ranges", 40, "0-9A-F", nullptr, "0123456789ABCDEF"},
        {"no range", 40, "abc", nullptr, "abc"},
        {"empty", 40, "", nullptr, ""},
        {"backwards", 40, "e-a", nullptr, "ea"},
        {"lone hyphen", 300, "-", nullptr, codes(32, 255)},
        {"leading hyphen", 300, "-9", nullptr, codes(32, '9')},
        {"trailing hyphen", 300, "x-", nullptr, "x" + codes('y', 255)},
        {"code page letters", 300, "\x84-\x94", nullptr, codes(0x84, 0x94)},
        {"cut to the buffer", 5, "a-z", nullptr, "abcd"},
        {"one byte buffer", 1, "a-z", nullptr, ""},
        {"cut inside a plain run", 3, "abcdef", nullptr, "ab"},
        {"alphabet x-\x94", 40, "x-\x94", ALPHABET, "xyz\x86\x84\x94"},
        {"alphabet leading hyphen", 40, "-c", ALPHABET, "abc"},
        {"alphabet trailing hyphen", 40, "\x86-", ALPHABET, "\x86\x84\x94"},
        {"alphabet, ends outside", 40, "1-3", ALPHABET, "13"},
        {"alphabet, lone hyphen", 40, "-", ALPHABET, ALPHABET},
        {"alphabet, backwards", 40, "e-a", ALPHABET, "ea"},
        {"alphabet, cut", 4, "a-z", ALPHABET, "abc"},
    };
    for (const Case& c : cases) {
        // Eight marker bytes follow the size passed in. A write past that size changes one of
        // them, which the loop below detects.
        std::vector<char> buf(c.size + 8, '#');
        char* r = tayta_valit(buf.data(), static_cast<int16_t>(c.size), c.description.c_str(),
                              c.alphabet);
        EXPECT_EQ(r, buf.data()) << c.name;
        EXPECT_EQ(std::string(buf.data()), c.expected) << c.name;
        for (int g = c.size; g < c.size + 8; ++g) EXPECT_EQ(buf[g], '#') << c.name << ": overrun";
    }
}

TEST(TaytaValit, NullArguments) {
    // Without a buffer the result is still a usable empty string, not null.
    char* r = tayta_valit(nullptr, 10, "a-c", nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, "");
    char buf[10] = "old";
    // A null description counts as empty, so the old contents must be replaced.
    EXPECT_EQ(tayta_valit(buf, sizeof buf, nullptr, nullptr), buf);
    EXPECT_STREQ(buf, "");
}

TEST(Grades, TextToNumber) {
    struct Case {
        const char* text;
        double expected;
    };
    // After the number, '+' adds 0.25, '-' takes 0.25 away and \xAB adds 0.5. Marks add up, so
    // "9--" is 8.5. A sign in front belongs to the number, as in "-5", and a mark standing alone
    // gives 0.
    const Case cases[] = {
        {"8", 8.0},    {"8+", 8.25}, {"9-", 8.75},  {"7\xAB", 7.5}, {"10-", 9.75}, {"9--", 8.5},
        {"8 +", 8.25}, {"-5", -5.0}, {"\xAB", 0.0}, {"abc", 0.0},   {"", 0.0},     {nullptr, 0.0},
        {"+", 0.0},    {"7.5", 7.5}, {"a+", 0.25},  {"  8+", 8.25}, {"10", 10.0},
    };
    for (const Case& c : cases) {
        // A null pointer must not be sent to the stream as text, so it is replaced in the failure
        // message.
        EXPECT_DOUBLE_EQ(jono_arvosanaksi(c.text), c.expected) << (c.text ? c.text : "(null)");
    }
}

TEST(Grades, NumberToText) {
    struct Case {
        double grade;
        // Text to use for a grade of exactly zero. If null, zero is written as "0".
        const char* zero;
        std::string expected;
    };
    // The whole part is rounded down and the fraction picks the mark; 0.75 gives '-' and raises
    // the whole part by one, so 8.75 becomes "9-". A fraction without a mark is dropped, as in
    // 8.1. A whole part of zero is left out unless the grade is exactly zero: -0.25 rounds down to
    // -1, is raised to 0 and leaves "-".
    const Case cases[] = {
        {8.25, nullptr, "8+"},      {8.75, nullptr, "9-"}, {7.5, nullptr, "7\xAB"},
        {8.0, nullptr, "8"},        {8.1, nullptr, "8"},   {10.75, nullptr, "11-"},
        {0.5, nullptr, "\xAB"},     {0.75, nullptr, "1-"}, {0.1, nullptr, ""},
        {-0.25, nullptr, "-"},      {0.0, "ei", "ei"},     {0.0, nullptr, "0"},
        {10.0, nullptr, "10"},      {0.25, nullptr, "+"},  {-1.5, nullptr, "-2\xAB"},
        {8.2500001, nullptr, "8+"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(arvosana_jonoksi(c.grade, c.zero)), c.expected) << c.grade;
    }
    const char* ei = "ei";
    // Both sides are pointers, so this compares addresses: the caller's own text is returned, not
    // a copy.
    EXPECT_EQ(arvosana_jonoksi(0.0, ei), ei);
}

TEST(Grades, ReadingAndWritingAreInverse) {
    // These are forms that the writer itself produces. "9--" would not come back, since it reads
    // as 8.5 and is written "8\xAB".
    const char* grades[] = {"8+", "9-", "7\xAB", "10", "4", "5+", "6-", "9\xAB"};
    for (const char* g : grades) {
        EXPECT_EQ(std::string(arvosana_jonoksi(jono_arvosanaksi(g), nullptr)), g);
    }
}

TEST(Grades, TablesAndCharacterSet) {
    EXPECT_EQ(MUUNNOS[0].merkki, '-');
    EXPECT_DOUBLE_EQ(MUUNNOS[0].ero, 0.75);
    // The 1 is added to the whole part when '-' is written, turning 8.75 into 9 and '-'.
    EXPECT_EQ(MUUNNOS[0].lisa, 1);
    EXPECT_EQ(MUUNNOS[1].merkki, '+');
    EXPECT_EQ(MUUNNOS[2].merkki, '\xAB');
    // A zero character marks the last row, which is what stops the walk below.
    EXPECT_EQ(MUUNNOS[3].merkki, '\0');
    EXPECT_DOUBLE_EQ(MUUNNOS[3].ero, 0.0);
    EXPECT_STREQ(ARVOSANA_MERKIT, "0123456789.-+\xAB");
    // The table and the set are plain data a program may walk with plain
    // pointers.
    Muunnos_tyyppi* row = MUUNNOS;
    while (row->merkki != '\0') ++row;
    EXPECT_EQ(row - MUUNNOS, 3);
    char* merkit = ARVOSANA_MERKIT;
    // Ten digits, the point, both signs and \xAB make 14.
    EXPECT_EQ(strlen(merkit), 14u);
}

TEST(Grades, HugeAndOddNumbersStayInTheBuffer) {
    // Written out in full, 1e300 would take 301 digits. Rounding takes the next two values just
    // outside 16 bits, to 32768 and -32769, and NaN equals no fraction at all. Only the length of
    // the result is checked, not its text.
    const double odd[] = {1e300, -1e300, 32767.75, -32768.25, std::nan("")};
    for (double d : odd) {
        const char* r = arvosana_jonoksi(d, nullptr);
        ASSERT_NE(r, nullptr) << d;
        EXPECT_LT(strlen(r), 20u) << d;
    }
}

}  // namespace
