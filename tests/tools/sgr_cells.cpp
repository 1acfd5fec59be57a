// A test program for the terminal tests: reads a screen as tmux's
// `capture-pane -p -e` gives it (UTF-8 text with SGR sequences) and prints
// one line of 80 cells per row: the background colour of each cell, '0'-'7'
// for SGR 40-47, '8'-'f' for 100-107, '.' for the terminal's default. With
// the argument "fg", the foreground colours instead (30-37, 90-97).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int COLUMNS = 80;
constexpr int DEFAULT_COLOUR = -1;

struct Pen {
    int foreground = DEFAULT_COLOUR;
    int background = DEFAULT_COLOUR;
};

char colour_letter(int colour) {
    return colour < 0 ? '.' : "0123456789abcdef"[colour & 15];
}

std::vector<int> parameters(const std::string& body) {
    std::vector<int> out{0};
    for (char c : body) {
        if (c == ';' || c == ':')
            out.push_back(0);
        else if (c >= '0' && c <= '9')
            out.back() = out.back() * 10 + (c - '0');
    }
    return out;
}

void apply_sgr(Pen& pen, const std::string& body) {
    const std::vector<int> p = parameters(body);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const int n = p[i];
        if (n == 0) {
            pen = Pen();
        } else if (n >= 30 && n <= 37) {
            pen.foreground = n - 30;
        } else if (n >= 90 && n <= 97) {
            pen.foreground = n - 90 + 8;
        } else if (n == 39) {
            pen.foreground = DEFAULT_COLOUR;
        } else if (n >= 40 && n <= 47) {
            pen.background = n - 40;
        } else if (n >= 100 && n <= 107) {
            pen.background = n - 100 + 8;
        } else if (n == 49) {
            pen.background = DEFAULT_COLOUR;
        } else if ((n == 38 || n == 48) && i + 1 < p.size()) {
            // 256 colours (5;n) or direct colour (2;r;g;b)
            int& target = n == 38 ? pen.foreground : pen.background;
            if (p[i + 1] == 5 && i + 2 < p.size()) {
                target = p[i + 2];
                i += 2;
            } else if (p[i + 1] == 2) {
                target = 255;
                i += 4;
            }
        }
    }
}

// A UTF-8 lead byte starts a cell; continuation bytes do not.
bool starts_cell(unsigned char c) {
    return (c & 0xC0) != 0x80;
}

}  // namespace

int main(int argc, char** argv) {
    const bool foreground = argc > 1 && std::strcmp(argv[1], "fg") == 0;
    std::string line;
    Pen pen;  // the SGR state carries over from row to row, as tmux writes it
    while (std::getline(std::cin, line)) {
        std::string cells;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (c == 0x1b && i + 1 < line.size() && line[i + 1] == '[') {
                std::size_t end = i + 2;
                while (end < line.size() && (line[end] < 0x40 || line[end] > 0x7E)) ++end;
                if (end < line.size() && line[end] == 'm')
                    apply_sgr(pen, line.substr(i + 2, end - i - 2));
                i = end;
                continue;
            }
            if (!starts_cell(c)) continue;
            cells += colour_letter(foreground ? pen.foreground : pen.background);
        }
        cells.resize(COLUMNS, '.');
        std::cout << cells.substr(0, COLUMNS) << '\n';
    }
    return 0;
}
