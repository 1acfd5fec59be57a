// Wildcard matching, the tokenizer, and the set and search operations.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "mjonot.h"

namespace {

// The matcher written the direct way: on a star, the rest of the pattern is
// tried from the current character and from each following one. Exponential
// for many stars, so it is only used on short texts.
int16_t reference_wildmat(const char* s, const char* m) {
    while (*m != '\0') {
        if (*m == '?') {
            if (*s == '\0') return 1;
            ++s;
            ++m;
        } else if (*m == '*') {
            ++m;
            if (*m == '\0') return 0;
            while (true) {
                if (reference_wildmat(s, m) == 0) return 0;
                if (*s == '\0') return 1;
                ++s;
                if (*s == '\0') return 1;
            }
        } else {
            if (*s != *m) return 1;
            ++s;
            ++m;
        }
    }
    return static_cast<int16_t>(static_cast<signed char>(*s));
}

TEST(Wildmat, Cases) {
    struct Case {
        const char* text;
        const char* pattern;
        int16_t expected;
    };
    const Case cases[] = {
        {"abc", "a*c", 0},
        {"abc", "a?c", 0},
        {"abc", "*", 0},
        {"abc", "abc", 0},
        {"abc", "ab", 'c'},
        {"ab", "abc", 1},
        {"", "*", 0},
        {"", "?", 1},
        {"", "", 0},
        {"ABC", "abc", 1},
        {"Run menu", "Run *", 0},
        {"x", "*x*", 0},
        {"ab", "*b*", 0},
        {"a\x84", "a", static_cast<int16_t>(static_cast<signed char>('\x84'))},
        {"abc", "", 'a'},
        {"abc", "a*d", 1},
        {"abc", "*?", 0},
        {"abc", "????", 1},
        {"abc", "**c", 0},
        {"", "**", 0},
        {"a*c", "a\\*c", 1},
        {"\xFC"
         "Menu\xFD",
         "\xFC"
         "M*\xFD",
         0},
        {"Message0", "Message*", 0},
        {"xyz", "x*y", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wildmat(c.text, c.pattern), c.expected)
            << "\"" << c.text << "\" against \"" << c.pattern << "\"";
    }
}

TEST(Wildmat, AgreesWithTheDirectSearch) {
    std::mt19937 random(12345);
    const char pattern_chars[] = {'a', 'b', '*', '?', '\x84'};
    const char text_chars[] = {'a', 'b', '*', '\x84'};
    int failures = 0;
    for (int round = 0; round < 200000 && failures < 20; ++round) {
        std::string pattern;
        std::string text;
        const int pattern_length = static_cast<int>(random() % 8);
        const int text_length = static_cast<int>(random() % 9);
        for (int i = 0; i < pattern_length; ++i) pattern += pattern_chars[random() % 5];
        for (int i = 0; i < text_length; ++i) text += text_chars[random() % 4];
        const int16_t expected = reference_wildmat(text.c_str(), pattern.c_str());
        const int16_t actual = wildmat(text.c_str(), pattern.c_str());
        if (expected != actual) {
            ++failures;
            ADD_FAILURE() << "\"" << text << "\" against \"" << pattern << "\": expected "
                          << expected << ", got " << actual;
        }
    }
}

TEST(Wildmat, ManyStarsStayFast) {
    // With a search that tries every split this would not end in a test run.
    const std::string text(79, 'a');
    EXPECT_NE(wildmat(text.c_str(), "*a*a*a*a*a*a*a*a*b"), 0);
    EXPECT_EQ(wildmat(text.c_str(), "*a*a*a*a*a*a*a*a*a"), 0);
    const std::string pattern = std::string(40, '*') + "b";
    EXPECT_NE(wildmat(text.c_str(), pattern.c_str()), 0);
}

TEST(OnkoSamat, NormalisedComparison) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    const std::string long_a = std::string(79, 'a');
    const std::string long_text = long_a + "xyz";
    const std::string long_pattern = long_a + "q";
    const Case cases[] = {
        {"  p\x84iv\x84   Kello", "P\x8EIV\x8E k*", true},
        {"ab", "a b", false},
        {nullptr, "", true},
        {"", nullptr, true},
        {nullptr, nullptr, true},
        {"abc", nullptr, false},
        {" abc ", "ABC", true},
        {"a  b", "A B", true},
        {long_text.c_str(), long_a.c_str(), true},
        {long_a.c_str(), long_pattern.c_str(), true},
    };
    for (const Case& c : cases) {
        const char* text = c.text ? c.text : "(null)";
        const char* pattern = c.pattern ? c.pattern : "(null)";
        EXPECT_EQ(onko_samat(c.text, c.pattern) == 0, c.match)
            << "\"" << text << "\" against \"" << pattern << "\"";
    }
}

TEST(OnkoSamat, LeavesBothTextsAlone) {
    const char text[] = "  ab  ";
    const char pattern[] = " a* ";
    EXPECT_EQ(onko_samat(text, pattern), 0);
    EXPECT_STREQ(text, "  ab  ");
    EXPECT_STREQ(pattern, " a* ");
}

struct Piece {
    std::string text;
    int16_t left;
};

std::vector<Piece> split(const std::string& input, const char* separators, int calls) {
    std::vector<Piece> pieces;
    static std::string buffer;  // stays in place while being split
    buffer = input;
    for (int i = 0; i < calls; ++i) {
        int16_t left = 99;
        char* piece = palanen(i == 0 ? buffer.data() : nullptr, separators, &left);
        pieces.push_back({piece ? piece : "(null)", left});
    }
    return pieces;
}

TEST(Palanen, PiecesAndWhatIsLeft) {
    struct Case {
        std::string input;
        const char* separators;
        std::vector<Piece> expected;
    };
    const std::vector<Case> cases = {
        {"a,,b", ",", {{"a", 3}, {"", 2}, {"b", 0}, {"", -1}, {"", -1}}},
        {"", ",", {{"", 0}, {"", -1}}},
        {"a,", ",", {{"a", 1}, {"", 0}, {"", -1}}},
        {"ab", ",", {{"ab", 0}, {"", -1}}},
        {"a b;c", " ;", {{"a", 4}, {"b", 2}, {"c", 0}, {"", -1}}},
        {",", ",", {{"", 1}, {"", 0}, {"", -1}}},
        {"a\xF9"
         "b\xF9"
         "c",
         "\xF9",
         {{"a", 4}, {"b", 2}, {"c", 0}, {"", -1}}},
    };
    for (const Case& c : cases) {
        std::vector<Piece> got = split(c.input, c.separators, static_cast<int>(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(got[i].text, c.expected[i].text) << "\"" << c.input << "\", piece " << i;
            EXPECT_EQ(got[i].left, c.expected[i].left) << "\"" << c.input << "\", piece " << i;
        }
    }
}

TEST(Palanen, SeparatorsMayChangeBetweenCalls) {
    char text[] = "a,b c,d";
    int16_t left = 0;
    EXPECT_STREQ(palanen(text, " ", &left), "a,b");
    EXPECT_EQ(left, 4);
    EXPECT_STREQ(palanen(nullptr, ",", &left), "c");
    EXPECT_EQ(left, 2);
    EXPECT_STREQ(palanen(nullptr, ",", &left), "d");
    EXPECT_EQ(left, 0);
    // The text now holds its pieces separated by terminators.
    EXPECT_EQ(std::string(text, sizeof text), std::string("a,b\0c\0d\0", 8));
}

TEST(SetsAndSearch, Positions) {
    struct Case {
        const char* what;
        int16_t actual;
        int16_t expected;
    };
    const Case cases[] = {
        {"paikka c in abc", paikka("abc", 'c'), 2},
        {"paikka a in abc", paikka("abc", 'a'), 0},
        {"paikka x in abc", paikka("abc", 'x'), -1},
        {"paikka terminator", paikka("abc", '\0'), -1},
        {"paikka in null", paikka(nullptr, 'a'), -1},
        {"paikka first of two", paikka("abab", 'b'), 1},
        {"paikka of 0xFE", paikka("a\xFE", '\xFE'), 1},
        {"sallituissa 12a3", sallituissa("12a3", "0123456789"), 2},
        {"sallituissa 123", sallituissa("123", "0123456789"), -1},
        {"sallituissa empty", sallituissa("", "0123456789"), -1},
        {"sallituissa null text", sallituissa(nullptr, "0123456789"), -1},
        {"sallituissa null set", sallituissa("123", nullptr), 0},
        {"sallituissa empty set", sallituissa("1", ""), 0},
        {"laske_merkit a.b.c", laske_merkit("a.b.c", "."), 2},
        {"laske_merkit set of two", laske_merkit("a.b,c", ".,"), 2},
        {"laske_merkit none", laske_merkit("abc", "."), 0},
        {"laske_merkit null text", laske_merkit(nullptr, "."), 0},
        {"laske_merkit null set", laske_merkit("a.b", nullptr), 0},
        {"laske_merkit empty set", laske_merkit("a.b", ""), 0},
        {"joku_jono b", joku_jono("b", "a b c", " "), 0},
        {"joku_jono B", joku_jono("B", "a b c", " "), 1},
        {"joku_jono empty word", joku_jono("", "a,,b", ","), 0},
        {"joku_jono empty list", joku_jono("a", "", ","), 1},
        {"joku_jono last word", joku_jono("c", "a b c", " "), 0},
        {"joku_jono part of a word", joku_jono("a", "ab", " "), 1},
        {"joku_jono null word", joku_jono(nullptr, "a", " "), 1},
        {"joku_jono null list", joku_jono("a", nullptr, " "), 1},
        {"joku_jono null separators", joku_jono("a", "a", nullptr), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(SetsAndSearch, JokuJonoLeavesTheListAlone) {
    const char list[] = "a b c";
    EXPECT_EQ(joku_jono("c", list, " "), 0);
    EXPECT_STREQ(list, "a b c");
}

TEST(SetsAndSearch, ContinuingASplitAfterJokuJonoFindsTheEnd) {
    // joku_jono splits a copy of its own and frees it; a continuation after
    // it must not walk that copy, whether the word was found early or not.
    const char* words[] = {"a", "c", "x"};
    for (const char* word : words) {
        joku_jono(word, "a b c", " ");
        int16_t left = 99;
        const char* piece = palanen(nullptr, " ", &left);
        ASSERT_NE(piece, nullptr) << word;
        EXPECT_STREQ(piece, "") << word;
        EXPECT_EQ(left, -1) << word;
    }
}

}  // namespace
