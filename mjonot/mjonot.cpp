#include "mjonot.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif

// Modifiable pointers: a program may point them at other sets.
static char default_valimerkit[] = " .,-;:?!";
static char default_arvosana_merkit[] = "0123456789.-+\xAB";
merkkijoukko_tyyppi VALIMERKIT = default_valimerkit;
merkkijoukko_tyyppi ARVOSANA_MERKIT = default_arvosana_merkit;

Muunnos_tyyppi MUUNNOS[4] = {
    {'-', 0.75, 1},
    {'+', 0.25, 0},
    {'\xAB', 0.5, 0},
    {0, 0.0, 0},
};

namespace {

constexpr char BLANK = ' ';

// Results that are characters are reported as signed 8-bit codes.
int16_t signed_code(char c) {
    return static_cast<int16_t>(static_cast<signed char>(c));
}

// The terminator is never a member of a set.
bool is_member(char c, const char* set) {
    if (set == nullptr || c == '\0') return false;
    for (; *set != '\0'; ++set) {
        if (*set == c) return true;
    }
    return false;
}

int16_t clamp_to_int16(size_t n) {
    return n > INT16_MAX ? INT16_MAX : static_cast<int16_t>(n);
}

// A library-owned empty text. It is writable, so it is emptied again every
// time it is handed out.
char* empty_text(char* storage) {
    storage[0] = '\0';
    return storage;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bounded strings, blanks and case

char* tee_jono(const char* jono) {
    if (jono == nullptr) return nullptr;
    size_t size = strlen(jono) + 1;
    char* copy = static_cast<char*>(malloc(size));
    if (copy == nullptr) return nullptr;
    memcpy(copy, jono, size);
    return copy;
}

int16_t kopioi_jono(char* tulos, int16_t max_koko, const char* jono) {
    if (tulos == nullptr || max_koko < 1) return jono == nullptr ? 0 : signed_code(jono[0]);
    tulos[0] = '\0';
    if (jono == nullptr) return 0;
    int i = 0;
    while (jono[i] != '\0' && i < max_koko - 1) {
        tulos[i] = jono[i];
        ++i;
    }
    tulos[i] = '\0';
    return signed_code(jono[i]);
}

int16_t liita_jono(char* tulos, int16_t max_koko, const char* jono) {
    if (jono == nullptr) return 0;
    if (tulos == nullptr || max_koko < 1) return jono[0] != '\0' ? 1 : 0;
    // Never look for the old end past the buffer.
    size_t i = strnlen(tulos, static_cast<size_t>(max_koko));
    if (i >= static_cast<size_t>(max_koko)) return jono[0] != '\0' ? 1 : 0;
    while (i < static_cast<size_t>(max_koko - 1)) {
        tulos[i] = *jono;
        if (*jono == '\0') return 0;
        ++i;
        ++jono;
    }
    tulos[i] = '\0';
    return *jono != '\0' ? 1 : 0;
}

char* poista_alkutyhjat(char* jono) {
    static char empty[1];
    if (jono == nullptr) return empty_text(empty);
    size_t blanks = 0;
    while (jono[blanks] == BLANK) ++blanks;
    if (blanks > 0) memmove(jono, jono + blanks, strlen(jono + blanks) + 1);
    return jono;
}

char* poista_lopputyhjat(char* jono) {
    static char empty[1];
    if (jono == nullptr) return empty_text(empty);
    size_t end = strlen(jono);
    while (end > 0 && jono[end - 1] == BLANK) jono[--end] = '\0';
    return jono;
}

char* poista_2_tyhjat(char* jono) {
    static char empty[1];
    if (jono == nullptr) return empty_text(empty);
    int blanks = 0;
    char* out = jono;
    for (const char* in = jono; *in != '\0'; ++in) {
        blanks = *in == BLANK ? blanks + 1 : 0;
        if (blanks <= 1) *out++ = *in;
    }
    *out = '\0';
    return jono;
}

char* poista_tyhjat(char* jono) {
    static char empty[1];
    if (jono == nullptr) return empty_text(empty);
    poista_alkutyhjat(jono);
    poista_lopputyhjat(jono);
    return poista_2_tyhjat(jono);
}

namespace {

// The Finnish letters of code page 437 that change case.
struct case_pair {
    char lower;
    char upper;
};
constexpr case_pair FINNISH_LETTERS[] = {
    {'\x84', '\x8E'},  // ä Ä
    {'\x86', '\x8F'},  // å Å
    {'\x94', '\x99'},  // ö Ö
};

}  // namespace

char isoksi(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    for (const case_pair& pair : FINNISH_LETTERS) {
        if (c == pair.lower) return pair.upper;
    }
    return c;
}

char pieneksi(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    for (const case_pair& pair : FINNISH_LETTERS) {
        if (c == pair.upper) return pair.lower;
    }
    return c;
}

char* jono_isoksi(char* jono) {
    static char empty[1];
    if (jono == nullptr) return empty_text(empty);
    for (char* p = jono; *p != '\0'; ++p) *p = isoksi(*p);
    return jono;
}

char* jono_pieneksi(char* jono) {
    static char empty[1];
    if (jono == nullptr) return empty_text(empty);
    for (char* p = jono; *p != '\0'; ++p) *p = pieneksi(*p);
    return jono;
}

char* jono_alku_isoksi(char* jono) {
    static char empty[1];
    if (jono == nullptr) return empty_text(empty);
    int sanan_pituus = 0;
    for (char* p = jono; *p != '\0'; ++p) {
        // Only 0 and 1 matter, so the counter need not grow past 2.
        sanan_pituus = is_member(*p, VALIMERKIT) ? 0 : (sanan_pituus < 2 ? sanan_pituus + 1 : 2);
        *p = sanan_pituus == 1 ? isoksi(*p) : pieneksi(*p);
    }
    return jono;
}

char* poista_merkit(char* jono, const char* mitka) {
    static char empty[1];
    if (jono == nullptr) return empty_text(empty);
    char* out = jono;
    for (const char* in = jono; *in != '\0'; ++in) {
        if (!is_member(*in, mitka)) *out++ = *in;
    }
    *out = '\0';
    return jono;
}

char* poista_alusta(char* s, int16_t n) {
    static char empty[1];
    if (s == nullptr) return empty_text(empty);
    // Compared as unsigned, so a negative count empties the text.
    size_t count = static_cast<uint16_t>(n);
    size_t length = strlen(s);
    if (length > count) {
        memmove(s, s + count, length - count + 1);
    } else {
        s[0] = '\0';
    }
    return s;
}

int16_t lisaa_alkuun(char* s, int16_t maxp, const char* k) {
    if (k == nullptr) return 0;
    if (s == nullptr || maxp < 1) return -1;
    const long last = maxp - 1;  // the last index that may be written
    const long lk = static_cast<long>(strlen(k));
    // The text is only read inside the buffer.
    const long ls = static_cast<long>(strnlen(s, static_cast<size_t>(maxp)));
    for (long i = ls; i >= 0; --i) {
        if (i + lk < last) {
            s[i + lk] = s[i];
        } else {
            s[last] = '\0';
        }
    }
    for (long i = 0; i < lk; ++i) {
        if (i < last) {
            s[i] = k[i];
        } else {
            s[last] = '\0';
            break;
        }
    }
    return lk + ls + 1 <= maxp ? 0 : -1;
}

char* lisaa_merkki(char* s, int16_t maxp, char c, int16_t paikka) {
    if (s == nullptr || paikka < 0 || paikka >= maxp) return s;
    // A position past the end of the text would insert into garbage.
    if (static_cast<size_t>(paikka) > strnlen(s, static_cast<size_t>(maxp))) return s;
    const char merkki[2] = {c, '\0'};
    lisaa_alkuun(s + paikka, static_cast<int16_t>(maxp - paikka), merkki);
    return s;
}

namespace {

// Whether mika stands at jono[i] wholly inside the max_koko bytes.
bool found_at(const char* jono, long i, long max_koko, const char* mika) {
    for (; *mika != '\0'; ++mika, ++i) {
        if (i >= max_koko || jono[i] != *mika) return false;
    }
    return true;
}

// poista_alusta for a text that may only be looked at inside its size bytes;
// n is at most the length of the text.
void delete_front(char* s, long size, long n) {
    const long length = static_cast<long>(strnlen(s, static_cast<size_t>(size)));
    memmove(s, s + n, static_cast<size_t>(length - n));
    s[length - n] = '\0';
}

}  // namespace

char* korvaa_jonot(char* jono, int16_t max_koko, const char* mika, const char* milla) {
    if (milla == nullptr) milla = "";
    // An empty text to find would match everywhere without advancing.
    if (jono == nullptr || mika == nullptr || mika[0] == '\0') return jono;
    const long lk = static_cast<long>(strlen(mika));
    const long lm = static_cast<long>(strlen(milla));
    long i = 0;
    while (i < max_koko && jono[i] != '\0') {
        if (found_at(jono, i, max_koko, mika)) {
            delete_front(jono + i, max_koko - i, lk);
            lisaa_alkuun(jono + i, static_cast<int16_t>(max_koko - i), milla);
            i += lm;
        } else {
            ++i;
        }
    }
    return jono;
}

// ---------------------------------------------------------------------------
// Line input and prompted reading

namespace {

lue_jono_tyyppi lue_jono_funk = nullptr;

constexpr int CTRL_Z = 0x1A;

// One character as a text stream delivers it: a CR directly before a LF is
// dropped, and a Ctrl+Z that is the last byte of the file ends the input.
int text_getc(FILE* f) {
    int c = getc(f);
    if (c != '\r' && c != CTRL_Z) return c;
    int next = getc(f);
    if (c == '\r' && next == '\n') return '\n';
    if (next == EOF) return c == CTRL_Z ? EOF : c;
    ungetc(next, f);
    return c;
}

// Drops the rest of an over-long line, the line feed included; tells whether
// the line feed came at once (the line fitted exactly).
bool skip_rest_of_line(FILE* f) {
    int c = text_getc(f);
    if (c == '\n') return true;
    while (c != EOF && c != '\n') c = text_getc(f);
    return false;
}

}  // namespace

namespace {

// A line is read with one fgets into this buffer and then copied, so that
// the caller's buffer gets only the line and its terminator, as if the
// characters had been stored one by one.
char line_scratch[INT16_MAX + 2];

constexpr char SCRATCH_FILL = 0x01;

// The length of what fgets stored in line_scratch, which was filled with
// SCRATCH_FILL before: up to the first line feed, or else up to the last
// NUL (the line itself may hold NUL bytes).
int scratch_length(int room, bool& line_end) {
    const void* feed = std::memchr(line_scratch, '\n', static_cast<std::size_t>(room));
    line_end = feed != nullptr;
    if (line_end) return static_cast<int>(static_cast<const char*>(feed) - line_scratch);
    int end = room;
    while (end > 0 && line_scratch[end] != '\0') --end;
    return end;
}

// The text-stream rules for a CR or Ctrl+Z that ended the read part: a CR
// before a line feed is dropped with it, a Ctrl+Z that is the file's last
// byte is not text. The byte after them is looked at as text_getc does.
int settle_last_byte(FILE* f, int length, bool& line_end) {
    const char last = line_scratch[length - 1];
    if (last != '\r' && last != CTRL_Z) return length;
    const int next = getc(f);
    if (last == '\r' && next == '\n') {
        line_end = true;
        return length - 1;
    }
    if (next == EOF) return last == CTRL_Z ? length - 1 : length;
    ungetc(next, f);
    return length;
}

}  // namespace

int16_t f_lue_jono(FILE* f, char* jono, int16_t max_pituus) {
    if (jono == nullptr || f == nullptr || max_pituus < 1) return -2;
    if (feof(f)) return -1;
    if (max_pituus < 2) {
        // No room for a character: the line is only passed over.
        jono[0] = '\0';
        int c = text_getc(f);
        if (c == EOF) return -2;
        if (c == '\n') return 0;
        while (c != EOF && c != '\n') c = text_getc(f);
        return 1;
    }
    // One character more than fits is read with the line, so that the line
    // feed of a line that fits exactly comes in the same call; a character
    // that is not one goes back to the stream.
    const int room = max_pituus - 1;
    std::memset(line_scratch, SCRATCH_FILL, static_cast<std::size_t>(max_pituus) + 1);
    int length = 0;
    bool line_end = false;
    if (std::fgets(line_scratch, max_pituus + 1, f) != nullptr) {
        length = scratch_length(room + 1, line_end);
        if (!line_end && length > room) {
            ungetc(static_cast<unsigned char>(line_scratch[room]), f);
            length = room;
        }
        if (line_end) {
            if (length > 0 && line_scratch[length - 1] == '\r') --length;
        } else if (length > 0) {
            length = settle_last_byte(f, length, line_end);
        }
    }
    std::memcpy(jono, line_scratch, static_cast<std::size_t>(length));
    jono[length] = '\0';
    if (line_end) return length == 0 ? 0 : 2;
    if (length == 0) return -2;
    // The file ended inside the line, or right after a CR that filled the
    // buffer. A buffer filled by other characters has not looked past them.
    if (feof(f) && (length < room || jono[room - 1] == '\r')) return 2;
    return skip_rest_of_line(f) ? 2 : 1;
}

lue_jono_tyyppi alusta_lue_jono(lue_jono_tyyppi uusi) {
    lue_jono_tyyppi vanha = lue_jono_funk;
    lue_jono_funk = uusi;
    return vanha;
}

int16_t lue_jono(char* jono, int16_t max_pituus) {
    if (lue_jono_funk != nullptr) return lue_jono_funk(jono, max_pituus);
        // Type-ahead is discarded so that an answer is not taken from keys
        // pressed before the question. Input from a file or pipe is not
        // type-ahead: dropping its buffer would lose the following lines.
#if defined(__GLIBC__)
    if (isatty(fileno(stdin))) __fpurge(stdin);
#endif
    return f_lue_jono(stdin, jono, max_pituus);
}

int16_t lue_jono_oletus(const char* hopute, int16_t oletus_alku, int16_t jonon_alku,
                        const char* oletus, char* jono, int16_t max_pituus) {
    if (hopute == nullptr) hopute = "";
    if (oletus == nullptr) oletus = "";
    char oletus_kopio[80];
    kopioi_jono(oletus_kopio, sizeof oletus_kopio, oletus);

    const long lp = static_cast<long>(strlen(hopute));
    const long ld = static_cast<long>(strlen(oletus_kopio));
    long tyhjat_h_s = oletus_alku < 0 ? -static_cast<long>(oletus_alku) : oletus_alku - lp - 1;
    if (oletus_alku >= 0 && tyhjat_h_s < 1) tyhjat_h_s = 1;
    long tyhjat_s_v = jonon_alku < 0 ? -static_cast<long>(jonon_alku)
                                     : jonon_alku - (lp + tyhjat_h_s + ld + 2) - 1;
    if (jonon_alku >= 0 && tyhjat_s_v < 0) tyhjat_s_v = 0;

    printf("%s%*s(%s)%*s>", hopute, static_cast<int>(tyhjat_h_s), "", oletus_kopio,
           static_cast<int>(tyhjat_s_v), "");
    fflush(stdout);

    int16_t tulos = lue_jono(jono, max_pituus);
    if (tulos != 0) return tulos;
    kopioi_jono(jono, max_pituus, oletus_kopio);
    return 0;
}

namespace {

// The start of a text as a decimal integer the way "%d" reads it into a
// 16-bit int: blanks skipped, optional sign, digits. False when no digit.
bool read_int16(const char* s, int16_t* value) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (*s < '0' || *s > '9') return false;
    uint16_t n = 0;  // wraps as the 16-bit int did
    for (; *s >= '0' && *s <= '9'; ++s) n = static_cast<uint16_t>(n * 10u + (*s - '0'));
    if (negative) n = static_cast<uint16_t>(0u - n);
    *value = static_cast<int16_t>(n);
    return true;
}

}  // namespace

int16_t lue_kokluku_oletus(int16_t oletus_luku, int16_t* luku) {
    if (luku == nullptr) return -2;
    *luku = oletus_luku;
    char st[20];
    int16_t tulos = lue_jono(st, sizeof st);
    if (tulos <= 0) return tulos;
    int16_t value = 0;
    if (!read_int16(st, &value)) return -2;
    *luku = value;
    return tulos;
}

// ---------------------------------------------------------------------------
// Matching and tokens

namespace {

// Matches text against a pattern that starts with a star: greedy, going back
// only to the most recent star, which is enough for '*' and '?' and keeps the
// work to text length times pattern length.
bool matches_from_star(const unsigned char* t, const unsigned char* p) {
    const unsigned char* star_p = nullptr;
    const unsigned char* star_t = nullptr;
    while (*t != '\0') {
        if (*p == '*') {
            while (*p == '*') ++p;
            if (*p == '\0') return true;
            star_p = p;
            star_t = t;
        } else if (*p != '\0' && (*p == '?' || *p == *t)) {
            ++p;
            ++t;
        } else if (star_p != nullptr) {
            p = star_p;
            t = ++star_t;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

}  // namespace

int16_t wildmat(const char* s, const char* m) {
    if (s == nullptr) s = "";
    if (m == nullptr) m = "";
    const auto* t = reinterpret_cast<const unsigned char*>(s);
    const auto* p = reinterpret_cast<const unsigned char*>(m);
    // Up to the first star the walk is exact and its failure codes are
    // those callers have always seen.
    while (*p != '\0' && *p != '*') {
        if (*p == '?') {
            if (*t == '\0') return 1;
        } else if (*t != *p) {
            return 1;
        }
        ++t;
        ++p;
    }
    if (*p == '\0') return signed_code(static_cast<char>(*t));
    return matches_from_star(t, p) ? 0 : 1;
}

int16_t onko_samat(const char* jono, const char* maski) {
    char ijono[80];
    char imaski[80];
    kopioi_jono(ijono, sizeof ijono, jono);
    kopioi_jono(imaski, sizeof imaski, maski);
    jono_isoksi(poista_tyhjat(imaski));
    jono_isoksi(poista_tyhjat(ijono));
    return wildmat(ijono, imaski);
}

namespace {

// The one split in progress, shared by every caller of palanen.
char* st = nullptr;
size_t pit = 0;
size_t p1 = 0;
size_t p2 = 0;

}  // namespace

char* palanen(char* jono, const char* erottimet, int16_t* jaljella) {
    int16_t ignored = 0;
    if (jaljella == nullptr) jaljella = &ignored;
    if (jono != nullptr) {
        st = jono;
        pit = strlen(jono);
        p1 = 0;
    } else {
        if (st == nullptr) {
            *jaljella = -1;
            return nullptr;
        }
        p1 = p2 + 1;
    }
    if (p1 > pit) {
        *jaljella = -1;
        return st + pit;
    }
    p2 = p1;
    while (st[p2] != '\0' && !is_member(st[p2], erottimet)) ++p2;
    st[p2] = '\0';
    *jaljella = clamp_to_int16(pit - p2);
    return st + p1;
}

int16_t laske_merkit(const char* jono, const char* merkit) {
    if (jono == nullptr || merkit == nullptr) return 0;
    size_t count = 0;
    for (; *jono != '\0'; ++jono) {
        if (is_member(*jono, merkit)) ++count;
    }
    return clamp_to_int16(count);
}

int16_t paikka(const char* jono, char merkki) {
    if (jono == nullptr || merkki == '\0') return -1;
    for (int i = 0; i <= INT16_MAX && jono[i] != '\0'; ++i) {
        if (jono[i] == merkki) return static_cast<int16_t>(i);
    }
    return -1;
}

int16_t sallituissa(const char* jono, const char* sallitut) {
    if (jono == nullptr) return -1;
    if (sallitut == nullptr) return 0;
    for (int i = 0; i <= INT16_MAX && jono[i] != '\0'; ++i) {
        if (!is_member(jono[i], sallitut)) return static_cast<int16_t>(i);
    }
    return -1;
}

int16_t joku_jono(const char* s, const char* mista, const char* erottimet) {
    char* kopio = tee_jono(mista);
    if (kopio == nullptr || s == nullptr || erottimet == nullptr) {
        free(kopio);
        return 1;
    }
    int16_t tulos = 1;
    int16_t jaljella = 0;
    char* pala = palanen(kopio, erottimet, &jaljella);
    while (true) {
        if (strcmp(pala, s) == 0) {
            tulos = 0;
            break;
        }
        if (jaljella <= 0) break;
        pala = palanen(nullptr, erottimet, &jaljella);
    }
    // The split ran over the copy that is now freed: leave the tokenizer at
    // the end of an empty text of its own, so that a later continuation
    // reports the end instead of walking freed memory.
    free(kopio);
    static char ended[1];
    palanen(empty_text(ended), erottimet, &jaljella);
    return tulos;
}

// ---------------------------------------------------------------------------
// Character ranges and school grades

namespace {

// Writes one character of a range expansion; false when the buffer is full
// and the text has been terminated at its last byte.
bool store_range_char(char* tulos, int& out, int loppu, char c) {
    tulos[out++] = c;
    if (out > loppu) {
        tulos[loppu] = '\0';
        return false;
    }
    return true;
}

}  // namespace

char* tayta_valit(char* tulos, int16_t max_koko, const char* jono, const char* mista) {
    static char empty[1];
    if (tulos == nullptr || max_koko < 1) return tulos == nullptr ? empty_text(empty) : tulos;
    tulos[0] = '\0';
    if (jono == nullptr) return tulos;

    const int loppu = max_koko - 1;
    int out = 0;
    unsigned char edellinen = 31;  // a leading '-' starts at the blank
    for (int j = 0;; ++j) {
        const char c = jono[j];
        if (c != '-') {
            if (!store_range_char(tulos, out, loppu, c)) return tulos;
        } else if (mista == nullptr) {
            const unsigned char next = static_cast<unsigned char>(jono[j + 1]);
            const int end = next == '\0' ? 256 : next;
            for (int code = edellinen + 1; code < end; ++code) {
                if (!store_range_char(tulos, out, loppu, static_cast<char>(code))) return tulos;
            }
        } else {
            const char next = jono[j + 1];
            const int end = next == '\0' ? static_cast<int>(strlen(mista)) : paikka(mista, next);
            const int start = paikka(mista, static_cast<char>(edellinen));
            if (j == 0 || start >= 0) {
                for (int i = start + 1; i < end; ++i) {
                    if (!store_range_char(tulos, out, loppu, mista[i])) return tulos;
                }
            }
        }
        edellinen = static_cast<unsigned char>(c);
        if (c == '\0') return tulos;
    }
}

double jono_arvosanaksi(const char* s) {
    if (s == nullptr || s[0] == '\0') return 0.0;
    double luku = 0.0;
    if (sscanf(s, "%lf", &luku) != 1) luku = 0.0;
    // The first character is the number's own (a sign, say), never a grade
    // character.
    for (const char* p = s + 1; *p != '\0'; ++p) {
        const Muunnos_tyyppi* row = MUUNNOS;
        while (row->merkki != '\0' && row->merkki != *p) ++row;
        luku += row->ero - row->lisa;
    }
    return luku;
}

char* arvosana_jonoksi(double d, const char* nolla) {
    static char jono[20];
    static char zero_text[] = "0";
    // The caller's own text for 0 is handed back as it was given.
    if (d == 0.0) return nolla != nullptr ? const_cast<char*>(nolla) : zero_text;

    double whole = std::floor(d);
    // Grades beyond a 16-bit integer part are outside what this serves, but
    // must not make the conversion undefined.
    if (std::isnan(whole)) whole = 0.0;
    if (whole < INT16_MIN) whole = INT16_MIN;
    if (whole > INT16_MAX) whole = INT16_MAX;
    int koko = static_cast<int16_t>(whole);
    const double ero = d - koko;

    char merkki = '\0';
    for (const Muunnos_tyyppi* row = MUUNNOS; row->ero != 0.0; ++row) {
        if (std::fabs(row->ero - ero) <= 1e-06) {
            koko += row->lisa;
            merkki = row->merkki;
        }
    }

    const char grade_char[2] = {merkki, '\0'};
    if (koko == 0) {
        snprintf(jono, sizeof jono, "%s", grade_char);
    } else {
        snprintf(jono, sizeof jono, "%d%s", koko, grade_char);
    }
    return jono;
}
