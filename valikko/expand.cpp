// Text expansion.
#include "expand.h"

#include <cstdlib>
#include <cstring>

// The copy comes from strdup, so the caller must release it with free; null gives null.
char* expand_text(const char* text) {
    return text ? strdup(text) : nullptr;
}
const char* resolve_reference(const char*, const char*) {
    return "";
}
const char* find_closing(const char* p, unsigned char) {
    // Yields the terminating zero, never null.
    return p + std::strlen(p);
}
char* expand_shell_command(const char* text) {
    return text ? strdup(text) : nullptr;
}
