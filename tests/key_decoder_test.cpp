// Terminal byte sequences to PC key codes; time is fed, never slept.
#include "key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string hex(const std::vector<uint16_t>& keys) {
    std::string out;
    char buf[16];
    for (uint16_t key : keys) {
        std::snprintf(buf, sizeof buf, "%s0x%04X", out.empty() ? "" : " ", key);
        out += buf;
    }
    return out.empty() ? "(none)" : out;
}

// Feeds the bytes at once, then lets 100 ms pass, and collects the keys.
std::vector<uint16_t> decode(const std::string& bytes, unsigned char erase = 0x7F,
                             bool utf8 = true) {
    KeyDecoder decoder(erase, utf8);
    decoder.feed(bytes);
    decoder.elapse(100);
    std::vector<uint16_t> keys;
    while (decoder.has_key()) keys.push_back(decoder.next_key());
    return keys;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<uint16_t> keys;
};

const Case CASES[] = {
    {"letter", "a", {'a'}},
    {"erase 0x7F is Backspace", "\x7f", {8}},
    {"0x08 is Ctrl+Backspace", "\x08", {127}},
    {"CR is Enter", "\r", {13}},
    {"LF stays", "\n", {10}},
    {"Tab", "\t", {9}},
    {"Ctrl+A", "\x01", {1}},
    {"NUL is dropped", std::string("\0x", 2), {'x'}},
    {"bare Esc", "\x1b", {27}},
    {"Alt+Backspace (0x7F)", "\x1b\x7f", {0x0E00}},
    {"Alt+Backspace (0x08)", "\x1b\x08", {0x0E00}},
    {"Up CSI", "\x1b[A", {0x4800}},
    {"Down CSI", "\x1b[B", {0x5000}},
    {"Right CSI", "\x1b[C", {0x4D00}},
    {"Left CSI", "\x1b[D", {0x4B00}},
    {"Up SS3", "\x1bOA", {0x4800}},
    {"Left SS3", "\x1bOD", {0x4B00}},
    {"Home CSI H", "\x1b[H", {0x4700}},
    {"Home CSI 1~", "\x1b[1~", {0x4700}},
    {"Home CSI 7~ (rxvt)", "\x1b[7~", {0x4700}},
    {"Home SS3 H", "\x1bOH", {0x4700}},
    {"End CSI F", "\x1b[F", {0x4F00}},
    {"End CSI 4~", "\x1b[4~", {0x4F00}},
    {"End CSI 8~ (rxvt)", "\x1b[8~", {0x4F00}},
    {"End SS3 F", "\x1bOF", {0x4F00}},
    {"Insert", "\x1b[2~", {0x5200}},
    {"Delete", "\x1b[3~", {0x5300}},
    {"PgUp", "\x1b[5~", {0x4900}},
    {"PgDn", "\x1b[6~", {0x5100}},
    {"F1 SS3", "\x1bOP", {0x3B00}},
    {"F4 SS3", "\x1bOS", {0x3E00}},
    {"F1 VT220", "\x1b[11~", {0x3B00}},
    {"F4 VT220", "\x1b[14~", {0x3E00}},
    {"F1 Linux console", "\x1b[[A", {0x3B00}},
    {"F5 Linux console", "\x1b[[E", {0x3F00}},
    {"F5", "\x1b[15~", {0x3F00}},
    {"F6", "\x1b[17~", {0x4000}},
    {"F10", "\x1b[21~", {0x4400}},
    {"F11", "\x1b[23~", {0x8500}},
    {"F12", "\x1b[24~", {0x8600}},
    {"Shift+Tab", "\x1b[Z", {0x0F00}},
    {"Alt+a",
     "\x1b"
     "a",
     {0x1E00}},
    {"Alt+Z", "\x1bZ", {0x2C00}},
    {"Alt+q", "\x1bq", {0x1000}},
    {"Alt+m", "\x1bm", {0x3200}},
    {"Alt+O after a pause", "\x1bO", {0x1800}},
    {"Alt+[ has no code", "\x1b[", {}},
    {"Alt+digit has no code",
     "\x1b"
     "5",
     {}},
    {"Ctrl+Up swallowed whole", "\x1b[1;5Ax", {'x'}},
    {"Shift+F1 swallowed whole", "\x1b[1;2Px", {'x'}},
    {"SS3 with modifier swallowed", "\x1bO5Px", {'x'}},
    {"unknown CSI swallowed", "\x1b[99~\r", {13}},
    {"rxvt Shift+Up swallowed", "\x1b[ax", {'x'}},
    {"rxvt Ctrl+F1 swallowed", "\x1b[11^x", {'x'}},
    {"Linux console unknown", "\x1b[[Zx", {'x'}},
    {"Esc then Enter typed at once", "\x1b\r", {27, 13}},
    {"Esc Esc then Up", "\x1b\x1b[A", {27, 0x4800}},
    {"Esc cuts a sequence short", "\x1b[1\x1b[B", {0x5000}},
    {"control byte ends a sequence", "\x1b[1\r", {13}},
    {"over-long sequence swallowed", "\x1b[" + std::string(60, '1') + "~y", {'y'}},
    {"keys after keys", "\x1b[A\x1b[Bq", {0x4800, 0x5000, 'q'}},
    {"UTF-8 a-umlaut", "\xc3\xa4", {0x84}},
    {"UTF-8 o-umlaut", "\xc3\xb6", {0x94}},
    {"UTF-8 A-ring", "\xc3\x85", {0x8F}},
    {"UTF-8 box corner", "\xe2\x95\x94", {0xC9}},
    {"UTF-8 without CP437 code dropped",
     "\xe2\x82\xac"
     "e",
     {'e'}},
    {"UTF-8 glyph of a control code dropped",
     "\xe2\x98\xba"
     "e",
     {'e'}},
    {"UTF-8 broken sequence",
     "\xc3"
     "a",
     {'a'}},
    {"UTF-8 stray continuation",
     "\xa4"
     "a",
     {'a'}},
    {"UTF-8 overlong",
     "\xe0\x83\xa4"
     "a",
     {'a'}},
};

TEST(KeyDecoder, Table) {
    for (const Case& c : CASES) {
        const std::vector<uint16_t> got = decode(c.bytes);
        EXPECT_EQ(hex(got), hex(c.keys)) << c.name;
    }
}

TEST(KeyDecoder, EraseCharacterBothWays) {
    EXPECT_EQ(hex(decode("\x08", 0x08)), hex({8}));
    EXPECT_EQ(hex(decode("\x7f", 0x08)), hex({127}));
    EXPECT_EQ(hex(decode("\x1b\x08", 0x08)), hex({0x0E00}));
}

TEST(KeyDecoder, BytesAboveAsciiOutsideUtf8AreCodes) {
    EXPECT_EQ(hex(decode("\x84\x94", 0x7F, false)), hex({0x84, 0x94}));
}

TEST(KeyDecoder, BareEscNeedsTheFullTimeout) {
    KeyDecoder decoder;
    decoder.feed(0x1b);
    EXPECT_EQ(decoder.timeout_left(), KeyDecoder::ESC_TIMEOUT_MS);
    decoder.elapse(KeyDecoder::ESC_TIMEOUT_MS - 1);
    EXPECT_FALSE(decoder.has_key());
    EXPECT_EQ(decoder.timeout_left(), 1);
    decoder.elapse(1);
    ASSERT_TRUE(decoder.has_key());
    EXPECT_EQ(decoder.next_key(), 27);
    EXPECT_EQ(decoder.timeout_left(), -1);
}

TEST(KeyDecoder, NewByteRestartsTheClock) {
    KeyDecoder decoder;
    decoder.feed(0x1b);
    decoder.elapse(20);
    decoder.feed('[');
    decoder.elapse(20);
    decoder.feed('A');
    ASSERT_TRUE(decoder.has_key());
    EXPECT_EQ(decoder.next_key(), 0x4800);
}

TEST(KeyDecoder, SequenceSplitAcrossReadsWaitsForItsEnd) {
    KeyDecoder decoder;
    decoder.feed(std::string("\x1b[2"));
    EXPECT_EQ(decoder.timeout_left(), -1);  // no pause completes it
    decoder.elapse(1000);
    EXPECT_FALSE(decoder.has_key());
    decoder.feed(std::string("4~"));
    ASSERT_TRUE(decoder.has_key());
    EXPECT_EQ(decoder.next_key(), 0x8600);
}

TEST(KeyDecoder, Utf8SplitAcrossReads) {
    KeyDecoder decoder;
    decoder.feed(0xc3);
    decoder.elapse(1000);
    EXPECT_FALSE(decoder.has_key());
    decoder.feed(0xa4);
    EXPECT_EQ(decoder.next_key(), 0x84);
    EXPECT_EQ(decoder.next_key(), 0);
}

}  // namespace
