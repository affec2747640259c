"""Box-drawing and block glyphs on the 8x14 cell grid.

Text cells sit edge to edge on the graphics screen, so these glyphs only join
up if every one of them puts its strokes on the same rows and columns and runs
them to the cell's edge. The grid used here:

  single vertical stroke    column 3        single horizontal stroke  row 6
  double vertical strokes   columns 2, 4    double horizontal strokes rows 5, 7

check() tells whether a glyph taken from a source font follows that grid;
draw() draws the glyph on it, for when the source font's does not.
"""

WIDTH = 8
HEIGHT = 14

SINGLE_COL = 3
DOUBLE_COLS = (2, 4)
SINGLE_ROW = 6
DOUBLE_ROWS = (5, 7)

# Weight of each arm, in the order up, down, left, right: 0 none, 1 single,
# 2 double. In code page 437 both vertical arms of a glyph share one weight,
# and so do both horizontal arms.
BOX = {
    "│": "1100", "┤": "1110", "╡": "1120", "╢": "2210", "╖": "0210",
    "╕": "0120", "╣": "2220", "║": "2200", "╗": "0220", "╝": "2020",
    "╜": "2010", "╛": "1020", "┐": "0110", "└": "1001", "┴": "1011",
    "┬": "0111", "├": "1101", "─": "0011", "┼": "1111", "╞": "1102",
    "╟": "2201", "╚": "2002", "╔": "0202", "╩": "2022", "╦": "0222",
    "╠": "2202", "═": "0022", "╬": "2222", "╧": "1022", "╨": "2011",
    "╤": "0122", "╥": "0211", "╙": "2001", "╘": "1002", "╒": "0102",
    "╓": "0201", "╫": "2211", "╪": "1122", "┘": "1010", "┌": "0101",
}

FULL_ROW = (1 << WIDTH) - 1

BLOCKS = {
    "█": [FULL_ROW] * HEIGHT,
    "▀": [FULL_ROW] * 7 + [0] * 7,
    "▄": [0] * 7 + [FULL_ROW] * 7,
    "▌": [0xF0] * HEIGHT,
    "▐": [0x0F] * HEIGHT,
}

# Shades: the two rows each pattern alternates, and the share of pixels set
# that the pattern must have (a source font's own pattern is accepted if it is
# in that range and tiles across cells).
SHADES = {
    "░": ((0x88, 0x22), (0.15, 0.35)),
    "▒": ((0xAA, 0x55), (0.40, 0.60)),
    "▓": ((0x77, 0xDD), (0.65, 0.85)),
}


def _arms(ch):
    return tuple(int(w) for w in BOX[ch])


class _Canvas:
    def __init__(self):
        self.rows = [0] * HEIGHT

    def dot(self, x, y):
        self.rows[y] |= 1 << (WIDTH - 1 - x)

    def hline(self, y, x0, x1):
        for x in range(x0, x1 + 1):
            self.dot(x, y)

    def vline(self, x, y0, y1):
        for y in range(y0, y1 + 1):
            self.dot(x, y)


def _draw_box(up, down, left, right):
    c = _Canvas()
    vertical = max(up, down)
    horizontal = max(left, right)
    if vertical == 2 and horizontal == 1:
        # A single horizontal arm stops at the near double stroke when the
        # double line runs straight through, and at the far one otherwise.
        through = up and down
        for x in DOUBLE_COLS:
            if up:
                c.vline(x, 0, SINGLE_ROW)
            if down:
                c.vline(x, SINGLE_ROW, HEIGHT - 1)
        if left:
            c.hline(SINGLE_ROW, 0, DOUBLE_COLS[0] if through and not right else DOUBLE_COLS[1])
        if right:
            c.hline(SINGLE_ROW, DOUBLE_COLS[1] if through and not left else DOUBLE_COLS[0], WIDTH - 1)
    elif vertical == 1 and horizontal == 2:
        through = left and right
        for y in DOUBLE_ROWS:
            if left:
                c.hline(y, 0, SINGLE_COL)
            if right:
                c.hline(y, SINGLE_COL, WIDTH - 1)
        if up:
            c.vline(SINGLE_COL, 0, DOUBLE_ROWS[0] if through and not down else DOUBLE_ROWS[1])
        if down:
            c.vline(SINGLE_COL, DOUBLE_ROWS[1] if through and not up else DOUBLE_ROWS[0], HEIGHT - 1)
    elif vertical == 2 or horizontal == 2:
        # Double lines throughout: each pair of arms that meet at a corner
        # gets that corner's inner stroke, and each side without an arm gets
        # an outer stroke that closes it off.
        (lc, rc), (tr, br) = DOUBLE_COLS, DOUBLE_ROWS
        if up and left:
            c.vline(lc, 0, tr)
            c.hline(tr, 0, lc)
        if up and right:
            c.vline(rc, 0, tr)
            c.hline(tr, rc, WIDTH - 1)
        if down and left:
            c.vline(lc, br, HEIGHT - 1)
            c.hline(br, 0, lc)
        if down and right:
            c.vline(rc, br, HEIGHT - 1)
            c.hline(br, rc, WIDTH - 1)
        x0 = 0 if left else lc
        x1 = WIDTH - 1 if right else rc
        y0 = 0 if up else tr
        y1 = HEIGHT - 1 if down else br
        if not up:
            c.hline(tr, x0, x1)
        if not down:
            c.hline(br, x0, x1)
        if not left:
            c.vline(lc, y0, y1)
        if not right:
            c.vline(rc, y0, y1)
    else:
        if up:
            c.vline(SINGLE_COL, 0, SINGLE_ROW)
        if down:
            c.vline(SINGLE_COL, SINGLE_ROW, HEIGHT - 1)
        if left:
            c.hline(SINGLE_ROW, 0, SINGLE_COL)
        if right:
            c.hline(SINGLE_ROW, SINGLE_COL, WIDTH - 1)
    return c.rows


def handles(ch):
    return ch in BOX or ch in BLOCKS or ch in SHADES


def draw(ch):
    if ch in BOX:
        return _draw_box(*_arms(ch))
    if ch in BLOCKS:
        return list(BLOCKS[ch])
    pattern, _density = SHADES[ch]
    return [pattern[y % 2] for y in range(HEIGHT)]


def _pixel(rows, x, y):
    return bool(rows[y] >> (WIDTH - 1 - x) & 1)


def _tiles(values, size, limit):
    """Whether the sequence repeats with some period <= limit dividing size."""
    return any(
        size % p == 0 and all(values[i] == values[i % p] for i in range(size))
        for p in range(1, limit + 1)
    )


def _check_box(rows, up, down, left, right):
    problems = []
    stroke_cols = {0: (), 1: (SINGLE_COL,), 2: DOUBLE_COLS}
    stroke_rows = {0: (), 1: (SINGLE_ROW,), 2: DOUBLE_ROWS}

    def edge(name, pixels, expected):
        found = tuple(i for i, on in enumerate(pixels) if on)
        if found != expected:
            problems.append(f"{name} edge has {found}, wants {expected}")

    edge("top", [_pixel(rows, x, 0) for x in range(WIDTH)], stroke_cols[up])
    edge("bottom", [_pixel(rows, x, HEIGHT - 1) for x in range(WIDTH)], stroke_cols[down])
    edge("left", [_pixel(rows, 0, y) for y in range(HEIGHT)], stroke_rows[left])
    edge("right", [_pixel(rows, WIDTH - 1, y) for y in range(HEIGHT)], stroke_rows[right])

    # Each arm's strokes must run unbroken from the edge into the middle,
    # up to the nearest stroke of the other direction.
    top_stop = DOUBLE_ROWS[0] if max(left, right) == 2 else SINGLE_ROW
    bottom_stop = DOUBLE_ROWS[1] if max(left, right) == 2 else SINGLE_ROW
    left_stop = DOUBLE_COLS[0] if max(up, down) == 2 else SINGLE_COL
    right_stop = DOUBLE_COLS[1] if max(up, down) == 2 else SINGLE_COL
    for x in stroke_cols[up]:
        if not all(_pixel(rows, x, y) for y in range(0, top_stop)):
            problems.append(f"up stroke at column {x} is broken")
    for x in stroke_cols[down]:
        if not all(_pixel(rows, x, y) for y in range(bottom_stop + 1, HEIGHT)):
            problems.append(f"down stroke at column {x} is broken")
    for y in stroke_rows[left]:
        if not all(_pixel(rows, x, y) for x in range(0, left_stop)):
            problems.append(f"left stroke at row {y} is broken")
    for y in stroke_rows[right]:
        if not all(_pixel(rows, x, y) for x in range(right_stop + 1, WIDTH)):
            problems.append(f"right stroke at row {y} is broken")

    # Nothing off the stroke lines: stray pixels would show as dots.
    on_grid_cols = set(DOUBLE_COLS) | {SINGLE_COL}
    on_grid_rows = set(DOUBLE_ROWS) | {SINGLE_ROW}
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if _pixel(rows, x, y) and x not in on_grid_cols and y not in on_grid_rows:
                problems.append(f"stray pixel at ({x}, {y})")
    return problems


def check(ch, rows):
    """Problems that keep a source glyph of `ch` from joining; [] if none."""
    if ch in BOX:
        return _check_box(rows, *_arms(ch))
    if ch in BLOCKS:
        return [] if list(rows) == BLOCKS[ch] else ["differs from the exact block"]
    _pattern, (low, high) = SHADES[ch]
    problems = []
    density = sum(bin(r).count("1") for r in rows) / (WIDTH * HEIGHT)
    if not low <= density <= high:
        problems.append(f"{density:.0%} of pixels set, wants {low:.0%}-{high:.0%}")
    if not _tiles(rows, HEIGHT, HEIGHT // 2):
        problems.append("rows do not repeat within the cell")
    for y, row in enumerate(rows):
        if not _tiles([row >> (WIDTH - 1 - x) & 1 for x in range(WIDTH)], WIDTH, WIDTH // 2):
            problems.append(f"row {y} does not repeat across the cell")
            break
    return problems


# The drawn glyphs are the reference the checks are written against.
for _ch in list(BOX) + list(BLOCKS) + list(SHADES):
    assert check(_ch, draw(_ch)) == [], (_ch, check(_ch, draw(_ch)))
