// Keys written as text: characters, named keys, and what is no key.
#include "console/key_names.h"

#include <gtest/gtest.h>

#include "console/keys.h"

namespace {

// A plain character gives its own code and a name in angle brackets gives one key, so
// "4host-1<Enter>" is eight keys. A literal '<' has to be written "<lt>", but '>' stands for
// itself.
TEST(KeyNames, CharactersAndNamesAreKeys) {
    struct Case {
        const char* text;
        std::vector<uint16_t> keys;
    };
    const Case cases[] = {
        {"", {}},
        {"1a", {'1', 'a'}},
        {"4host-1<Enter>", {'4', 'h', 'o', 's', 't', '-', '1', KEY_ENTER}},
        {"<Esc><Tab><BS><Space>", {KEY_ESC, KEY_TAB, KEY_BACKSPACE, ' '}},
        {"<Up><Down><Left><Right>", {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT}},
        {"<Home><End><PgUp><PgDn><Ins><Del>",
         {KEY_HOME, KEY_END, KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_INSERT, KEY_DEL}},
        {"<F1><F10><F11><F12>", {KEY_F1, KEY_F10, KEY_F11, KEY_F12}},
        {"<lt>>", {'<', '>'}},
        {"\xC3\xA4\xC3\x96", {0x84, 0x99}},  // ä Ö
        {"\t", {9}},
    };
    for (const Case& c : cases) {
        const key_names_result r = parse_key_names(c.text);
        EXPECT_EQ("", r.error) << c.text;
        EXPECT_EQ(c.keys, r.keys) << c.text;
    }
}

// Names are matched with their case, so "<enter>" fails where "<Enter>" passes. The degree sign
// and the black square are refused although code page 437 has them, at 0xF8 and 0xFE, bytes the
// loader uses as script codes.
TEST(KeyNames, WhatIsNoKeyIsAnError) {
    for (const char* text : {"<", "<Enter", "<enter>", "<F13>", "a<>", "\xE2\x82\xAC", "\xC3",
                             "\xC2\xB0", "\xE2\x96\xA0"})
        EXPECT_NE("", parse_key_names(text).error) << text;
}

}  // namespace
