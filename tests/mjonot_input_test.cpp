// Line input with result codes, the replaceable reader, prompts with defaults.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "mjonot.h"

namespace {

// A stream holding exactly the given bytes.
FILE* stream_of(const std::string& bytes) {
    FILE* f = tmpfile();
    if (f == nullptr) return nullptr;
    fwrite(bytes.data(), 1, bytes.size(), f);
    // C requires a repositioning between writing and reading the same stream, and the bytes must
    // be read from the start.
    rewind(f);
    return f;
}

// Result of one read. 2 is a line that fitted, 0 an empty line, and 1 a line that filled the
// buffer before its end was seen. Negative results carry no text.
struct Read {
    int16_t result;
    std::string text;
};

// Reads calls times with a buffer of size bytes.
std::vector<Read> read_lines(const std::string& bytes, int size, int calls) {
    std::vector<Read> reads;
    FILE* f = stream_of(bytes);
    if (f == nullptr) return reads;
    std::vector<char> buf(size + 8, '#');
    for (int i = 0; i < calls; ++i) {
        // Emptied before each call, so text left from the line before cannot pass for a new one.
        buf[0] = '\0';
        int16_t r = f_lue_jono(f, buf.data(), static_cast<int16_t>(size));
        // Text is kept only for results from 0 up, since nothing is promised about the buffer
        // after a negative one.
        reads.push_back({r, r >= 0 ? std::string(buf.data()) : std::string()});
        for (int g = size; g < size + 8; ++g) EXPECT_EQ(buf[g], '#') << "written past the size";
    }
    fclose(f);
    return reads;
}

// Makes as many calls as there are expected reads, so rows can go on past the end of input and
// check what repeated calls give there.
void expect_reads(const std::string& name, const std::string& bytes, int size,
                  const std::vector<Read>& expected) {
    std::vector<Read> got = read_lines(bytes, size, static_cast<int>(expected.size()));
    // Must stop the test here: if no temporary file could be made the list is empty, and the loop
    // below would index past it.
    ASSERT_EQ(got.size(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got[i].result, expected[i].result) << name << ", call " << i + 1;
        if (expected[i].result >= 0) {
            EXPECT_EQ(got[i].text, expected[i].text) << name << ", call " << i + 1;
        }
    }
}

TEST(FLueJono, ResultCodesCallByCall) {
    struct Case {
        const char* name;
        std::string bytes;
        // Buffer size with the terminating zero, so 10 holds nine characters.
        int size;
        std::vector<Read> expected;
    };
    // An over-long line is cut and its rest dropped: "abcdefghijklm" gives 1 and "abcdefghi", and
    // the next call starts at "xyz". If the last line had a line end, the first call after it
    // gives -2 and later ones -1; without one, -1 comes at once. The \x1A literals are split
    // because a following 'b' would be taken as another hex digit.
    const std::vector<Case> cases = {
        {"lines, last without line end",
         "abc\n\nabcdefghijklm\nxyz",
         10,
         {{2, "abc"}, {0, ""}, {1, "abcdefghi"}, {2, "xyz"}, {-1, ""}, {-1, ""}}},
        {"lines, last with line end",
         "abc\n\nabcdefghijklm\nxyz\n",
         10,
         {{2, "abc"}, {0, ""}, {1, "abcdefghi"}, {2, "xyz"}, {-2, ""}, {-1, ""}, {-1, ""}}},
        {"CRLF reads like LF",
         "abc\r\n\r\nabcdefghijklm\r\nxyz\r\n",
         10,
         {{2, "abc"}, {0, ""}, {1, "abcdefghi"}, {2, "xyz"}, {-2, ""}, {-1, ""}}},
        {"exactly nine characters then a line end",
         "123456789\nnext\n",
         10,
         {{2, "123456789"}, {2, "next"}, {-2, ""}}},
        {"exactly nine characters then CRLF",
         "123456789\r\nnext\r\n",
         10,
         {{2, "123456789"}, {2, "next"}, {-2, ""}}},
        {"eight characters then CRLF", "12345678\r\nx", 10, {{2, "12345678"}, {2, "x"}}},
        {"last line of exactly nine characters", "123456789", 10, {{1, "123456789"}, {-1, ""}}},
        {"empty input", "", 10, {{-2, ""}, {-1, ""}}},
        {"a lone CR stays text", "a\rb\n", 10, {{2, "a\rb"}}},
        {"CR at the very end stays text", "ab\r", 10, {{2, "ab\r"}, {-1, ""}}},
        {"Ctrl+Z as the last byte is not text",
         "abc\r\nxyz\x1A",
         10,
         {{2, "abc"}, {2, "xyz"}, {-1, ""}}},
        {"Ctrl+Z after the last line end", "abc\r\n\x1A", 10, {{2, "abc"}, {-2, ""}, {-1, ""}}},
        {"Ctrl+Z inside the text is text",
         "a\x1A"
         "b\n",
         10,
         {{2,
           "a\x1A"
           "b"}}},
        {"over-long CRLF line dropped to its end",
         "abcdefghijkl\r\nz\r\n",
         5,
         {{1, "abcd"}, {2, "z"}}},
        {"smallest buffer", "ab\n\nc", 2, {{1, "a"}, {0, ""}, {1, "c"}, {-1, ""}}},
        {"code page 437 bytes", "\x84\x94\xFE\n", 10, {{2, "\x84\x94\xFE"}}},
    };
    for (const Case& c : cases) expect_reads(c.name, c.bytes, c.size, c.expected);
}

TEST(FLueJono, DosFileReadsLikeItsUnixTwin) {
    FILE* dos = fopen(FIXTURE_DIR "/mjonot_dos.txt", "r");
    FILE* unix_file = fopen(FIXTURE_DIR "/mjonot_unix.txt", "r");
    ASSERT_NE(dos, nullptr);
    ASSERT_NE(unix_file, nullptr);
    std::vector<int16_t> results;
    // The calls go on past the end of both files, so the results after the end are compared too.
    for (int call = 1; call <= 8; ++call) {
        char a[20] = "";
        char b[20] = "";
        int16_t ra = f_lue_jono(dos, a, sizeof a);
        int16_t rb = f_lue_jono(unix_file, b, sizeof b);
        EXPECT_EQ(ra, rb) << "call " << call;
        results.push_back(ra);
        if (ra >= 0) {
            EXPECT_STREQ(a, b) << "call " << call;
        }
    }
    // Two files read wrongly in the same way would still agree with each other, so the sequence
    // itself is fixed as well. The -1 right after 2 is what a last line without a line end gives.
    EXPECT_EQ(results, (std::vector<int16_t>{2, 2, 0, 1, 2, -1, -1, -1}));
    fclose(dos);
    fclose(unix_file);
}

TEST(FLueJono, NullBufferGivesMinusTwo) {
    FILE* f = stream_of("abc\n");
    ASSERT_NE(f, nullptr);
    // The call with no buffer must consume nothing, as the next one still gets "abc".
    EXPECT_EQ(f_lue_jono(f, nullptr, 10), -2);
    char buf[10];
    EXPECT_EQ(f_lue_jono(f, buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "abc");
    fclose(f);
}

// A reader that hands out scripted answers and remembers how it was called.
std::deque<Read> scripted_answers;
// The reader receives only a buffer and a size, so its answers and this record of the sizes asked
// for have to live outside it.
std::vector<int> sizes_asked;

int16_t scripted_reader(char* jono, int16_t max_pituus) {
    sizes_asked.push_back(max_pituus);
    // With no answers left it reports -2, so a call the test did not plan for ends as a failed
    // read.
    if (scripted_answers.empty()) return -2;
    Read next = scripted_answers.front();
    scripted_answers.pop_front();
    kopioi_jono(jono, max_pituus, next.text.c_str());
    return next.result;
}

// Leaves the buffer untouched and returns 7, which is none of the usual result codes, so a 7 from
// lue_jono can only have come through this reader.
int16_t other_reader(char*, int16_t) {
    return 7;
}

// Installs the scripted reader for one test and puts the earlier one back afterwards. A test
// queues its answers with answer() before calling the function that reads them.
class WithReader : public ::testing::Test {
   protected:
    void SetUp() override {
        // The queues outlive a single test, so leftovers from another one must go first.
        scripted_answers.clear();
        sizes_asked.clear();
        previous_ = alusta_lue_jono(scripted_reader);
    }
    void TearDown() override { alusta_lue_jono(previous_); }
    void answer(int16_t result, const std::string& text) {
        scripted_answers.push_back({result, text});
    }

   private:
    lue_jono_tyyppi previous_ = nullptr;
};

TEST(AlustaLueJono, InstallsAndRestores) {
    lue_jono_tyyppi before = alusta_lue_jono(other_reader);
    // Null means that no reader is installed, so this holds only as long as other tests restore
    // what they replace.
    EXPECT_EQ(before, nullptr);
    char buf[10];
    EXPECT_EQ(lue_jono(buf, sizeof buf), 7);
    // Each call returns the reader it replaces. The last one gives null, which shows that the
    // first really removed other_reader.
    EXPECT_EQ(alusta_lue_jono(nullptr), other_reader);
    EXPECT_EQ(alusta_lue_jono(nullptr), nullptr);
}

TEST_F(WithReader, LueJonoPassesTheReadersResult) {
    answer(1, "abc");
    char buf[10];
    EXPECT_EQ(lue_jono(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "abc");
    ASSERT_EQ(sizes_asked.size(), 1u);
    // The caller's size reaches the reader unchanged.
    EXPECT_EQ(sizes_asked[0], 10);
}

struct PromptCase {
    const char* prompt;
    // Column of the opening bracket, counted from 1. "Kaupunki" takes 8 columns, so three spaces
    // put the bracket at 12. A negative value is a number of spaces instead: -2 gives two. At
    // least one space is kept if the prompt already reaches the column.
    int16_t default_column;
    // Column of the '>' by the same counting, except that no space is added if the column is
    // already passed.
    int16_t answer_column;
    const char* default_text;
    int answer_size;
    Read answer;
    std::string expected_output;
    Read expected;
};

TEST_F(WithReader, PromptWithDefault) {
    const std::string long_default(100, 'd');
    // An empty answer copies the default into the buffer and keeps the result 0. The default is
    // cut to 79 characters in both the prompt and the answer, then to the buffer, so 100 letters
    // leave nine when the size is 10. Other results pass through as the reader gave them.
    const std::vector<PromptCase> cases = {
        {"Kaupunki", 12, 30, "Turku", 40, {0, ""}, "Kaupunki   (Turku)           >", {0, "Turku"}},
        {"Kaupunki",
         12,
         30,
         "Turku",
         40,
         {2, "Oulu"},
         "Kaupunki   (Turku)           >",
         {2, "Oulu"}},
        {"Nimi", -2, -1, nullptr, 40, {0, ""}, "Nimi  () >", {0, ""}},
        {"Pitka kehote", 5, 0, "x", 40, {0, ""}, "Pitka kehote (x)>", {0, "x"}},
        {"A", 3, 6, "pitka oletus", 40, {0, ""}, "A (pitka oletus)>", {0, "pitka oletus"}},
        {nullptr, 0, 0, "d", 40, {0, ""}, " (d)>", {0, "d"}},
        {"P",
         2,
         0,
         long_default.c_str(),
         10,
         {0, ""},
         "P (" + std::string(79, 'd') + ")>",
         {0, "ddddddddd"}},
        {"P",
         2,
         0,
         long_default.c_str(),
         100,
         {0, ""},
         "P (" + std::string(79, 'd') + ")>",
         {0, std::string(79, 'd')}},
        {"P", 2, 0, "x", 10, {1, "toolongan"}, "P (x)>", {1, "toolongan"}},
        {"P", 2, 0, "x", 10, {-1, ""}, "P (x)>", {-1, ""}},
        {"P", 2, 0, "x", 10, {-2, ""}, "P (x)>", {-2, ""}},
    };
    for (const PromptCase& c : cases) {
        scripted_answers.clear();
        answer(c.answer.result, c.answer.text);
        std::vector<char> buf(c.answer_size, '\0');
        ::testing::internal::CaptureStdout();
        int16_t r = lue_jono_oletus(c.prompt, c.default_column, c.answer_column, c.default_text,
                                    buf.data(), static_cast<int16_t>(c.answer_size));
        // The capture ends before the checks, because their failure messages would otherwise land
        // in the captured text.
        std::string output = ::testing::internal::GetCapturedStdout();
        const char* prompt = c.prompt ? c.prompt : "(null)";
        EXPECT_EQ(output, c.expected_output)
            << prompt << " " << c.default_column << " " << c.answer_column;
        EXPECT_EQ(r, c.expected.result) << prompt;
        // After a negative result the buffer is not compared.
        if (c.expected.result >= 0) {
            EXPECT_EQ(std::string(buf.data()), c.expected.text) << prompt;
        }
    }
}

TEST_F(WithReader, IntegerWithDefault) {
    struct Case {
        Read answer;
        int16_t expected_result;
        int16_t expected_value;
    };
    // An empty answer gives the default 5 with result 0. Text without a number also gives 5 but
    // with -2, so a caller can tell the two apart. Blanks and a sign may stand before the digits,
    // and what follows them is ignored: "-7x" is -7.
    const Case cases[] = {
        {{0, ""}, 0, 5},     {{2, "12"}, 2, 12},       {{2, "-7x"}, 2, -7},
        {{2, "abc"}, -2, 5}, {{2, "   "}, -2, 5},      {{-1, ""}, -1, 5},
        {{-2, ""}, -2, 5},   {{2, "  +42 "}, 2, 42},   {{1, "1234567890123456789"}, 1, 0},
        {{2, "-"}, -2, 5},   {{2, "32767"}, 2, 32767}, {{2, "-32768"}, 2, -32768},
    };
    for (const Case& c : cases) {
        scripted_answers.clear();
        sizes_asked.clear();
        answer(c.answer.result, c.answer.text);
        // 99 is neither the default nor an answer, so it would show that nothing was stored.
        int16_t luku = 99;
        int16_t r = lue_kokluku_oletus(5, &luku);
        EXPECT_EQ(r, c.expected_result) << "answer \"" << c.answer.text << "\"";
        // This number does not fit in 16 bits, so only the result 1 is checked for it and not the
        // value.
        if (c.answer.text != "1234567890123456789") {
            EXPECT_EQ(luku, c.expected_value) << "answer \"" << c.answer.text << "\"";
        }
        ASSERT_EQ(sizes_asked.size(), 1u);
        // The line is read with room for 19 characters, exactly the length of the longest answer
        // above.
        EXPECT_EQ(sizes_asked[0], 20);
    }
    EXPECT_EQ(lue_kokluku_oletus(5, nullptr), -2);
}

TEST(LueJono, StandardInputFromAFileKeepsItsLines) {
    // Standard reading: a file given as standard input is read line by line;
    // nothing buffered from it is thrown away between calls.
    char name[] = "/tmp/mjonot_stdin_XXXXXX";
    // mkstemp writes the real file name over the X's, so the name has to be a writable array.
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const char text[] = "Oulu\r\n\r\n17\n";
    // The terminating zero of the literal is left out of the file.
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
    ASSERT_NE(freopen(name, "r", stdin), nullptr);
    // With null installed, lue_jono reads stdin itself. The earlier reader is kept to be restored
    // at the end.
    lue_jono_tyyppi previous = alusta_lue_jono(nullptr);

    char buf[20];
    EXPECT_EQ(lue_jono(buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "Oulu");
    int16_t luku = 0;
    // The second line is only CRLF, so it counts as empty and the default 3 is stored.
    EXPECT_EQ(lue_kokluku_oletus(3, &luku), 0);
    EXPECT_EQ(luku, 3);
    EXPECT_EQ(lue_kokluku_oletus(3, &luku), 2);
    EXPECT_EQ(luku, 17);
    // The file ends with a line end, so the end is reported once as -2 and then as -1.
    EXPECT_EQ(lue_jono(buf, sizeof buf), -2);
    EXPECT_EQ(lue_jono(buf, sizeof buf), -1);
    EXPECT_EQ(lue_jono(nullptr, 5), -2);

    alusta_lue_jono(previous);
    unlink(name);
}

}  // namespace
