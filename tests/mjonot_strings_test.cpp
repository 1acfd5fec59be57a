// Bounded copying and appending, blanks, case, deletion and insertion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "mjonot.h"

namespace {

// A buffer with guard bytes after its stated size, so that a write past the
// size shows up as a changed guard.
class Guarded {
   public:
    static constexpr int GUARD = 16;
    Guarded(int size, const char* text) : size_(size), bytes_(size + GUARD, '#') {
        if (text != nullptr) {
            size_t n = strlen(text);
            memcpy(bytes_.data(), text, n + 1);
        } else {
            bytes_[0] = '\0';
        }
        for (int i = 0; i < GUARD; ++i) bytes_[size + i] = '#';
    }
    char* data() { return bytes_.data(); }
    int16_t size() const { return static_cast<int16_t>(size_); }
    std::string text() const { return std::string(bytes_.data()); }
    bool guard_intact() const {
        for (int i = 0; i < GUARD; ++i) {
            if (bytes_[size_ + i] != '#') return false;
        }
        return true;
    }

   private:
    int size_;
    std::vector<char> bytes_;
};

TEST(TeeJono, CopiesToTheHeapAndNullGivesNull) {
    char* copy = tee_jono("abc");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "abc");
    free(copy);
    char* empty = tee_jono("");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    free(empty);
    EXPECT_EQ(tee_jono(nullptr), nullptr);
}

TEST(KopioiJono, CopiesWithinTheSize) {
    struct Case {
        int size;
        const char* source;
        const char* expected;
        int16_t result;
    };
    const Case cases[] = {
        {5, "abcd", "abcd", 0},
        {5, "abcdef", "abcd", 'e'},
        {5, nullptr, "", 0},
        {5, "", "", 0},
        {1, "\x84x", "", static_cast<int16_t>(static_cast<signed char>('\x84'))},
        {1, "a", "", 'a'},
        {80, "abc", "abc", 0},
        {4, "abc", "abc", 0},
        {3, "abc", "ab", 'c'},
    };
    for (const Case& c : cases) {
        Guarded buf(c.size, "zzzz");
        int16_t r = kopioi_jono(buf.data(), buf.size(), c.source);
        const char* shown = c.source ? c.source : "(null)";
        EXPECT_EQ(buf.text(), c.expected) << "size " << c.size << " source " << shown;
        EXPECT_EQ(r, c.result) << "size " << c.size << " source " << shown;
        EXPECT_TRUE(buf.guard_intact()) << "size " << c.size << " source " << shown;
    }
    Guarded buf(1, "");
    EXPECT_LT(kopioi_jono(buf.data(), 1, "\x84"), 0);
}

TEST(LiitaJono, AppendsWithinTheSize) {
    struct Case {
        int size;
        const char* start;
        const char* tail;
        const char* expected;
        int16_t result;
    };
    const Case cases[] = {
        {5, "ab", "cd", "abcd", 0},   {5, "ab", "cde", "abcd", 1}, {5, "ab", nullptr, "ab", 0},
        {5, "ab", "", "ab", 0},       {5, "abcd", "x", "abcd", 1}, {5, "abcd", "", "abcd", 0},
        {5, "", "abcdef", "abcd", 1}, {1, "", "a", "", 1},         {10, "ab", "cd", "abcd", 0},
        {3, "ab", "c", "ab", 1},      {4, "ab", "c", "abc", 0},
    };
    for (const Case& c : cases) {
        Guarded buf(c.size, c.start);
        int16_t r = liita_jono(buf.data(), buf.size(), c.tail);
        const char* shown = c.tail ? c.tail : "(null)";
        EXPECT_EQ(buf.text(), c.expected) << c.start << " + " << shown << " in " << c.size;
        EXPECT_EQ(r, c.result) << c.start << " + " << shown << " in " << c.size;
        EXPECT_TRUE(buf.guard_intact()) << c.start << " + " << shown << " in " << c.size;
    }
}

TEST(LiitaJono, TextAlreadyFillingTheBufferIsLeftAlone) {
    // Six characters held in a buffer said to be four bytes: nothing may be
    // looked for or written past the four bytes.
    char bytes[8] = {'a', 'b', 'c', 'd', 'e', 'f', '\0', '#'};
    EXPECT_EQ(liita_jono(bytes, 4, "x"), 1);
    EXPECT_EQ(std::string(bytes, 8), std::string("abcdef\0#", 8));
}

using TextFunction = char* (*)(char*);

struct TextCase {
    const char* name;
    TextFunction function;
    const char* input;
    const char* expected;
};

void check_text_cases(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        std::string buf = c.input;
        char* r = c.function(buf.data());
        EXPECT_EQ(r, buf.data()) << c.name << "(\"" << c.input << "\") returns its text";
        EXPECT_EQ(std::string(buf.c_str()), c.expected) << c.name << "(\"" << c.input << "\")";
    }
}

TEST(Blanks, RemovalFunctions) {
    check_text_cases({
        {"poista_2_tyhjat", poista_2_tyhjat, "  a   b  ", " a b "},
        {"poista_2_tyhjat", poista_2_tyhjat, "ab", "ab"},
        {"poista_2_tyhjat", poista_2_tyhjat, "", ""},
        {"poista_2_tyhjat", poista_2_tyhjat, "     ", " "},
        {"poista_2_tyhjat", poista_2_tyhjat, "a\t\tb", "a\t\tb"},
        {"poista_2_tyhjat", poista_2_tyhjat, "     kIssa,     ,iStuu, ", " kIssa, ,iStuu, "},
        {"poista_tyhjat", poista_tyhjat, "  a   b  ", "a b"},
        {"poista_tyhjat", poista_tyhjat, "    ", ""},
        {"poista_tyhjat", poista_tyhjat, "\tx\t", "\tx\t"},
        {"poista_tyhjat", poista_tyhjat, "a", "a"},
        {"poista_alkutyhjat", poista_alkutyhjat, "   a  b ", "a  b "},
        {"poista_alkutyhjat", poista_alkutyhjat, "   ", ""},
        {"poista_alkutyhjat", poista_alkutyhjat, "\t a", "\t a"},
        {"poista_lopputyhjat", poista_lopputyhjat, " a  b   ", " a  b"},
        {"poista_lopputyhjat", poista_lopputyhjat, "   ", ""},
        {"poista_lopputyhjat", poista_lopputyhjat, "a \t", "a \t"},
    });
}

TEST(Case, SingleCharacters) {
    struct Case {
        char c;
        char upper;
        char lower;
    };
    const Case cases[] = {
        {'a', 'A', 'a'},          {'Z', 'Z', 'z'},          {'1', '1', '1'},
        {'\x84', '\x8E', '\x84'}, {'\x8E', '\x8E', '\x84'}, {'\x86', '\x8F', '\x86'},
        {'\x8F', '\x8F', '\x86'}, {'\x94', '\x99', '\x94'}, {'\x99', '\x99', '\x94'},
        {'\x82', '\x82', '\x82'},  // é
        {'\x81', '\x81', '\x81'},  // ü
        {'\x9A', '\x9A', '\x9A'},  // Ü
        {'\xFE', '\xFE', '\xFE'}, {'\xF8', '\xF8', '\xF8'}, {'@', '@', '@'},
        {'[', '[', '['},          {'`', '`', '`'},          {'{', '{', '{'},
        {'\0', '\0', '\0'},
    };
    for (const Case& c : cases) {
        const int code = static_cast<unsigned char>(c.c);
        EXPECT_EQ(isoksi(c.c), c.upper) << "isoksi of code " << code;
        EXPECT_EQ(pieneksi(c.c), c.lower) << "pieneksi of code " << code;
    }
}

TEST(Case, WholeTexts) {
    check_text_cases({
        {"jono_isoksi", jono_isoksi, "p\x84iv\x84 \x86s\x94 \x82x", "P\x8EIV\x8E \x8FS\x99 \x82X"},
        {"jono_isoksi", jono_isoksi, "", ""},
        {"jono_pieneksi", jono_pieneksi, "P\x8EIV\x8E \x8F\x99 Ab1", "p\x84iv\x84 \x86\x94 ab1"},
        {"jono_alku_isoksi", jono_alku_isoksi, "kISSA-kOIRA l'AUTO,\x84ITI",
         "Kissa-Koira L'auto,\x8Eiti"},
        {"jono_alku_isoksi", jono_alku_isoksi, "  hello  WORLD", "  Hello  World"},
        {"jono_alku_isoksi", jono_alku_isoksi, "a.b;c:d?e!f", "A.B;C:D?E!F"},
        {"jono_alku_isoksi", jono_alku_isoksi, "x\ty", "X\ty"},
        {"jono_alku_isoksi", jono_alku_isoksi, "", ""},
    });
}

TEST(Case, CapitalisingReadsTheSeparatorsAnew) {
    char* saved = VALIMERKIT;
    char slash[] = "/";
    VALIMERKIT = slash;
    std::string text = "aa bb/cc";
    jono_alku_isoksi(text.data());
    EXPECT_EQ(text, "Aa bb/Cc");
    VALIMERKIT = saved;
    text = "aa bb/cc";
    jono_alku_isoksi(text.data());
    EXPECT_EQ(text, "Aa Bb/cc");
    EXPECT_STREQ(VALIMERKIT, " .,-;:?!");
}

TEST(Case, SeparatorsSetFromALiteralAndRestoredAsConst) {
    const char* saved = VALIMERKIT;
    VALIMERKIT = "/";
    std::string text = "aa bb/cc";
    jono_alku_isoksi(text.data());
    EXPECT_EQ(text, "Aa bb/Cc");
    VALIMERKIT = saved;
    EXPECT_EQ(static_cast<const char*>(VALIMERKIT), saved);
    EXPECT_STREQ(VALIMERKIT, " .,-;:?!");
}

TEST(Deletion, PoistaMerkit) {
    struct Case {
        const char* input;
        const char* set;
        const char* expected;
    };
    const Case cases[] = {
        {"a-b,c", ",-", "abc"},
        {"aaa", "a", ""},
        {"abc", "", "abc"},
        {"abc", "xyz", "abc"},
        {"\x84\x94x", "\x94", "\x84x"},
        {"abc", nullptr, "abc"},
    };
    for (const Case& c : cases) {
        std::string buf = c.input;
        EXPECT_EQ(poista_merkit(buf.data(), c.set), buf.data());
        EXPECT_EQ(std::string(buf.c_str()), c.expected) << c.input;
    }
}

TEST(Deletion, PoistaAlusta) {
    struct Case {
        const char* input;
        int16_t n;
        const char* expected;
    };
    const Case cases[] = {
        {"abcdef", 2, "cdef"}, {"abcdef", 0, "abcdef"},   {"abcdef", 5, "f"},
        {"abcdef", 6, ""},     {"abcdef", 7, ""},         {"abcdef", -1, ""},
        {"", 0, ""},           {"abcdef", INT16_MIN, ""},
    };
    for (const Case& c : cases) {
        std::string buf = c.input;
        EXPECT_EQ(poista_alusta(buf.data(), c.n), buf.data());
        EXPECT_EQ(std::string(buf.c_str()), c.expected) << c.input << " minus " << c.n;
    }
}

TEST(NullTexts, GiveWritableEmptyStringsOfTheLibrary) {
    const std::vector<std::pair<const char*, TextFunction>> functions = {
        {"poista_alkutyhjat", poista_alkutyhjat},
        {"poista_lopputyhjat", poista_lopputyhjat},
        {"poista_2_tyhjat", poista_2_tyhjat},
        {"poista_tyhjat", poista_tyhjat},
        {"jono_isoksi", jono_isoksi},
        {"jono_pieneksi", jono_pieneksi},
        {"jono_alku_isoksi", jono_alku_isoksi},
    };
    std::set<const char*> distinct;
    for (const auto& [name, function] : functions) {
        char* r = function(nullptr);
        ASSERT_NE(r, nullptr) << name;
        EXPECT_STREQ(r, "") << name;
        // The returned string is storage an in-place operation may be run on.
        EXPECT_STREQ(jono_isoksi(poista_tyhjat(r)), "") << name;
        distinct.insert(r);
    }
    char* r = poista_merkit(nullptr, "abc");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, "");
    distinct.insert(r);
    r = poista_alusta(nullptr, 2);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, "");
    distinct.insert(r);
    // Each operation has its own, so one caller's use cannot disturb another's.
    EXPECT_EQ(distinct.size(), functions.size() + 2);
    EXPECT_STREQ(jono_isoksi(poista_tyhjat(nullptr)), "");
}

TEST(Insertion, LisaaAlkuun) {
    struct Case {
        int size;
        const char* start;
        const char* front;
        const char* expected;
        int16_t result;
    };
    const Case cases[] = {
        {9, "world", "hello ", "hello wo", -1},
        {9, "cd", "ab", "abcd", 0},
        {9, "cd", nullptr, "cd", 0},
        {9, "cd", "", "cd", 0},
        {5, "cd", "ab", "abcd", 0},
        {5, "cd", "abc", "abcc", -1},
        {5, "", "abcdefg", "abcd", -1},
        {5, "xyz", "abcdefg", "abcd", -1},
        {5, "", "abcd", "abcd", 0},
        {1, "", "a", "", -1},
        {1, "", "", "", 0},
        {2, "x", "a", "a", -1},
    };
    for (const Case& c : cases) {
        Guarded buf(c.size, c.start);
        int16_t r = lisaa_alkuun(buf.data(), buf.size(), c.front);
        const char* shown = c.front ? c.front : "(null)";
        EXPECT_EQ(buf.text(), c.expected) << shown << " before " << c.start << " in " << c.size;
        EXPECT_EQ(r, c.result) << shown << " before " << c.start << " in " << c.size;
        EXPECT_TRUE(buf.guard_intact()) << shown << " before " << c.start << " in " << c.size;
    }
    EXPECT_EQ(lisaa_alkuun(nullptr, 9, "ab"), -1);
}

TEST(Insertion, LisaaMerkki) {
    struct Case {
        int size;
        const char* start;
        char c;
        int16_t position;
        const char* expected;
    };
    const Case cases[] = {
        {5, "abc", 'X', 1, "aXbc"},  {5, "aXbc", 'Y', 0, "YaXb"}, {5, "abc", 'X', 3, "abcX"},
        {5, "abcd", 'X', 4, "abcd"}, {5, "abc", 'X', 5, "abc"},   {5, "abc", 'X', 6, "abc"},
        {5, "", 'X', 0, "X"},        {2, "a", 'X', 0, "X"},       {2, "a", 'X', 1, "a"},
        {5, "abc", 'X', -1, "abc"},  {9, "ab", 'X', 4, "ab"},
    };
    for (const Case& c : cases) {
        Guarded buf(c.size, c.start);
        EXPECT_EQ(lisaa_merkki(buf.data(), buf.size(), c.c, c.position), buf.data());
        EXPECT_EQ(buf.text(), c.expected)
            << c.c << " at " << c.position << " into " << c.start << " in " << c.size;
        EXPECT_TRUE(buf.guard_intact())
            << c.c << " at " << c.position << " into " << c.start << " in " << c.size;
    }
}

TEST(Replacement, KorvaaJonot) {
    struct Case {
        int size;
        const char* start;
        const char* what;
        const char* with;
        const char* expected;
    };
    const Case cases[] = {
        {20, "a-b-c", "-", ", ", "a, b, c"},
        {20, "aaa", "a", "aa", "aaaaaa"},
        {20, "abcabc", "bc", "", "aa"},
        {20, "abcabc", "bc", nullptr, "aa"},
        {20, "abc", "x", "yy", "abc"},
        {20, "abc", nullptr, "yy", "abc"},
        {20, "abc", "", "yy", "abc"},
        {20, "abab", "ab", "ba", "baba"},
        {8, "a-b-c-d", "-", "--", "a--b--c"},
        {6, "aaaaa", "a", "bbb", "bbbbb"},
        {20, "", "a", "b", ""},
    };
    for (const Case& c : cases) {
        Guarded buf(c.size, c.start);
        EXPECT_EQ(korvaa_jonot(buf.data(), buf.size(), c.what, c.with), buf.data());
        const char* what = c.what ? c.what : "(null)";
        const char* with = c.with ? c.with : "(null)";
        EXPECT_EQ(buf.text(), c.expected) << c.start << ": " << what << " -> " << with;
        EXPECT_TRUE(buf.guard_intact()) << c.start << ": " << what << " -> " << with;
    }
    EXPECT_EQ(korvaa_jonot(nullptr, 20, "a", "b"), nullptr);
}

TEST(Replacement, TextLongerThanTheBufferIsOnlyLookedAtInsideIt) {
    // Nine characters held in a buffer said to be four bytes: the text is
    // cut at the buffer's end and nothing past the four bytes is touched.
    char bytes[12] = "aaaaaaaab";
    korvaa_jonot(bytes, 4, "a", "b");
    EXPECT_EQ(std::string(bytes, 12), std::string("bbb\0aaaab\0\0", 12));
    char straddling[12] = "abcabcab";
    korvaa_jonot(straddling, 5, "bca", "X");
    EXPECT_EQ(std::string(straddling, 12), std::string("aXb\0bcab\0\0\0", 12));
}

}  // namespace
