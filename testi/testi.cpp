// Shows what poista_2_tyhjat does to blanks at the start, in the middle and
// at the end of a text.
#include <cstdio>
#include <cstring>

#include "mjonot.h"

namespace {

// 24 characters of text followed by zero bytes up to 80.
const char ALKUTEKSTI[80] = "     kIssa,     ,iStuu, ";

}  // namespace

int main() {
    char jono[80];
    memcpy(jono, ALKUTEKSTI, sizeof jono);
    poista_2_tyhjat(jono);
    printf("|%s|\n", jono);
    return 0;
}
