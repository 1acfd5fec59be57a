// The string library's bounded operations, with buffer sizes taken from the
// input. Every buffer is allocated at exactly the size the operation is told,
// so a write or read one byte past it is caught.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mjonot.h"

namespace {

constexpr int16_t MAX_BUFFER = 1200;

// A heap text of exactly its length plus the terminator.
struct exact_text {
    // The terminator is copied too, so the block ends right at the zero byte: "abc" takes 4 bytes,
    // and reading a fifth is already outside. The text must hold no zero byte of its own, or
    // strlen would stop early and the tail would hide an overrun.
    explicit exact_text(const std::string& s) : p(static_cast<char*>(std::malloc(s.size() + 1))) {
        std::memcpy(p, s.c_str(), s.size() + 1);
    }
    ~exact_text() { std::free(p); }
    // Copying is forbidden because two owners of one pointer would free it twice.
    exact_text(const exact_text&) = delete;
    exact_text& operator=(const exact_text&) = delete;
    char* p;
};

// A buffer of exactly `size` bytes holding the start of `s` that fits.
struct exact_buffer {
    // The size must be at least 1: size - 1 is turned into a size_t, so 0 would become a huge
    // limit and the copy would run past the block. With size 5 and "abcdefg", n is 4 and the zero
    // goes to p[4]; with size 1 only the terminator is stored.
    exact_buffer(int16_t size, const std::string& s)
        : size(size), p(static_cast<char*>(std::malloc(size))) {
        const size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
        std::memcpy(p, s.data(), n);
        p[n] = 0;
    }
    ~exact_buffer() { std::free(p); }
    exact_buffer(const exact_buffer&) = delete;
    exact_buffer& operator=(const exact_buffer&) = delete;
    int16_t size;
    char* p;
};

// Everything from the first zero byte on is dropped, not just that byte: "ab", zero, "cd" gives
// "ab". The length of the result therefore equals its strlen, which exact_text counts on.
std::string text_from(FuzzedDataProvider& in, size_t max_length = 400) {
    std::string s = in.ConsumeRandomLengthString(max_length);
    // Library texts are C strings.
    s.erase(std::find(s.begin(), s.end(), '\0'), s.end());
    return s;
}

int16_t size_from(FuzzedDataProvider& in) {
    // The lower bound of 1 keeps exact_buffer's precondition. The upper one is above the 400
    // characters of a text, so both cut and roomy buffers occur.
    return in.ConsumeIntegralInRange<int16_t>(1, MAX_BUFFER);
}

// A reader for lue_jono that answers from the input.
std::string reader_line;
// The reader has no parameter for its source, so the answer comes through reader_line, which must
// be set before the reader is installed.
int16_t read_from_input(char* jono, int16_t max_pituus) {
    return kopioi_jono(jono, max_pituus, reader_line.c_str()) == 0 ? 2 : 1;
}

// One operation on fresh buffers. The number, the size and three texts are taken in the same order
// for every operation, and a case takes any further numbers after them; changing that order
// changes what a saved input means. Results are mostly dropped, since the memory accesses are what
// is tested. Number 24 has no label and lands in default, so a new case also needs a higher upper
// bound here.
void run_one(FuzzedDataProvider& in) {
    const int op = in.ConsumeIntegralInRange<int>(0, 24);
    const int16_t size = size_from(in);
    const std::string a = text_from(in);
    const std::string b = text_from(in);
    const std::string c = text_from(in);
    switch (op) {
        case 0: {
            exact_buffer out(size, "");
            exact_text src(a);
            kopioi_jono(out.p, out.size, src.p);
            break;
        }
        case 1: {
            // The target starts with as much of a as fits, so the append may find no room at all:
            // size 10 and a longer text leave 9 characters and the terminator.
            exact_buffer out(size, a);
            exact_text src(b);
            liita_jono(out.p, out.size, src.p);
            break;
        }
        case 2: {
            exact_text t(a);
            poista_alkutyhjat(t.p);
            poista_lopputyhjat(t.p);
            break;
        }
        case 3: {
            exact_text t(a);
            poista_2_tyhjat(t.p);
            exact_text u(b);
            poista_tyhjat(u.p);
            break;
        }
        case 4: {
            exact_text t(a);
            jono_isoksi(t.p);
            jono_pieneksi(t.p);
            exact_text u(b);
            jono_alku_isoksi(u.p);
            break;
        }
        case 5: {
            exact_text t(a);
            exact_text set(b);
            poista_merkit(t.p, set.p);
            break;
        }
        case 6: {
            exact_text t(a);
            // The count is any int16_t, so negative ones and ones beyond the length of the text
            // are tried too.
            poista_alusta(t.p, in.ConsumeIntegral<int16_t>());
            break;
        }
        case 7: {
            exact_buffer s(size, a);
            exact_text k(b);
            lisaa_alkuun(s.p, s.size, k.p);
            break;
        }
        case 8: {
            exact_buffer s(size, a);
            const int16_t length = static_cast<int16_t>(std::strlen(s.p));
            // Both ends are included: 0 is before the first character and length is at the
            // terminator, after the last one. The length is taken from the buffer, as a may have
            // been cut.
            const int16_t at = in.ConsumeIntegralInRange<int16_t>(0, length);
            lisaa_merkki(s.p, s.size, in.ConsumeIntegral<char>(), at);
            break;
        }
        case 9: {
            // An empty search text is left out here; the default case puts "a" in its place
            // instead.
            if (b.empty()) break;
            exact_buffer s(size, a);
            exact_text what(b), with(c);
            korvaa_jonot(s.p, s.size, what.p, with.p);
            break;
        }
        case 10: {
            exact_text t(a), m(b);
            wildmat(t.p, m.p);
            onko_samat(t.p, m.p);
            break;
        }
        case 11: {
            exact_text t(a), seps(b);
            int16_t left = 0;
            char* piece = palanen(t.p, seps.p, &left);
            // The first call gives the text, the later ones a null pointer to go on in the same
            // text, and a negative left ends the loop. The guard stops a splitter that never
            // reports the end. Taking strlen of each piece reads it up to its terminator, so a
            // piece without one inside the block shows up.
            for (int guard = 0; left >= 0 && guard < 1000; ++guard) {
                (void)std::strlen(piece);
                piece = palanen(nullptr, seps.p, &left);
            }
            break;
        }
        case 12: {
            exact_text t(a), set(b);
            laske_merkit(t.p, set.p);
            sallituissa(t.p, set.p);
            paikka(t.p, c.empty() ? 'x' : c[0]);
            break;
        }
        case 13: {
            exact_text word(a), list(b), seps(c);
            joku_jono(word.p, list.p, seps.p);
            break;
        }
        case 14: {
            exact_buffer out(size, "");
            exact_text ranges(a);
            tayta_valit(out.p, out.size, ranges.p, nullptr);
            break;
        }
        case 15: {
            exact_buffer out(size, "");
            exact_text ranges(a), alphabet(b);
            tayta_valit(out.p, out.size, ranges.p, alphabet.p);
            break;
        }
        case 16: {
            exact_text grade(a);
            const double d = jono_arvosanaksi(grade.p);
            (void)std::strlen(arvosana_jonoksi(d, nullptr));
            break;
        }
        case 17: {
            const double d = in.ConsumeFloatingPoint<double>();
            (void)std::strlen(arvosana_jonoksi(d, "nolla"));
            break;
        }
        case 18: {
            // A stream of lines, read with a buffer size from the input.
            FILE* f = fmemopen(const_cast<char*>(a.data()), a.size(), "r");
            if (!f) break;
            // A negative result ends the reading; the guard bounds the loop should that result
            // never come.
            for (int guard = 0; guard < 500; ++guard) {
                exact_buffer line(size, "");
                if (f_lue_jono(f, line.p, line.size) < 0) break;
            }
            std::fclose(f);
            break;
        }
        case 19: {
            exact_text t(a);
            // The caller owns what tee_jono returns and frees it here.
            std::free(tee_jono(t.p));
            isoksi(b.empty() ? 0 : b[0]);
            pieneksi(b.empty() ? 0 : b[0]);
            break;
        }
        case 20: {
            // Prompted reading: the answer comes from the input, the prompt
            // goes to a discarded stream.
            reader_line = c;
            // The previous reader is kept and put back at the end of the case, so that later
            // operations of the same input don't read from reader_line.
            lue_jono_tyyppi old = alusta_lue_jono(read_from_input);
            exact_buffer answer(size, "");
            exact_text prompt(a), fallback(b);
            FILE* saved = stdout;
            FILE* sink = std::fopen("/dev/null", "w");
            if (sink) stdout = sink;
            lue_jono_oletus(prompt.p, in.ConsumeIntegral<int16_t>(), in.ConsumeIntegral<int16_t>(),
                            fallback.p, answer.p, answer.size);
            int16_t number = 0;
            lue_kokluku_oletus(in.ConsumeIntegral<int16_t>(), &number);
            // The real stream goes back before the sink is closed, or stdout would be left
            // pointing at a closed stream.
            stdout = saved;
            if (sink) std::fclose(sink);
            alusta_lue_jono(old);
            break;
        }
        case 21: {
            // Null texts where the library accepts them.
            poista_tyhjat(nullptr);
            jono_isoksi(poista_tyhjat(nullptr));
            exact_buffer out(size, a);
            kopioi_jono(out.p, out.size, nullptr);
            liita_jono(out.p, out.size, nullptr);
            lisaa_alkuun(out.p, out.size, nullptr);
            korvaa_jonot(out.p, out.size, "x", nullptr);
            onko_samat(nullptr, nullptr);
            break;
        }
        case 22: {
            // Repeated appends into one buffer until it is full.
            exact_buffer out(size, "");
            exact_text piece(a);
            // With size 500 and a piece of 100 characters, four appends make 400 and the fifth
            // finds room for only 99.
            for (int i = 0; i < 8; ++i) liita_jono(out.p, out.size, piece.p);
            break;
        }
        case 23: {
            // The field editor's pattern: inserts at the cursor, deletes.
            exact_buffer s(size, a);
            for (char ch : b) {
                const int16_t length = static_cast<int16_t>(std::strlen(s.p));
                // The remainder keeps the cursor within 0 to length. With 4 characters in the
                // buffer, 'c' (99) gives 99 % 5 = 4, the end of the text; as 99 is odd, one
                // character is then deleted from position 4 / 2 = 2. The length is measured anew
                // for each character because both steps can change it.
                const int16_t at =
                    static_cast<int16_t>(static_cast<unsigned char>(ch) % (length + 1));
                lisaa_merkki(s.p, s.size, ch ? ch : 'z', at);
                if (ch & 1) poista_alusta(s.p + at / 2, 1);
            }
            break;
        }
        default: {
            exact_buffer s(size, a);
            exact_text what(b.empty() ? "a" : b), with(c);
            korvaa_jonot(s.p, s.size, what.p, with.p);
            lisaa_alkuun(s.p, s.size, with.p);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One input drives a series of operations until its bytes are used up. Each round takes at
    // least the byte for the operation number, so the loop ends; once the data is gone the
    // provider returns the lowest value of a range and empty texts.
    FuzzedDataProvider in(data, size);
    while (in.remaining_bytes() > 0) run_one(in);
    return 0;
}
