// mjonot: the string library of valikko and testi.
//
// Zero-terminated byte strings in code page 437. Every operation that writes
// into a buffer takes its size in bytes, terminator included, and cuts what
// does not fit. Sizes, lengths, positions and results are 16-bit.
#pragma once

#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Bounded strings, blanks and case

// A global text pointer that a program may point at a set of its own. It is
// set from a char* or a const char* (a string literal) and reads as char*, so
// callers may save, set and restore it in either style; the library only
// reads the text.
struct merkkijoukko_tyyppi {
    char* teksti;
    constexpr merkkijoukko_tyyppi(const char* t) : teksti(const_cast<char*>(t)) {}
    constexpr operator char*() const { return teksti; }
};

// Word separators of jono_alku_isoksi; read anew on every call.
extern merkkijoukko_tyyppi VALIMERKIT;

// New heap copy (release with free), or null for a null text or no memory.
char* tee_jono(const char* jono);
// 0 when the whole source fitted, else the first character left out
// (as a signed 8-bit value). A null source leaves an empty text.
int16_t kopioi_jono(char* tulos, int16_t max_koko, const char* jono);
// 0 when all of jono was appended, 1 when something was left out.
int16_t liita_jono(char* tulos, int16_t max_koko, const char* jono);

// The blank, case and deletion functions change the text in place and return
// it; for a null text they return an empty string of the library.
char* poista_alkutyhjat(char* jono);
char* poista_lopputyhjat(char* jono);
char* poista_2_tyhjat(char* jono);
char* poista_tyhjat(char* jono);

// Case conversion that knows the Finnish letters ä, å and ö (CP437).
char isoksi(char c);
char pieneksi(char c);
char* jono_isoksi(char* jono);
char* jono_pieneksi(char* jono);
char* jono_alku_isoksi(char* jono);

char* poista_merkit(char* jono, const char* mitka);
char* poista_alusta(char* s, int16_t n);
// 0 when nothing was lost, -1 when the result was cut or s is null.
int16_t lisaa_alkuun(char* s, int16_t maxp, const char* k);
char* lisaa_merkki(char* s, int16_t maxp, char c, int16_t paikka);
char* korvaa_jonot(char* jono, int16_t max_koko, const char* mika, const char* milla);

// ---------------------------------------------------------------------------
// Line input and prompted reading
//
// Result codes: -2 nothing read (null buffer, or input ended before the first
// character), -1 the stream was already at its end, 0 empty line, 1 line too
// long (the rest was dropped), 2 a whole non-empty line.

using lue_jono_tyyppi = int16_t (*)(char* jono, int16_t max_pituus);

int16_t f_lue_jono(FILE* f, char* jono, int16_t max_pituus);
// Installs a reader for lue_jono (null: standard input); returns the old one.
lue_jono_tyyppi alusta_lue_jono(lue_jono_tyyppi uusi);
int16_t lue_jono(char* jono, int16_t max_pituus);
int16_t lue_jono_oletus(const char* hopute, int16_t oletus_alku, int16_t jonon_alku,
                        const char* oletus, char* jono, int16_t max_pituus);
int16_t lue_kokluku_oletus(int16_t oletus_luku, int16_t* luku);

// ---------------------------------------------------------------------------
// Matching and tokens

// 0 when s matches the pattern m (* any run, ? one character), else non-zero.
int16_t wildmat(const char* s, const char* m);
// wildmat after trimming blanks and upper-casing both sides.
int16_t onko_samat(const char* jono, const char* maski);
// Next piece of the text being split (null continues the previous split).
// jaljella: characters after the piece, its separator included; -1 when the
// previous call returned the last piece.
char* palanen(char* jono, const char* erottimet, int16_t* jaljella);
int16_t laske_merkit(const char* jono, const char* merkit);
int16_t paikka(const char* jono, char merkki);
int16_t sallituissa(const char* jono, const char* sallitut);
// 0 when s is one of the pieces of mista, else 1.
int16_t joku_jono(const char* s, const char* mista, const char* erottimet);

// ---------------------------------------------------------------------------
// Character ranges and school grades

struct Muunnos_tyyppi {
    char merkki;   // grade character after the number; 0 ends the table
    double ero;    // fraction of a grade it stands for; 0.0 ends the table
    int16_t lisa;  // subtracted when reading, added to the integer when writing
};

extern Muunnos_tyyppi MUUNNOS[4];
// The characters a grade text is made of.
extern merkkijoukko_tyyppi ARVOSANA_MERKIT;

char* tayta_valit(char* tulos, int16_t max_koko, const char* jono, const char* mista);
double jono_arvosanaksi(const char* s);
// Returns a static buffer overwritten by the next call, or nolla (or "0").
char* arvosana_jonoksi(double d, const char* nolla);
