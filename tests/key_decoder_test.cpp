// Terminal byte sequences to PC key codes; time is fed, never slept.
#include "console/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/keys.h"

namespace {

// Each test feeds bytes to a decoder, lets time pass with elapse() and takes the finished codes
// out with has_key() and next_key(). The decoder keeps an unfinished sequence between calls, so
// the same bytes may come at once or in pieces, and timeout_left() tells whether a pause would
// decide what they mean. Key lists are compared as hex text, so that a failure prints readable
// codes and an empty list shows as "(none)".
std::string hex(const std::vector<uint16_t>& keys) {
    std::string out;
    char buf[16];
    for (uint16_t key : keys) {
        // The longest piece is a blank and "0xFFFF", 7 characters and the ending zero, so it fits
        // the buffer.
        std::snprintf(buf, sizeof buf, "%s0x%04X", out.empty() ? "" : " ", key);
        out += buf;
    }
    return out.empty() ? "(none)" : out;
}

// Takes the keys out in the order they were made and leaves the decoder with none waiting.
std::vector<uint16_t> keys_of(KeyDecoder& decoder) {
    std::vector<uint16_t> keys;
    while (decoder.has_key()) keys.push_back(decoder.next_key());
    return keys;
}

// Feeds the bytes at once, then lets 100 ms pass, and collects the keys.
std::vector<uint16_t> decode(const std::string& bytes, unsigned char erase = 0x7F,
                             bool utf8 = true) {
    KeyDecoder decoder(erase, utf8);
    decoder.feed(bytes);
    // The pause is long enough to settle a lone Esc as key 27. Without it, rows that end in an
    // unfinished Esc would give no key.
    decoder.elapse(100);
    return keys_of(decoder);
}

// Does the same as decode, but names the character set where decode has only UTF-8 or not.
std::vector<uint16_t> decode_in(Charset charset, const std::string& bytes) {
    KeyDecoder decoder(0x7F, charset);
    decoder.feed(bytes);
    decoder.elapse(100);
    return keys_of(decoder);
}

// The bytes are a std::string, not a C string, because one row starts with a zero byte and needs
// its length given. The name appears in the failure message.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<uint16_t> keys;
};

// Many rows end in an ordinary letter, which must be the only key left: it shows that the sequence
// before it was swallowed to its exact end, neither too short nor too long. In the X10 mouse
// report "\x1b[Mabcd" the three bytes after M are the report, so only 'd' is a key. An Esc inside
// an unfinished sequence drops it and starts a new one. Literals are split where the next letter
// would be read as part of the hex escape.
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
    {"Alt+Backspace (0x7F)", "\x1b\x7f", {KEY_ALT_BACKSPACE}},
    {"Alt+Backspace (0x08)", "\x1b\x08", {KEY_ALT_BACKSPACE}},
    {"Up CSI", "\x1b[A", {KEY_UP}},
    {"Down CSI", "\x1b[B", {KEY_DOWN}},
    {"Right CSI", "\x1b[C", {KEY_RIGHT}},
    {"Left CSI", "\x1b[D", {KEY_LEFT}},
    {"Up SS3", "\x1bOA", {KEY_UP}},
    {"Left SS3", "\x1bOD", {KEY_LEFT}},
    {"Home CSI H", "\x1b[H", {KEY_HOME}},
    {"Home CSI 1~", "\x1b[1~", {KEY_HOME}},
    {"Home CSI 7~ (rxvt)", "\x1b[7~", {KEY_HOME}},
    {"Home SS3 H", "\x1bOH", {KEY_HOME}},
    {"End CSI F", "\x1b[F", {KEY_END}},
    {"End CSI 4~", "\x1b[4~", {KEY_END}},
    {"End CSI 8~ (rxvt)", "\x1b[8~", {KEY_END}},
    {"End SS3 F", "\x1bOF", {KEY_END}},
    {"Insert", "\x1b[2~", {KEY_INSERT}},
    {"Delete", "\x1b[3~", {KEY_DEL}},
    {"PgUp", "\x1b[5~", {KEY_PAGE_UP}},
    {"PgDn", "\x1b[6~", {KEY_PAGE_DOWN}},
    {"F1 SS3", "\x1bOP", {KEY_F1}},
    {"F4 SS3", "\x1bOS", {KEY_F4}},
    {"F1 VT220", "\x1b[11~", {KEY_F1}},
    {"F4 VT220", "\x1b[14~", {KEY_F4}},
    {"F1 Linux console", "\x1b[[A", {KEY_F1}},
    {"F5 Linux console", "\x1b[[E", {KEY_F5}},
    {"F5", "\x1b[15~", {KEY_F5}},
    {"F6", "\x1b[17~", {KEY_F6}},
    {"F10", "\x1b[21~", {KEY_F10}},
    {"F11", "\x1b[23~", {KEY_F11}},
    {"F12", "\x1b[24~", {KEY_F12}},
    {"Shift+Tab", "\x1b[Z", {KEY_SHIFT_TAB}},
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
    {"Esc Esc then Up", "\x1b\x1b[A", {27, KEY_UP}},
    {"Esc cuts a sequence short", "\x1b[1\x1b[B", {KEY_DOWN}},
    {"control byte ends a sequence", "\x1b[1\r", {13}},
    {"over-long sequence swallowed", "\x1b[" + std::string(60, '1') + "~y", {'y'}},
    {"keys after keys", "\x1b[A\x1b[Bq", {KEY_UP, KEY_DOWN, 'q'}},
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
    // The codes of the script's own characters never arrive typed: ° and ■
    // would be '#' and '@' in a value.
    {"UTF-8 degree sign dropped",
     "\xc2\xb0"
     "e",
     {'e'}},
    {"UTF-8 black square dropped",
     "\xe2\x96\xa0"
     "e",
     {'e'}},
    {"UTF-8 last typed code", "\xe2\x89\x88", {0xF7}},  // ≈
    {"UTF-8 broken sequence",
     "\xc3"
     "a",
     {'a'}},
    {"UTF-8 stray continuation",
     "\xa4"
     "a",
     {'a'}},
    // Mouse reports, should a command leave mouse reporting on: swallowed
    // whole, whatever bytes the position takes.
    {"X10 mouse report", "\x1b[M #!x", {'x'}},
    {"X10 mouse report with high bytes", "\x1b[M\xe0\xc3\xa4q", {'q'}},
    {"X10 mouse report of letters", "\x1b[Mabcd", {'d'}},
    {"SGR mouse press", "\x1b[<0;10;5Mx", {'x'}},
    {"SGR mouse release", "\x1b[<0;100;25mx", {'x'}},
    {"urxvt mouse report", "\x1b[32;10;5Mx", {'x'}},
    {"focus event", "\x1b[Ix", {'x'}},
    {"bracketed paste marks", "\x1b[200~ab\x1b[201~", {'a', 'b'}},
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

// The terminal's erase character decides which byte is Backspace. With 0x08 set as erase the two
// bytes change places: 0x08 gives 8 and 0x7F gives 127. After an Esc, it is still Alt+Backspace.
TEST(KeyDecoder, EraseCharacterBothWays) {
    EXPECT_EQ(hex(decode("\x08", 0x08)), hex({8}));
    EXPECT_EQ(hex(decode("\x7f", 0x08)), hex({127}));
    EXPECT_EQ(hex(decode("\x1b\x08", 0x08)), hex({KEY_ALT_BACKSPACE}));
}

// The false turns UTF-8 off, so each byte is passed on as the key code itself and is not held back
// as part of a longer character.
TEST(KeyDecoder, BytesAboveAsciiOutsideUtf8AreCodes) {
    EXPECT_EQ(hex(decode("\x84\x94", 0x7F, false)), hex({0x84, 0x94}));
}

TEST(KeyDecoder, MouseReportCutShortIsDroppedAfterAPause) {
    KeyDecoder decoder;
    // The report needs three bytes after M and gets one. Unlike an ordinary unfinished sequence,
    // it has a time limit.
    decoder.feed(std::string("\x1b[M#"));
    EXPECT_EQ(decoder.timeout_left(), KeyDecoder::ESC_TIMEOUT_MS);
    decoder.elapse(KeyDecoder::ESC_TIMEOUT_MS);
    // Had the report not been dropped, these two letters would complete it and vanish.
    decoder.feed(std::string("ab"));
    EXPECT_EQ(hex(keys_of(decoder)), hex({'a', 'b'}));
}

// Outside UTF-8 the typed bytes are read through the locale's set.
TEST(KeyDecoder, TypedBytesOfEachCharset) {
    // This local type hides the one of the same name above, as each row also needs a character
    // set. The byte 0xBD shows why: it is ½ in latin1 and has a PC code, but œ in latin9 and has
    // none. Escape sequences work the same in each set tried, as the last row shows for latin9.
    struct Case {
        Charset charset;
        std::string bytes;
        std::vector<uint16_t> keys;
    } cases[] = {
        {Charset::latin9, "\xe4\xf6\xc5", {0x84, 0x94, 0x8F}},  // ä ö Å
        {Charset::latin9, "\xa4x", {'x'}},                      // € is not in CP437
        {Charset::latin9, "\xbdx", {'x'}},                      // œ
        {Charset::latin1, "\xbd\xe9", {0xAB, 0x82}},            // ½ é
        {Charset::latin1, "\x84x", {'x'}},                      // a C1 control
        {Charset::latin1, "\xb6x", {'x'}},                      // ¶ is a control code's glyph
        {Charset::ascii, "\xe4x", {'x'}},
        {Charset::cp437, "\x84\xc9", {0x84, 0xC9}},
        {Charset::cp437, "\xf8\xfd\xfe\xffx", {'x'}},   // the script's own codes
        {Charset::latin1, "\xb0\xb2\xb7\xa0x", {'x'}},  // ° ² · no-break space
        {Charset::latin9, "\x1b[Aa", {KEY_UP, 'a'}},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(decode_in(c.charset, c.bytes)), hex(c.keys));
}

TEST(KeyDecoder, BareEscNeedsTheFullTimeout) {
    KeyDecoder decoder;
    decoder.feed(0x1b);
    EXPECT_EQ(decoder.timeout_left(), KeyDecoder::ESC_TIMEOUT_MS);
    // Pauses add up while no byte comes: one millisecond short of the limit there is no key yet,
    // and the single one left completes it.
    decoder.elapse(KeyDecoder::ESC_TIMEOUT_MS - 1);
    EXPECT_FALSE(decoder.has_key());
    EXPECT_EQ(decoder.timeout_left(), 1);
    decoder.elapse(1);
    ASSERT_TRUE(decoder.has_key());
    EXPECT_EQ(decoder.next_key(), 27);
    // With the key taken and nothing unfinished, -1 says there is no time limit to wait for.
    EXPECT_EQ(decoder.timeout_left(), -1);
}

TEST(KeyDecoder, NewByteRestartsTheClock) {
    KeyDecoder decoder;
    decoder.feed(0x1b);
    // The time is counted from the latest byte, not from the Esc. Otherwise an arrow key arriving
    // slowly could break up into separate keys.
    decoder.elapse(20);
    decoder.feed('[');
    decoder.elapse(20);
    decoder.feed('A');
    ASSERT_TRUE(decoder.has_key());
    EXPECT_EQ(decoder.next_key(), KEY_UP);
}

TEST(KeyDecoder, SequenceSplitAcrossReadsWaitsForItsEnd) {
    KeyDecoder decoder;
    // Once a digit has followed "\x1b[", this can no longer be a typed Alt+[, so the decoder waits
    // for the end however long it takes.
    decoder.feed(std::string("\x1b[2"));
    EXPECT_EQ(decoder.timeout_left(), -1);  // no pause completes it
    decoder.elapse(1000);
    EXPECT_FALSE(decoder.has_key());
    // The parts join into "\x1b[24~", which is F12. Had the pause dropped the start, '4' and '~'
    // would come out as typed characters.
    decoder.feed(std::string("4~"));
    ASSERT_TRUE(decoder.has_key());
    EXPECT_EQ(decoder.next_key(), KEY_F12);
}

TEST(KeyDecoder, Utf8SplitAcrossReads) {
    KeyDecoder decoder;
    // The first byte of a two-byte character makes no key alone, and even a long pause neither
    // drops it nor turns it into one.
    decoder.feed(0xc3);
    decoder.elapse(1000);
    EXPECT_FALSE(decoder.has_key());
    decoder.feed(0xa4);
    EXPECT_EQ(decoder.next_key(), 0x84);
    // Asking for a key when none is waiting gives 0. A zero byte in the input is dropped, so 0 is
    // not mistaken for a typed key.
    EXPECT_EQ(decoder.next_key(), 0);
}

}  // namespace
