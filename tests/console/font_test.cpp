/*
 * Checks the glyph table behind glyph8x14 without holding a second copy of the font. A few block
 * glyphs are compared byte by byte; the rest are tested by relations between glyphs, such as a
 * shared baseline, an accented letter containing its base letter, and line strokes meeting at cell
 * edges. The helpers at the top turn row bytes into pixels, columns and rows, and the tests build
 * on them. For the box-drawing codes the plain lines serve as the measure: lineGrid reads where
 * their strokes lie, one test proves those strokes straight, and another holds the joins to the
 * same positions.
 */
#include "console/font.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace acidbase {
namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 14;

// The high bit is the leftmost column: x = 0 shifts by 7 and x = 7 by 0, so a row of 0xF0 lights
// columns 0 to 3. x must stay within 0 to 7, since a negative shift is undefined.
bool pixel(const Glyph& g, int x, int y) { return (g[static_cast<std::size_t>(y)] >> (kWidth - 1 - x)) & 1; }

// Adds up the set bits of the row bytes; a full block gives 8 * 14 = 112 and a blank glyph 0.
int ink(const Glyph& g) {
    int n = 0;
    for (auto row : g) n += std::popcount(row);
    return n;
}

// Columns set in row y, and rows set in column x, in increasing order.
std::vector<int> columnsInRow(const Glyph& g, int y) {
    std::vector<int> found;
    // Running x upwards keeps the result sorted, so two rows can be compared with ==. A row of
    // 0x18 gives {3, 4}.
    for (int x = 0; x < kWidth; ++x)
        if (pixel(g, x, y)) found.push_back(x);
    return found;
}

std::vector<int> rowsInColumn(const Glyph& g, int x) {
    std::vector<int> found;
    for (int y = 0; y < kHeight; ++y)
        if (pixel(g, x, y)) found.push_back(y);
    return found;
}

// A blank glyph gives -1, which would pass as "higher than x" in the letter tests; the matching
// bottomRow checks catch it, because -1 there lies above the baseline.
int topRow(const Glyph& g) {
    for (int y = 0; y < kHeight; ++y)
        if (g[static_cast<std::size_t>(y)] != 0) return y;
    return -1;
}

int bottomRow(const Glyph& g) {
    for (int y = kHeight - 1; y >= 0; --y)
        if (g[static_cast<std::size_t>(y)] != 0) return y;
    return -1;
}

// The cast matters where char is signed: a char of 0x80 or more would otherwise be negative
// instead of a code from 128 to 255.
const Glyph& of(char c) { return glyph8x14(static_cast<std::uint8_t>(c)); }

TEST(Font8x14, BlockElementsAreExact) {
    struct Case {
        std::uint8_t code;
        std::uint8_t top;     // rows 0-6
        std::uint8_t bottom;  // rows 7-13
    };
    const Case cases[] = {
        {219, 0xFF, 0xFF},  // full block
        {223, 0xFF, 0x00},  // upper half
        {220, 0x00, 0xFF},  // lower half
        {221, 0xF0, 0xF0},  // left half
        {222, 0x0F, 0x0F},  // right half
    };
    for (const auto& c : cases) {
        const Glyph& g = glyph8x14(c.code);
        for (int y = 0; y < kHeight; ++y)
            EXPECT_EQ(g[static_cast<std::size_t>(y)], y < 7 ? c.top : c.bottom)
                << "code " << int(c.code) << " row " << y;
    }
}

TEST(Font8x14, OnlyNulSpaceAndNoBreakSpaceAreBlank) {
    for (int code = 0; code < 256; ++code) {
        const bool blank = code == 0 || code == 32 || code == 255;
        // Comparing two bools tests both directions: the three blank codes must have no ink, and
        // any other code must have at least one pixel.
        EXPECT_EQ(ink(glyph8x14(static_cast<std::uint8_t>(code))) == 0, blank) << "code " << code;
    }
}

TEST(Font8x14, PrintableAsciiGlyphsAreAllDifferent) {
    // Catches a table shifted by one or filled with a repeated glyph.
    std::set<Glyph> seen;
    // Codes 33 to 126 make 94 glyphs. insert reports false in .second when an equal glyph is
    // already in the set, so the message names the later code of the pair.
    for (int code = 33; code < 127; ++code)
        EXPECT_TRUE(seen.insert(glyph8x14(static_cast<std::uint8_t>(code))).second) << "code " << code;
}

TEST(Font8x14, LettersAndDigitsShareOneBaseline) {
    // Glyphs placed at the wrong height in the cell break these.
    const int xTop = topRow(of('x'));
    const int baseline = bottomRow(of('x'));
    // These two leave room above x for ascenders and below it for descenders. The first also stops
    // the test if x is blank, since topRow then gives -1.
    ASSERT_GT(xTop, 0);
    ASSERT_LT(baseline, kHeight - 1);
    for (char c : std::string("acemnorsuvwxz")) {
        EXPECT_EQ(topRow(of(c)), xTop) << c;
        EXPECT_EQ(bottomRow(of(c)), baseline) << c;
    }
    // The letters f, i and t are in none of the lists, so their heights are not tested here.
    for (char c : std::string("bdhkl")) {
        EXPECT_LT(topRow(of(c)), xTop) << c;
        EXPECT_EQ(bottomRow(of(c)), baseline) << c;
    }
    for (char c : std::string("gjpqy")) EXPECT_GT(bottomRow(of(c)), baseline) << c;
    for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
        EXPECT_LT(topRow(of(c)), xTop) << c;
        // At or below the baseline, not exactly on it, so that a tail such as that of Q may hang
        // lower.
        EXPECT_GE(bottomRow(of(c)), baseline) << c;
    }
}

TEST(Font8x14, AccentedLettersAreTheirBaseLetterWithAMark) {
    // Code page 437 code of the accented letter, and its unaccented letter.
    struct Case {
        std::uint8_t code;
        char base;
    };
    // The codes for accented i, 0x8B to 0x8D and 0xA1, are not in the table, so nothing is claimed
    // about them.
    const Case cases[] = {
        {0x87, 'c'}, {0x81, 'u'}, {0x82, 'e'}, {0x83, 'a'}, {0x84, 'a'}, {0x85, 'a'},
        {0x86, 'a'},      {0x88, 'e'}, {0x89, 'e'}, {0x8A, 'e'}, {0x93, 'o'}, {0x94, 'o'},
        {0x95, 'o'}, {0x96, 'u'}, {0x97, 'u'}, {0x98, 'y'}, {0xA0, 'a'}, {0xA2, 'o'},
        {0xA3, 'u'}, {0xA4, 'n'},
    };
    for (const auto& c : cases) {
        const Glyph& accented = glyph8x14(c.code);
        const Glyph& base = of(c.base);
        for (int y = 0; y < kHeight; ++y) {
            const auto row = static_cast<std::size_t>(y);
            // Masking with the base row gives the base row back only if none of its pixels is
            // missing. For a base of 0x3C, an accented row of 0x7E passes, while 0x38 fails
            // because a pixel was lost.
            EXPECT_EQ(accented[row] & base[row], base[row]) << "code " << int(c.code) << " row " << y;
        }
        // The row checks alone would accept an unmarked copy of the base letter; the mark has to
        // add ink.
        EXPECT_GT(ink(accented), ink(base)) << "code " << int(c.code);
    }
}

// Where the strokes of lines go, read from the plain lines themselves.
struct LineGrid {
    // Index 0 stays empty in both arrays. An arm of weight 0 therefore expects an edge without
    // pixels, and its stroke loops run zero times.
    std::vector<int> cols[3];  // by weight: none, single, double
    std::vector<int> rows[3];
};

// One row or column is enough to read a stroke position, because the straightness test below holds
// the remaining ones to the same value.
LineGrid lineGrid() {
    LineGrid grid;
    grid.cols[1] = columnsInRow(glyph8x14(179), 0);  // │
    grid.cols[2] = columnsInRow(glyph8x14(186), 0);  // ║
    grid.rows[1] = rowsInColumn(glyph8x14(196), 0);  // ─
    grid.rows[2] = rowsInColumn(glyph8x14(205), 0);  // ═
    return grid;
}

TEST(Font8x14, PlainLinesAreStraightAndDoubleLinesFlankSingleOnes) {
    const LineGrid grid = lineGrid();
    // Asserted, not expected: the comparisons at the end index [0] and [1], which would be out of
    // bounds with fewer strokes.
    ASSERT_EQ(grid.cols[1].size(), 1u);
    ASSERT_EQ(grid.cols[2].size(), 2u);
    ASSERT_EQ(grid.rows[1].size(), 1u);
    ASSERT_EQ(grid.rows[2].size(), 2u);
    for (int y = 0; y < kHeight; ++y) {
        EXPECT_EQ(columnsInRow(glyph8x14(179), y), grid.cols[1]) << "│ row " << y;
        EXPECT_EQ(columnsInRow(glyph8x14(186), y), grid.cols[2]) << "║ row " << y;
    }
    for (int x = 0; x < kWidth; ++x) {
        EXPECT_EQ(rowsInColumn(glyph8x14(196), x), grid.rows[1]) << "─ column " << x;
        EXPECT_EQ(rowsInColumn(glyph8x14(205), x), grid.rows[2]) << "═ column " << x;
    }
    // Mixed joins such as ╟ or ╤ only meet if the single stroke lies
    // between the two strokes of the double line.
    EXPECT_LT(grid.cols[2][0], grid.cols[1][0]);
    EXPECT_GT(grid.cols[2][1], grid.cols[1][0]);
    EXPECT_LT(grid.rows[2][0], grid.rows[1][0]);
    EXPECT_GT(grid.rows[2][1], grid.rows[1][0]);
}

TEST(Font8x14, BoxDrawingArmsReachTheCellEdgesOnTheGrid) {
    // Weight of the arms up, down, left, right: 0 none, 1 single, 2 double.
    struct Case {
        std::uint8_t code;
        // Four digits from '0' to '2'; each is used as an index into the LineGrid arrays.
        const char* arms;
    };
    const Case cases[] = {
        {179, "1100"}, {180, "1110"}, {181, "1120"}, {182, "2210"}, {183, "0210"},  // │┤╡╢╖
        {184, "0120"}, {185, "2220"}, {186, "2200"}, {187, "0220"}, {188, "2020"},  // ╕╣║╗╝
        {189, "2010"}, {190, "1020"}, {191, "0110"}, {192, "1001"}, {193, "1011"},  // ╜╛┐└┴
        {194, "0111"}, {195, "1101"}, {196, "0011"}, {197, "1111"}, {198, "1102"},  // ┬├─┼╞
        {199, "2201"}, {200, "2002"}, {201, "0202"}, {202, "2022"}, {203, "0222"},  // ╟╚╔╩╦
        {204, "2202"}, {205, "0022"}, {206, "2222"}, {207, "1022"}, {208, "2011"},  // ╠═╬╧╨
        {209, "0122"}, {210, "0211"}, {211, "2001"}, {212, "1002"}, {213, "0102"},  // ╤╥╙╘╒
        {214, "0201"}, {215, "2211"}, {216, "1122"}, {217, "1010"}, {218, "0101"},  // ╓╫╪┘┌
    };
    // Fails to compile unless there are 40 entries, one for each code from 179 to 218. It counts
    // them but does not notice a code listed twice.
    static_assert(std::size(cases) == 218 - 179 + 1);
    const LineGrid grid = lineGrid();
    // Arms run unbroken from the edge to at least the outer strokes of the
    // other direction, so nothing is left open between the edge and the join.
    const int upTo = grid.rows[2][0], downFrom = grid.rows[2][1];
    const int leftTo = grid.cols[2][0], rightFrom = grid.cols[2][1];

    for (const auto& c : cases) {
        const Glyph& g = glyph8x14(c.code);
        // For code 198, "1102" gives up 1, down 1, left 0 and right 2: a single stroke at the top
        // and bottom edges, nothing on the left, a double stroke on the right.
        const int up = c.arms[0] - '0', down = c.arms[1] - '0';
        const int left = c.arms[2] - '0', right = c.arms[3] - '0';
        const std::string name = "code " + std::to_string(c.code);

        // The whole edge is compared, so a stray pixel or an arm where there should be none fails
        // as well as a missing stroke.
        EXPECT_EQ(columnsInRow(g, 0), grid.cols[up]) << name << " top edge";
        EXPECT_EQ(columnsInRow(g, kHeight - 1), grid.cols[down]) << name << " bottom edge";
        EXPECT_EQ(rowsInColumn(g, 0), grid.rows[left]) << name << " left edge";
        EXPECT_EQ(rowsInColumn(g, kWidth - 1), grid.rows[right]) << name << " right edge";

        for (int x : grid.cols[up])
            for (int y = 0; y < upTo; ++y) EXPECT_TRUE(pixel(g, x, y)) << name << " up arm row " << y;
        for (int x : grid.cols[down])
            for (int y = downFrom + 1; y < kHeight; ++y) EXPECT_TRUE(pixel(g, x, y)) << name << " down arm row " << y;
        for (int y : grid.rows[left])
            for (int x = 0; x < leftTo; ++x) EXPECT_TRUE(pixel(g, x, y)) << name << " left arm column " << x;
        for (int y : grid.rows[right])
            for (int x = rightFrom + 1; x < kWidth; ++x) EXPECT_TRUE(pixel(g, x, y)) << name << " right arm column " << x;
    }
}

TEST(Font8x14, ShadesGetDarkerAndTileAcrossCells) {
    const std::uint8_t shades[] = {176, 177, 178};  // ░ ▒ ▓
    // Starting from 0 means that the lightest shade must already have some ink.
    int previous = 0;
    for (auto code : shades) {
        const Glyph& g = glyph8x14(code);
        const int n = ink(g);
        EXPECT_GT(n, previous) << "code " << int(code);
        EXPECT_LT(n, kWidth * kHeight) << "code " << int(code);
        previous = n;
        // Stacked cells continue the pattern only if it repeats within the
        // cell's height; side by side, only if each row repeats within 8.
        bool repeats = false;
        // Tries the periods 1, 2 and 7, the divisors of 14 up to half the height, and stops at the
        // first that fits. repeats is set to true for a candidate and falls to false at the first
        // pair of rows that differs.
        for (int period = 1; period <= kHeight / 2 && !repeats; ++period) {
            // A period that does not divide 14 breaks at the joint of two cells: with 4, two rows
            // would be left over.
            if (kHeight % period != 0) continue;
            repeats = true;
            for (int y = period; y < kHeight; ++y)
                repeats = repeats && g[static_cast<std::size_t>(y)] == g[static_cast<std::size_t>(y - period)];
        }
        EXPECT_TRUE(repeats) << "code " << int(code) << " rows";
        for (auto row : g) {
            // Swaps the two halves of the row, so equality means that the left four columns match
            // the right four: 0xAA passes, 0x0F turns into 0xF0 and fails. The cast drops the bits
            // that the shift, done in int, pushes above bit 7.
            const auto rotated = static_cast<std::uint8_t>((row >> 4) | (row << 4));
            EXPECT_EQ(row, rotated) << "code " << int(code) << " row pattern";
        }
    }
}

} // namespace
} // namespace acidbase
