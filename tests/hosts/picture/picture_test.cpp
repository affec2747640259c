#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "console/font.hpp"
#include "console/screen.hpp"
#include "hosts/picture/changes.hpp"
#include "hosts/picture/picture.hpp"

namespace acidbase::test {
namespace {

using namespace picture;

// Alpha is in the top byte, then red, green and blue. The pixels are compared whole, so the alpha
// must be 0xFF as well.
constexpr std::uint32_t black = 0xFF000000u, blue = 0xFF0000AAu, darkBlue = 0xFF000055u, green = 0xFF00AA00u;
constexpr std::uint32_t red = 0xFFAA0000u, lightRed = 0xFFFF5555u, yellow = 0xFFFFFF55u, white = 0xFFFFFFFFu;

// Pixels start at 0, which is none of the colours above because its alpha is 0, so a spot left
// undrawn is noticed.
struct Picture {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(picturePixels);
    PictureFacts facts;
    // Rows follow one another from the top. There is no range check: x must stay within 0 to 639
    // and y within 0 to 349.
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * pictureWidth + x)]; }
};

// The default phase shows the cursor; the pending-column check below relies on that.
Picture draw(const Screen& screen, BlinkPhase phase = {})
{
    Picture p;
    p.facts = drawPicture(screen, phase, p.pixels);
    return p;
}

// The 14 lines of the cell at `row`, `column`: '#' for foreground, '.' for background.
std::vector<std::string> cellLines(const Picture& p, int row, int column, std::uint32_t fg, std::uint32_t bg)
{
    std::vector<std::string> lines;
    for (int line = 0; line < Screen::cellHeight; ++line) {
        std::string s;
        for (int x = 0; x < Screen::cellWidth; ++x) {
            // Rows and columns count from 1, so the cell at row 3, column 5 starts at x 32, y 28.
            const std::uint32_t c = p.at((column - 1) * 8 + x, (row - 1) * 14 + line);
            // A colour that is neither of the two becomes '?', which glyphLines does not produce,
            // so a wrong colour fails the comparison.
            s += c == fg ? '#' : c == bg ? '.' : '?';
        }
        lines.push_back(s);
    }
    return lines;
}

std::vector<std::string> glyphLines(std::uint8_t code)
{
    std::vector<std::string> lines;
    for (std::uint8_t bits : glyph8x14(code)) {
        std::string s;
        // The highest bit is the leftmost pixel: 0xC0 reads "##......".
        for (int x = 0; x < 8; ++x) s += (bits & (0x80 >> x)) ? '#' : '.';
        lines.push_back(s);
    }
    return lines;
}

TEST(Picture, TextCellsAreTheirGlyphsInTheirColoursOnTheSameGrid)
{
    Screen s;
    s.setColor(14, 9);  // a background of 9 shows as 1, blue
    s.locate(3, 5);
    s.printText("A\x01");
    s.locate(25, 80);
    s.printText("\xDB");
    const Picture p = draw(s);
    EXPECT_EQ(cellLines(p, 3, 5, yellow, blue), glyphLines('A'));
    EXPECT_EQ(cellLines(p, 3, 6, yellow, blue), glyphLines(1));
    EXPECT_EQ(cellLines(p, 25, 80, yellow, blue), glyphLines(0xDB));
    // Untouched cells are light grey spaces on black.
    EXPECT_EQ(p.at(0, 0), black);
    EXPECT_EQ(p.at(639, 349), yellow);  // the full block reaches the last pixel
    EXPECT_EQ(p.at(639, 335), black);
    EXPECT_FALSE(p.facts.animated);
}

TEST(Picture, BlinkingGlyphsVanishAndTheBackgroundStays)
{
    Screen s;
    s.setColor(15, 1);
    s.clear();
    // 20 is 16 for blinking plus 4 for red. The background is not given and stays blue.
    s.setColor(20);  // red, blinking
    s.locate(10, 10);
    s.printText("X");
    // The first flag is for glyphs and the second for the cursor.
    const Picture on = draw(s, {true, true});
    const Picture off = draw(s, {false, true});
    EXPECT_EQ(cellLines(on, 10, 10, red, blue), glyphLines('X'));
    EXPECT_EQ(cellLines(off, 10, 10, red, blue), glyphLines(' '));
    EXPECT_TRUE(on.facts.animated);
    // The hidden phase counts as animated too; otherwise nothing would call for the redraw that
    // brings the glyph back.
    EXPECT_TRUE(off.facts.animated);
}

TEST(Picture, CursorLinesScaleFromEightToFourteen)
{
    struct Row {
        int start, stop;
        bool insert;
        int first, last;
    };
    // Outside insert mode the rows fit first = start * 14 / 8 and last = (stop + 1) * 14 / 8 - 1
    // in whole numbers, held to the cell. For 6 to 7 that is 84 / 8 = 10 and 112 / 8 - 1 = 13; for
    // 5 to 3 it is 8 and 6. A first line after the last means that no line is drawn.
    const Row rows[] = {
        {7, 7, false, 12, 13},  // the underline
        {0, 0, false, 0, 0},    // a line one scan line high at the top
        {6, 7, false, 10, 13},
        {0, 7, false, 0, 13},   // the whole cell
        {7, 7, true, 7, 13},    // insert mode: the lower half
        {0, 0, true, 7, 13},
        {12, 13, false, 14, 13}, // below an 8-line cell: nothing
        {5, 3, false, 8, 6},     // start after stop: nothing
    };
    for (const Row& r : rows) {
        Cursor c;
        c.start = r.start;
        c.stop = r.stop;
        const CursorLines lines = cursorLines(c, r.insert);
        EXPECT_EQ(lines.first, r.first) << r.start << "," << r.stop << (r.insert ? " insert" : "");
        EXPECT_EQ(lines.last, r.last) << r.start << "," << r.stop << (r.insert ? " insert" : "");
    }
}

TEST(Picture, CursorIsDrawnOnlyWhereTheScreenShowsIt)
{
    Screen s;
    s.setColor(15, 1);
    s.clear();
    s.locate(5, 7, 1, 7, 7);
    // The pen turns yellow after the cell was cleared in white, so a cursor drawn in the pen's
    // colour would show up here.
    s.setColor(14);
    const Picture shown = draw(s, {true, true});
    // The underline, in the colour of the cell's foreground (white).
    for (int line = 0; line < 14; ++line)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(shown.at(6 * 8 + x, 4 * 14 + line), line >= 12 ? white : blue) << line;
    EXPECT_TRUE(shown.facts.animated);
    // Its off phase.
    EXPECT_EQ(draw(s, {true, false}).at(48, 4 * 14 + 13), blue);

    // Hidden, it is not drawn and nothing needs redrawing as time goes.
    s.locate(5, 7, 0, 7, 7);
    const Picture hidden = draw(s);
    EXPECT_EQ(hidden.at(48, 4 * 14 + 13), blue);
    EXPECT_FALSE(hidden.facts.animated);

    // While a line is typed it is shown anyway, the other shape in insert mode.
    s.setTyping(true, true);
    const Picture typing = draw(s);
    EXPECT_EQ(typing.at(48, 4 * 14 + 6), blue);
    EXPECT_EQ(typing.at(48, 4 * 14 + 7), white);

    // In the pending column it stands over the last column.
    s.setTyping(false);
    s.locate(6, 73, 1, 7, 7);
    // Eight characters from column 73 fill the row and leave the cursor at column 81, where there
    // is no cell to draw in.
    s.printText("12345678");
    ASSERT_EQ(s.cursor().column, 81);
    const Picture pending = draw(s);
    EXPECT_EQ(pending.at(639, 5 * 14 + 13), yellow);
}

TEST(Picture, GraphicsPixelsShowThroughThePalette)
{
    Screen s;
    s.setMode(ScreenMode::Graphics);
    s.setColor(15, 8);
    s.clear();
    s.drawBox(0, 0, 639, 349, 2);
    // The figure moves to 320,175 without drawing, takes colour 12, then goes one step up and left
    // to 319,174 and one step left to 318,174.
    s.drawFigure("bm320,175c12h1l1");
    const Picture p = draw(s);
    EXPECT_EQ(p.at(0, 0), green);
    EXPECT_EQ(p.at(639, 349), green);
    EXPECT_EQ(p.at(320, 175), lightRed);
    EXPECT_EQ(p.at(318, 174), lightRed);
    EXPECT_EQ(p.at(1, 1), darkBlue);  // colour 0 shows the background
    EXPECT_FALSE(p.facts.animated);

    // A new background turns every pixel of colour 0 at once.
    s.setColor(15, 1);
    // Nothing was drawn on the screen in between: its pixels keep colour numbers, which are looked
    // up anew for each picture.
    const Picture q = draw(s);
    EXPECT_EQ(q.at(1, 1), blue);
    EXPECT_EQ(q.at(0, 0), green);
}

TEST(Picture, NoCursorOnTheGraphicsScreen)
{
    Screen s;
    s.setMode(ScreenMode::Graphics);
    // The cursor is switched on at full height and typing is set as well, so either would show if
    // the mode did not rule it out.
    s.locate(1, 1, 1, 0, 7);
    s.setTyping(true);
    const Picture p = draw(s);
    EXPECT_EQ(p.at(0, 0), black);
    EXPECT_EQ(p.at(7, 13), black);
    EXPECT_FALSE(p.facts.animated);
}

// The box of two: an empty one adds nothing.
TEST(Picture, UniteHoldsBoth)
{
    EXPECT_EQ(unite({0, 0, 0, 0}, {5, 6, 7, 8}), (Box{5, 6, 7, 8}));
    EXPECT_EQ(unite({5, 6, 7, 8}, {0, 0, 0, 0}), (Box{5, 6, 7, 8}));
    EXPECT_EQ(unite({0, 0, 2, 2}, {10, 20, 2, 2}), (Box{0, 0, 12, 22}));
}

TEST(PictureLayout, LetterboxesAtFourToThree)
{
    // The spare space is halved and rounded down. At 100x10 the picture is 13 wide, and the 87
    // left over put it at x 43.
    const struct {
        int w, h;
        Box box;
    } cases[] = {
        {1280, 960, {0, 0, 1280, 960}},
        {1920, 1080, {240, 0, 1440, 1080}},
        {1000, 1000, {0, 125, 1000, 750}},
        {641, 480, {0, 0, 640, 480}},
        {100, 10, {43, 0, 13, 10}},
    };
    for (const auto& c : cases) EXPECT_EQ(pictureBox(c.w, c.h, false), c.box) << c.w << "x" << c.h;
    for (int w = 200; w <= 2600; w += 37)
        for (int h = 150; h <= 1700; h += 53) {
            const Box b = pictureBox(w, h, false);
            // Exact 4:3 is not possible at each size: cutting the height to a whole pixel can
            // leave 3w and 4h up to 3 apart.
            EXPECT_LE(std::abs(b.w * 3 - b.h * 4), 3) << w << "x" << h;
            EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.w <= w && b.y + b.h <= h) << w << "x" << h;
            // The picture fills the window in at least one direction, so it could not be larger.
            EXPECT_TRUE(b.w == w || b.h == h) << w << "x" << h;
        }
}

TEST(PictureLayout, SquarePixelsAtAWholeZoom)
{
    // The zoom is the largest whole number that fits both ways. At 1919x1100 that is 2, and the
    // odd 639 spare columns give an x of 319. At 600x400 not even 1 fits, so the height becomes
    // 600 * 350 / 640, cut to 328.
    const struct {
        int w, h;
        Box box;
    } cases[] = {
        {640, 350, {0, 0, 640, 350}},
        {1280, 700, {0, 0, 1280, 700}},
        {1300, 800, {10, 50, 1280, 700}},
        {1919, 1100, {319, 200, 1280, 700}},  // not 3x: that needs 1920
        {600, 400, {0, 36, 600, 328}},     // smaller than the picture: shrunk to fit
    };
    for (const auto& c : cases) EXPECT_EQ(pictureBox(c.w, c.h, true), c.box) << c.w << "x" << c.h;
}

TEST(PictureLayout, PreScaleIsTheBoxRoundedUpToWholePixels)
{
    // Width and height are rounded up separately: 1280 / 640 is 2, while 960 / 350 is 2.74 and
    // gives 3.
    EXPECT_EQ(preScale({0, 0, 1280, 960}), (Zoom{2, 3}));
    EXPECT_EQ(preScale({0, 0, 640, 480}), (Zoom{1, 2}));
    EXPECT_EQ(preScale({0, 0, 1440, 1080}), (Zoom{3, 4}));
    EXPECT_EQ(preScale({0, 0, 300, 200}), (Zoom{1, 1}));
}

TEST(PictureLayout, FirstWindowFitsTheDesktop)
{
    // Where one fits, the window is a whole multiple of 640x480, or of 640x350 with square pixels.
    // Some height is held back: on 1920x1080 a square 1920x1050 would lie inside the desktop, yet
    // 1280x700 is expected. In the last row 352 is 48 less than 400, and 352 * 4 / 3 gives the
    // width of 469.
    const struct {
        int w, h;
        bool square;
        Size size;
    } cases[] = {
        {1920, 1080, false, {1280, 960}},
        {1280, 1024, false, {1280, 960}},
        {1366, 768, false, {640, 480}},
        {3840, 2160, false, {2560, 1920}},
        {1920, 1080, true, {1280, 700}},
        {640, 400, false, {469, 352}},  // a desktop too small for 640x480
    };
    for (const auto& c : cases) EXPECT_EQ(defaultWindowSize(c.w, c.h, c.square), c.size) << c.w << "x" << c.h << (c.square ? " square" : "");
}

} // namespace
} // namespace acidbase::test
