// Messages: the application's way of showing a message section.
#include "valikko.h"

// Answers -1 to every request for a message section and shows nothing. The numbered variants
// accept one to six further strings, drop them and pass name and number to message, so the result
// is decided in that one place for the whole family.
int16_t message(const char*, int16_t) {
    return -1;
}

int16_t message1(const char* name, int16_t n, const char*) {
    return message(name, n);
}

int16_t message2(const char* name, int16_t n, const char*, const char*) {
    return message(name, n);
}

int16_t message3(const char* name, int16_t n, const char*, const char*, const char*) {
    return message(name, n);
}

int16_t message4(const char* name, int16_t n, const char*, const char*, const char*, const char*) {
    return message(name, n);
}

int16_t message5(const char* name, int16_t n, const char*, const char*, const char*, const char*,
                 const char*) {
    return message(name, n);
}

int16_t message6(const char* name, int16_t n, const char*, const char*, const char*, const char*,
                 const char*, const char*) {
    return message(name, n);
}
