// Menu scripts generated for the benchmarks, written as CP437 files.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

constexpr int SECTIONS = 300;
constexpr int ITEMS = 25;
constexpr int LINE_LENGTH = 299;

// Pads with a Finnish-looking filler so that the loader sees ordinary text
// (letters, blanks and a few CP437 letters above 127).
inline std::string pad_to(std::string text, std::size_t length) {
    static const char filler[] = "valikon rivi k\x84ytt\x84j\x84lle ja y\x94ll\x84 ";
    for (std::size_t i = 0; text.size() < length; ++i) text += filler[i % (sizeof filler - 1)];
    text.resize(length);
    return text;
}

// The largest script the loader takes: 300 sections of 25 items, every line
// 299 characters; with fewer sections, the same lines in a smaller script.
// The first section is the start menu, so the program shows it and waits;
// every item carries a command, keys and a call of another section.
inline std::string maximal_script(int sections = SECTIONS) {
    std::string out;
    out.reserve(static_cast<std::size_t>(sections) * (ITEMS + 1) * (LINE_LENGTH + 1));
    char head[64];
    const int others = sections > 1 ? sections - 1 : 1;
    for (int s = 0; s < sections; ++s) {
        if (s == 0)
            std::snprintf(head, sizeof head, "[] # ");
        else
            std::snprintf(head, sizeof head, "[S%03d] # ", s);
        out += pad_to(head, LINE_LENGTH) + '\n';
        for (int i = 0; i < ITEMS; ++i) {
            char start[64], tail[64];
            std::snprintf(start, sizeof start, "@Goto 2,%d@Kohta %03d.%02d ", i, s, i);
            std::snprintf(tail, sizeof tail, "|%c%c|[S%03d %d;kaksi]", 'A' + i, 'a' + i,
                          (s + i) % others + 1, i);
            std::string text = pad_to(start, LINE_LENGTH - std::string(tail).size());
            out += text + tail + '\n';
        }
    }
    return out;
}

// A 300-section script for the hot paths: the start menu [] is a header
// menu ('+') of 25 items; 290 ordinary sections; the variables that the
// expansion benchmark refers to; the header section [Message0] last, so that
// every header lookup walks the whole table.
inline std::string hot_path_script() {
    std::string out = "[]+\n";
    char line[128];
    for (int i = 0; i < ITEMS; ++i) {
        std::snprintf(line, sizeof line, "@Goto 4,%d@%c  Valinta numero %02d|%c|%s\n", i, 'A' + i,
                      i, 'A' + i, i == 0 ? "Toiminto" : "[S001]");
        out += line;
    }
    const int ordinary = SECTIONS - 1 - 6 - 1;
    for (int s = 1; s <= ordinary; ++s) {
        std::snprintf(line, sizeof line, "[S%03d]\nRivi yksi|1|@C 0x07@\nRivi kaksi|2|\n", s);
        out += line;
    }
    out += "[n]=3|5\n";
    out += "[item3]=kolmas arvo|40\n";
    out += "[name]=Valikko|20\n";
    out += "[x]=(y)|10\n";  // a value that is a reference itself
    out += "[y]=v|10\n";
    out += "[ret]=|6\n";
    out += "[Message0]+\n@C 0x07@\n";
    return out;
}

inline bool write_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace bench
