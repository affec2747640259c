/*
 * Draws on a Screen in graphics mode and compares the pixels, pen position and colours that
 * result. Figure strings are tested both as parsed commands from readFigure and as pixels from
 * drawFigure, followed by boxes, colour rules and text drawn over graphics. The pen is state that
 * lasts between calls: a figure starts where the previous drawing left the pen and in its colour,
 * until a clear resets both. Most tests start from graphics(), which leaves the pen at (320, 175)
 * in colour 15.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/cp437.hpp"
#include "console/figure.hpp"
#include "console/font.hpp"
#include "console/screen.hpp"

namespace acidbase {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// With the default of -1 any pixel other than 0 counts. Asking for colour 0 gives an empty set,
// because pixels of 0 are left out first.
Pixels lit(const Screen& s, int colour = -1)
{
    Pixels out;
    for (int y = 0; y < Screen::height; ++y)
        for (int x = 0; x < Screen::width; ++x)
            if (s.pixel(x, y) != 0 && (colour < 0 || s.pixel(x, y) == colour)) out.insert({x, y});
    return out;
}

Screen graphics()
{
    Screen s;
    s.setMode(ScreenMode::Graphics);
    // Must come before the clear, which is what hands the foreground colour to the pen.
    s.setColor(15, 8);
    s.clear();
    return s;
}

TEST(Figure, AMoveWithoutDrawingThenAShortLine)
{
    Screen s = graphics();
    // The b suppresses drawing for the move that follows it. r5 lights its starting point too, so
    // 6 pixels result, not 5.
    s.drawFigure("bm75,175r5");
    Pixels want;
    for (int x = 75; x <= 80; ++x) want.insert({x, 175});
    EXPECT_EQ(lit(s), want);
    EXPECT_EQ(s.pen().x, 80);
    EXPECT_EQ(s.pen().y, 175);
}

TEST(Figure, TwentyTrajectoryStepsSetExactly41Pixels)
{
    Screen s = graphics();
    s.drawFigure("c12h1l1");
    // h1 goes diagonally up and left to (319, 174), l1 on to (318, 174); the starting pixel is lit
    // as well.
    EXPECT_EQ(lit(s), (Pixels{{320, 175}, {319, 174}, {318, 174}}));
    EXPECT_EQ(s.pen().x, 318);
    EXPECT_EQ(s.pen().y, 174);
    // Counts from 1 because the first step has already been drawn above.
    for (int i = 1; i < 20; ++i) s.drawFigure("c12h1l1");
    Pixels want;
    // The 21 points where steps begin or end, then the 20 points between them. A step starts on
    // the pixel where the last one ended, so 20 steps of 2 new pixels plus the first pixel make
    // 41.
    for (int k = 0; k <= 20; ++k) want.insert({320 - 2 * k, 175 - k});
    for (int k = 0; k <= 19; ++k) want.insert({319 - 2 * k, 174 - k});
    EXPECT_EQ(lit(s, 12), want);
    EXPECT_EQ(want.size(), 41u);
    EXPECT_EQ(lit(s), want);
    EXPECT_EQ(s.pen().x, 280);
    EXPECT_EQ(s.pen().y, 155);
}

TEST(Figure, MovesWithoutANumberGoOnePixelAndFillTheNormalPoint)
{
    Screen s = graphics();
    // From the centre (320, 175) the path goes to (320, 174), (321, 174), (321, 176), (319, 176),
    // (319, 174) and back to (320, 174), which covers a 3 by 3 square.
    s.drawFigure("c15urd2l2u2r");
    Pixels want;
    for (int x = 319; x <= 321; ++x)
        for (int y = 174; y <= 176; ++y) want.insert({x, y});
    EXPECT_EQ(lit(s, 15), want);
    EXPECT_EQ(s.pen().x, 320);
    EXPECT_EQ(s.pen().y, 174);
}

TEST(Figure, ReaderSubsetAndWhatItDoesOutsideIt)
{
    using K = FigureCommand::Kind;
    // Case, spaces and tabs make no difference, and a move without a number gets a length of 1.
    EXPECT_EQ(readFigure(" C 3 B M 1 , 2 e\tF2 ").commands,
              (std::vector<FigureCommand>{{K::Colour, 0, 0, 3}, {K::NoDraw}, {K::MoveTo, 0, 0, 1, 2}, {K::Move, 1, -1, 1}, {K::Move, 1, 1, 2}}));
    EXPECT_TRUE(readFigure("").commands.empty());
    // Reading stops at the first thing it does not know; what came before
    // still runs, nothing after it does.
    for (const char* bad : {"r2z", "r2c", "r2c16", "r2m5", "r2m5,", "r2m-5,5", "r2u99999", "r2;"}) {
        const FigureProgram p = readFigure(std::string(bad) + "r7");
        EXPECT_EQ(p.commands, (std::vector<FigureCommand>{{K::Move, 1, 0, 2}})) << bad;
    }
    // The move to 1,2 is already complete when the second comma turns up, so it is kept and
    // reading stops there.
    EXPECT_EQ(readFigure("r2m1,2,3r7").commands, (std::vector<FigureCommand>{{K::Move, 1, 0, 2}, {K::MoveTo, 0, 0, 1, 2}}));
    Screen s = graphics();
    s.drawFigure("r3 q r3");
    EXPECT_EQ(lit(s).size(), 4u);
    EXPECT_EQ(s.pen().x, 323);
}

TEST(Figure, PixelsOutsideTheGridAreNotDrawn)
{
    Screen s = graphics();
    // The pen is not held at the edge: it runs far off the grid, the absolute move brings it back
    // to (5, 5), and the diagonal passes (0, 0) before leaving again.
    s.drawFigure("bm630,10r30000d30000bm5,5h30000");
    EXPECT_EQ(s.pixel(639, 10), 15);
    EXPECT_EQ(s.pixel(630, 10), 15);
    EXPECT_EQ(s.pixel(0, 0), 15);
    EXPECT_EQ(s.pen().x, 5 - 30000);
}

TEST(Box, OutlineOnlyAndThePenAtTheSecondCorner)
{
    Screen s = graphics();
    s.drawBox(0, 0, 639, 349, 2);
    const Pixels ring = lit(s, 2);
    // Two full rows of 640 and two columns of 348, as the corners belong to the rows: 1976 pixels.
    EXPECT_EQ(ring.size(), static_cast<std::size_t>(2 * 640 + 2 * 348));
    for (const auto& [x, y] : ring) EXPECT_TRUE(x == 0 || x == 639 || y == 0 || y == 349);
    EXPECT_EQ(lit(s), ring);
    EXPECT_EQ(s.pen().x, 639);
    EXPECT_EQ(s.pen().y, 349);
    EXPECT_EQ(s.pen().colour, 2);
}

TEST(Box, ColourMinusOneTakesTheForegroundAndTheNextFigureDrawsInIt)
{
    Screen s = graphics();
    s.setColor(14);
    s.drawBox(80, 70, 560, 280, -1);
    EXPECT_EQ(s.pixel(80, 70), 14);
    EXPECT_EQ(s.pixel(560, 280), 14);
    EXPECT_EQ(s.pixel(81, 71), 0);
    s.drawFigure("bm10,10r2");
    EXPECT_EQ(s.pixel(11, 10), 14);
}

TEST(Colour, SetColorDoesNotChangeTheDrawingColour)
{
    Screen s = graphics();
    s.drawBox(1, 1, 2, 2, 2);
    s.setColor(10);
    s.drawFigure("bm10,10r2");
    EXPECT_EQ(s.pixel(11, 10), 2);
    s.clear();
    EXPECT_EQ(s.pen().colour, 10) << "a clear resets the pen to the foreground";
    EXPECT_EQ(s.pen().x, 320);
}

TEST(Colour, BackgroundIsPaletteEntryZeroAtOnce)
{
    Screen s;
    s.setMode(ScreenMode::Graphics);
    s.setColor(15, 8);
    s.clear();
    s.drawBox(0, 0, 10, 10, 12);
    // Pixel (5, 5) is inside the outline and holds 0, so its shown colour follows palette entry 0
    // while the stored pixel stays the same.
    EXPECT_EQ(s.shownColour(s.pixel(5, 5)), (Rgb{0, 0, 85}));
    s.setColor(15, 1);
    EXPECT_EQ(s.shownColour(s.pixel(5, 5)), (Rgb{0, 0, 170})) << "no clear needed";
    EXPECT_EQ(s.shownColour(s.pixel(0, 0)), (Rgb{255, 85, 85}));
    EXPECT_EQ(s.pixel(0, 0), 12);
    // Starts at 1 because entry 0 currently holds the background set above.
    for (int c = 1; c < 16; ++c) EXPECT_EQ(displayColourRgb(Screen::standardPalette[static_cast<std::size_t>(c)]), colourRgb(c)) << c;
    s.setMode(ScreenMode::Text);
    s.setMode(ScreenMode::Graphics);
    EXPECT_EQ(s.palette()[0], 0) << "a mode switch brings the standard palette back";
}

TEST(GraphicsText, CellsAreOpaqueAndBlankADrawing)
{
    Screen s = graphics();
    s.drawFigure("c12bm0,20r639");  // through row 2 (pixel rows 14 to 27)
    s.locate(2, 10);
    s.setColor(15);
    s.printText(utf8ToCp437("A b"));
    // Column 10 starts at pixel 9 * 8 = 72, and three characters reach up to 95. Row 20 is glyph
    // row 20 - 14 = 6.
    for (int x = 72; x < 96; ++x) {
        const int y = 20;
        const Glyph& g = glyph8x14(static_cast<std::uint8_t>("A b"[(x - 72) / 8]));
        const bool on = g[static_cast<std::size_t>(y - 14)] & (0x80 >> ((x - 72) % 8));
        EXPECT_EQ(s.pixel(x, y), on ? 15 : 0) << x;
    }
    // The line must survive right up to both sides of the text.
    EXPECT_EQ(s.pixel(71, 20), 12);
    EXPECT_EQ(s.pixel(96, 20), 12);
    EXPECT_EQ(s.cell(2, 10).ch, 'A');
}

TEST(GraphicsText, ScrollingMovesFourteenPixelRowsAndKeepsRow25)
{
    Screen s = graphics();
    s.drawFigure("c12bm0,340r10");  // row 25
    s.drawFigure("c11bm0,30r10");   // row 3
    s.locate(24, 1);
    // A newline on row 24 scrolls: the line at y = 30 moves to 16, while y = 340 lies in row 25
    // (336 to 349) and stays.
    s.printLine("");
    EXPECT_EQ(s.pixel(5, 16), 11);
    EXPECT_EQ(s.pixel(5, 30), 0);
    EXPECT_EQ(s.pixel(5, 340), 12);
}

} // namespace
} // namespace acidbase
