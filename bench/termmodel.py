"""A tiny terminal: enough of ECMA-48 to replay what a program sent to an
80x25 pty into a grid of cells, and the minimal encoding of such a grid.

Cells are (character, attribute); an attribute is (fg, bg, blink, bold,
reverse) with fg/bg an ANSI colour number (0-15 / 0-7) or None for the
terminal's default.
"""

WIDTH, HEIGHT = 80, 25
DEFAULT = (None, None, False, False, False)
BLANK = (" ", DEFAULT)

# DEC special graphics, as ncurses uses them for boxes after ESC ( 0.
DEC_GRAPHICS = {
    "j": "\u2518", "k": "\u2510", "l": "\u250c", "m": "\u2514", "n": "\u253c",
    "q": "\u2500", "t": "\u251c", "u": "\u2524", "v": "\u2534", "w": "\u252c",
    "x": "\u2502", "a": "\u2592", "`": "\u25c6", "~": "\u00b7", "0": "\u2588",
}


class Terminal:
    def __init__(self):
        self.grid = [[BLANK] * WIDTH for _ in range(HEIGHT)]
        self.row = self.column = 0
        self.attr = DEFAULT
        self.autowrap = True
        self.graphics = False
        self.saved = (0, 0)

    # -- feeding -------------------------------------------------------
    def feed(self, data: bytes):
        text = data.decode("utf-8", errors="replace")
        i, n = 0, len(text)
        while i < n:
            ch = text[i]
            if ch == "\x1b":
                i = self._escape(text, i + 1)
                continue
            if ch == "\r":
                self.column = 0
            elif ch == "\n":
                self._line_feed()
            elif ch == "\b":
                self.column = max(0, self.column - 1)
            elif ch == "\t":
                self.column = min(WIDTH - 1, (self.column // 8 + 1) * 8)
            elif ch == "\x0e":
                self.graphics = True
            elif ch == "\x0f":
                self.graphics = False
            elif ord(ch) >= 0x20 and ch != "\x7f":
                self._put(ch)
            i += 1

    def _put(self, ch):
        if self.graphics:
            ch = DEC_GRAPHICS.get(ch, ch)
        if self.column >= WIDTH:
            if self.autowrap:
                self.column = 0
                self._line_feed()
            else:
                self.column = WIDTH - 1
        self.grid[self.row][self.column] = (ch, self.attr)
        self.column += 1
        if self.column >= WIDTH and not self.autowrap:
            self.column = WIDTH - 1

    def _line_feed(self):
        if self.row < HEIGHT - 1:
            self.row += 1
        else:
            self.grid.pop(0)
            self.grid.append([(" ", self.attr)] * WIDTH)

    def _escape(self, text, i):
        if i >= len(text):
            return i
        ch = text[i]
        if ch == "[":
            return self._csi(text, i + 1)
        if ch == "]":  # OSC, to BEL or ST
            j = i + 1
            while j < len(text) and text[j] != "\x07" and text[j:j + 2] != "\x1b\\":
                j += 1
            return j + (1 if j < len(text) and text[j] == "\x07" else 2)
        if ch in "()*+":
            if i + 1 < len(text) and ch == "(":
                self.graphics = text[i + 1] == "0"
            return i + 2
        if ch == "7":
            self.saved = (self.row, self.column)
        elif ch == "8":
            self.row, self.column = self.saved
        elif ch == "c":
            self.__init__()
        return i + 1

    def _csi(self, text, i):
        j = i
        while j < len(text) and not ("\x40" <= text[j] <= "\x7e"):
            j += 1
        if j >= len(text):
            return j
        body, final = text[i:j], text[j]
        private = body.startswith("?")
        params = [int(p) if p.isdigit() else None for p in body.lstrip("?>=").split(";")]

        def arg(k, default):
            v = params[k] if k < len(params) else None
            return default if v is None or v == 0 and default else v

        if private and final in "hl":
            for p in params:
                if p == 7:
                    self.autowrap = final == "h"
                elif p in (1049, 47, 1047) and final == "h":
                    self.grid = [[BLANK] * WIDTH for _ in range(HEIGHT)]
        elif final in "Hf":
            self.row = min(HEIGHT - 1, arg(0, 1) - 1)
            self.column = min(WIDTH - 1, arg(1, 1) - 1)
        elif final == "J":
            mode = params[0] or 0
            if mode == 0:
                self._erase_line_from(self.row, self.column)
                for r in range(self.row + 1, HEIGHT):
                    self.grid[r] = [(" ", self.attr)] * WIDTH
            elif mode in (2, 3):
                self.grid = [[(" ", self.attr)] * WIDTH for _ in range(HEIGHT)]
        elif final == "K":
            mode = params[0] or 0
            if mode == 0:
                self._erase_line_from(self.row, self.column)
            elif mode == 2:
                self.grid[self.row] = [(" ", self.attr)] * WIDTH
            elif mode == 1:
                for c in range(0, min(WIDTH, self.column + 1)):
                    self.grid[self.row][c] = (" ", self.attr)
        elif final == "m":
            self._sgr(params)
        elif final == "A":
            self.row = max(0, self.row - arg(0, 1))
        elif final == "B":
            self.row = min(HEIGHT - 1, self.row + arg(0, 1))
        elif final == "C":
            self.column = min(WIDTH - 1, self.column + arg(0, 1))
        elif final == "D":
            self.column = max(0, self.column - arg(0, 1))
        elif final == "G":
            self.column = min(WIDTH - 1, arg(0, 1) - 1)
        elif final == "d":
            self.row = min(HEIGHT - 1, arg(0, 1) - 1)
        elif final == "X":
            for c in range(self.column, min(WIDTH, self.column + arg(0, 1))):
                self.grid[self.row][c] = (" ", self.attr)
        return j + 1

    def _erase_line_from(self, row, column):
        for c in range(column, WIDTH):
            self.grid[row][c] = (" ", self.attr)

    def _sgr(self, params):
        fg, bg, blink, bold, reverse = self.attr
        k = 0
        params = [p if p is not None else 0 for p in params] or [0]
        while k < len(params):
            p = params[k]
            if p == 0:
                fg, bg, blink, bold, reverse = DEFAULT
            elif p == 1:
                bold = True
            elif p == 22:
                bold = False
            elif p == 5:
                blink = True
            elif p == 25:
                blink = False
            elif p == 7:
                reverse = True
            elif p == 27:
                reverse = False
            elif 30 <= p <= 37:
                fg = p - 30
            elif 90 <= p <= 97:
                fg = p - 90 + 8
            elif p == 39:
                fg = None
            elif 40 <= p <= 47:
                bg = p - 40
            elif 100 <= p <= 107:
                bg = p - 100
            elif p == 49:
                bg = None
            elif p in (38, 48):  # 256 colours / true colour: keep the index
                if k + 2 < len(params) and params[k + 1] == 5:
                    if p == 38:
                        fg = params[k + 2]
                    else:
                        bg = params[k + 2]
                    k += 2
                elif k + 4 < len(params) and params[k + 1] == 2:
                    k += 4
            k += 1
        self.attr = (fg, bg, blink, bold, reverse)

    def text(self):
        return "\n".join("".join(c for c, _ in row).rstrip() for row in self.grid).rstrip("\n")

    def copy_grid(self):
        return [list(row) for row in self.grid]


# -- the minimal encoding ----------------------------------------------------

def _visible_background(attr):
    fg, bg, _, _, reverse = attr
    return fg if reverse else bg


def _same_look(a, b):
    """Two cells look alike: same character, and for a blank only the
    background counts."""
    if a[0] != b[0]:
        return False
    if a[0] == " ":
        return _visible_background(a[1]) == _visible_background(b[1])
    return a[1] == b[1]


def _attr_params(attr):
    fg, bg, blink, bold, reverse = attr
    out = []
    if bold:
        out.append("1")
    if blink:
        out.append("5")
    if reverse:
        out.append("7")
    if fg is not None:
        out.append(str(30 + fg if fg < 8 else 90 + fg - 8) if fg < 16 else "38;5;%d" % fg)
    if bg is not None:
        out.append(str(40 + bg) if bg < 8 else "48;5;%d" % bg)
    return out


def sgr_cost(have, want):
    """Bytes of the shortest SGR that turns `have` into `want`; None for
    `have` means the terminal's state is not known."""
    if have == want:
        return 0
    full = 2 + len(";".join(["0"] + _attr_params(want))) + 1
    if have is None:
        return full
    delta = []
    hf, hb, hbl, hbo, hr = have
    wf, wb, wbl, wbo, wr = want
    if wf != hf:
        delta.append("39" if wf is None else _attr_params((wf, None, False, False, False))[0])
    if wb != hb:
        delta.append("49" if wb is None else _attr_params((None, wb, False, False, False))[0])
    if wbl != hbl:
        delta.append("5" if wbl else "25")
    if wbo != hbo:
        delta.append("1" if wbo else "22")
    if wr != hr:
        delta.append("7" if wr else "27")
    return min(full, 2 + len(";".join(delta)) + 1)


def cup_cost(row, column):
    if row == 0 and column == 0:
        return 3  # ESC [ H
    if column == 0:
        return 3 + len(str(row + 1))
    return 4 + len(str(row + 1)) + len(str(column + 1))


# Alternate screen on, autowrap off, cursor visible: what a full-screen
# program must send before its first frame.
START_SEQUENCES = b"\x1b[?1049h\x1b[?7l\x1b[?25h"


def minimal_bytes(grid, cursor, before=None, before_attr=None, before_cursor=None):
    """Bytes of the minimal encoding of `grid` with the cursor left at
    `cursor` (row, column): one cursor move per run of text, one SGR per
    colour change, UTF-8 characters.

    Without `before` it is a first frame: the start sequences, the clear
    attribute set from an unknown state, one clear, then the runs of cells
    that are not blank in the clear attribute. With `before` (the grid the
    terminal shows, its SGR state `before_attr`) only the changed cells are
    drawn, starting from the cursor `before_cursor`."""
    total = 0
    if before is None:
        blanks = {}
        for row in grid:
            for ch, attr in row:
                if ch == " ":
                    blanks[attr] = blanks.get(attr, 0) + 1
        clear_attr = max(blanks, key=blanks.get) if blanks else DEFAULT
        total += len(START_SEQUENCES) + sgr_cost(None, clear_attr) + len("\x1b[2J")
        shown = [[(" ", clear_attr)] * WIDTH for _ in range(HEIGHT)]
        attr = clear_attr
    else:
        shown = before
        attr = before_attr
    at = None if before is None else before_cursor
    for r in range(HEIGHT):
        runs = []
        c = 0
        while c < WIDTH:
            if _same_look(grid[r][c], shown[r][c]):
                c += 1
                continue
            start = c
            while c < WIDTH and not _same_look(grid[r][c], shown[r][c]):
                c += 1
            runs.append([start, c])
        # Bridging a short gap is cheaper than a cursor move when the gap
        # cells can be redrawn as they are without a colour change.
        merged = []
        for run in runs:
            if merged:
                gap = range(merged[-1][1], run[0])
                cost = sum(len(grid[r][g][0].encode()) for g in gap)
                end_attr = grid[r][merged[-1][1] - 1][1]
                if cost <= cup_cost(r, run[0]) and all(
                        grid[r][g][1] == end_attr or
                        (grid[r][g][0] == " " and
                         _visible_background(grid[r][g][1]) == _visible_background(end_attr))
                        for g in gap):
                    merged[-1][1] = run[1]
                    continue
            merged.append(run)
        for start, end in merged:
            if at != (r, start):
                total += cup_cost(r, start)
            for c in range(start, end):
                ch, cell_attr = grid[r][c]
                if not (ch == " " and _visible_background(cell_attr) ==
                        _visible_background(attr) and c > start and
                        _same_look(grid[r][c], (" ", attr))):
                    total += sgr_cost(attr, cell_attr)
                    attr = cell_attr
                total += len(ch.encode())
            at = (r, min(end, WIDTH - 1))
    if cursor is not None and at != tuple(cursor):
        total += cup_cost(*cursor)
    return total


def replay(data: bytes, terminal=None):
    term = terminal or Terminal()
    term.feed(data)
    return term
