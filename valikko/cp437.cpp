/*
 * Passes codes through unchanged both ways, except that unicode_to_cp437 gives -1 from 128 up.
 */
#include "cp437.h"

char32_t cp437_to_unicode(unsigned char code) { return code; }
int unicode_to_cp437(char32_t ch) { return ch < 128 ? int(ch) : -1; }
void append_utf8(std::string& out, char32_t ch) { out += char(ch); }
bool terminal_is_utf8() { return false; }
std::string cp437_to_terminal(const char* text) { return text; }
