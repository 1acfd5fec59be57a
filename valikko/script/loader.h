// The script loader: reads a whole menu script from an open stream, or takes
// it from memory, into a MENU_TABLE. It opens no file and shows nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "script/script.h"

enum load_status : int16_t {
    LOAD_OK = 0,
    LOAD_CANNOT_OPEN = 1,     // cannot be opened (the caller's to report), or is too large
    LOAD_TOO_MANY_MENUS = 2,  // a 301st section header
    LOAD_OUT_OF_MEMORY = 3,   // no memory for the section table or a section
};

// The largest script read: a stream with more is not loaded. A script is
// at most 300 sections of 26 lines of 300 bytes, 2.3 MB; even with long
// comments no script comes near this.
constexpr std::size_t MAX_SCRIPT_BYTES = 64 * 1024 * 1024;

// A line as the loader takes it up.
struct script_line {
    long number;           // from 1
    const char* text;      // in code page 437, before decoding
    bool cut;              // it had more than SCRIPT_LINE_SIZE - 1 characters: the rest is dropped
    const char* original;  // a UTF-8 file's line as it stands there (BOM dropped); else null
    std::size_t original_length;
};

// Told what a load does, for a reader that wants to know where each record
// comes from (the script checker). Each call after line_read() is about that
// line. A load without an observer does none of this work, and takes up a
// section's items only when the section is first used (decoded_section);
// with one, every section's items are taken up as their lines are read.
class load_observer {
   public:
    virtual ~load_observer() = default;
    virtual void line_read(const script_line&) {}
    // menus[section] starts on this line.
    virtual void section_started(int) {}
    // menus[section]->items[item] is this line.
    virtual void item_added(int, int) {}
    // An item line past the last one a section keeps.
    virtual void item_ignored(int) {}
    // The load stops at this line with a failure.
    virtual void load_stopped(load_status) {}
};

// Empties the table, then reads every line of the stream into it; the table
// keeps the application table. What was loaded before a failure stays.
//
// A stream that starts with a UTF-8 byte-order mark, or that is valid UTF-8
// throughout with at least one multi-byte character, is read as UTF-8: the
// mark is dropped and the text is turned into code page 437 before its
// lines are taken up (a character code page 437 lacks becomes '?'), so the
// script loads exactly as its code page 437 form would; the 299 characters a
// line keeps are counted there. Any other stream is code page 437, byte for
// byte.
//
// The stream is read whole first, at most MAX_SCRIPT_BYTES (LOAD_CANNOT_OPEN
// past that), into the block the table keeps and its lines are decoded in:
// what the stream holds later does not matter.
load_status load_script(FILE* file, MENU_TABLE& table, const APP_FUNC* app_funcs,
                        load_observer* observer = nullptr);
// As load_script, for a text in memory that holds the stream's bytes (zero
// bytes included). The table keeps a copy: the text is not used afterwards.
load_status load_script_text(const char* text, std::size_t length, MENU_TABLE& table,
                             const APP_FUNC* app_funcs, load_observer* observer = nullptr);
// The section with its items taken up: the first use of a section loaded
// without an observer takes up its item lines, so every reader of a
// section's items gets it from here (find_menu does). Null stays null.
MENU* decoded_section(MENU* section);
// Whether the text last loaded held a zero byte: a binary file, which the
// program refuses to show (the loader takes it as the lines it holds).
bool loaded_text_holds_zero_bytes(const MENU_TABLE& table);
// Frees everything loaded and empties the table.
void release_script(MENU_TABLE& table);
