#include "hosts/terminal/terminal_painter.hpp"

#include <gtest/gtest.h>

#include <random>

#include "console/cp437.hpp"
#include "support/pages.hpp"
#include "hosts/terminal/tracker.hpp"
#include "hosts/terminal/xterm_capabilities.hpp"
#include "kit/diagram.hpp"
#include "support/harness.hpp"

namespace acidbase::terminal {
namespace {

using test::Tracker;

// A painter with the tracker that reads what it writes.
struct Terminal {
    explicit Terminal(ColourMode mode = ColourMode::TrueColour, GlyphSet glyphs = GlyphSet::Unicode) : painter(xtermCapabilities(mode, glyphs)) {}
    std::string paint(const Screen& s, bool blinkVisible = true)
    {
        const std::string out = painter.paint(pictureOf(s), blinkVisible);
        tracker.feed(out);
        return out;
    }
    Painter painter;
    Tracker tracker;
};

// The tracker holds exactly the picture: every character and colour.
void expectShows(const Tracker& tracker, const Picture& picture, bool blinkVisible = true)
{
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= Screen::columns; ++c) {
            const TermCell& want = picture.at(r, c);
            const Tracker::Cell& got = tracker.at(r, c);
            const char32_t ch = want.blink && !blinkVisible ? U' ' : want.ch;
            ASSERT_EQ(got.ch, ch) << "row " << r << " column " << c;
            ASSERT_EQ(got.fg, want.fg) << "row " << r << " column " << c;
            ASSERT_EQ(got.bg, want.bg) << "row " << r << " column " << c;
        }
    }
    EXPECT_TRUE(tracker.unknown.empty());
}

Screen menuLike()
{
    Screen s;
    s.setColor(15, 1);
    s.clear();
    s.locate(8, 19);
    s.printLine(utf8ToCp437("╔══════════════╗"));
    s.locate(9, 19);
    s.printLine(utf8ToCp437("║ 1. Item ☺    ║"));
    return s;
}

TEST(Painter, SecondPaintOfTheSameScreenWritesNothing)
{
    Terminal t;
    const Screen s = menuLike();
    EXPECT_FALSE(t.paint(s).empty());
    EXPECT_EQ(t.paint(s), "");
    expectShows(t.tracker, pictureOf(s));
}

TEST(Painter, OneChangedCellWritesAShortSequence)
{
    Terminal t;
    Screen s = menuLike();
    t.paint(s);
    s.locate(24, 52);
    s.printText("7");
    const std::string out = t.paint(s);
    // A position, no colour change (same colours as the last cell written
    // would need one at most), the character.
    EXPECT_LE(out.size(), 12u) << out;
    EXPECT_NE(out.find("\x1b[24;52H"), std::string::npos);
    EXPECT_EQ(t.tracker.at(24, 52).ch, U'7');
    expectShows(t.tracker, pictureOf(s));
}

// The colours the tracker shows are the picture's, as the mode gives them.
void expectColours(const Tracker& tracker, const Picture& picture, ColourMode mode)
{
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= Screen::columns; ++c) {
            const TermCell& want = picture.at(r, c);
            const Tracker::Cell& got = tracker.at(r, c);
            switch (mode) {
            case ColourMode::TrueColour:
                ASSERT_EQ(got.fg, want.fg) << r << "," << c;
                ASSERT_EQ(got.bg, want.bg) << r << "," << c;
                break;
            case ColourMode::Palette256:
                ASSERT_EQ(got.fg256, nearest256(want.fg)) << r << "," << c;
                ASSERT_EQ(got.bg256, nearest256(want.bg)) << r << "," << c;
                break;
            case ColourMode::Sixteen:
                ASSERT_EQ(got.fg256, terminalColourOf(nearestPcColour(want.fg))) << r << "," << c;
                ASSERT_EQ(got.bg256, terminalColourOf(nearestPcColour(want.bg))) << r << "," << c;
                break;
            case ColourMode::Eight: {
                // Bright foregrounds are bold; backgrounds lose their brightness.
                ASSERT_TRUE(got.fg256.has_value()) << r << "," << c;
                ASSERT_EQ(*got.fg256 + (got.bold ? 8 : 0), terminalColourOf(nearestPcColour(want.fg))) << r << "," << c;
                ASSERT_EQ(got.bg256, terminalColourOf(nearestPcColour(want.bg)) & 7) << r << "," << c;
                break;
            }
            case ColourMode::None:
                ASSERT_FALSE(got.fg256 || got.bg256 || got.fg || got.bg || got.bold) << r << "," << c;
                break;
            }
        }
    }
}

TEST(Painter, RandomChangesAlwaysLeaveTheTerminalShowingThePicture)
{
    std::mt19937 rng(7);
    for (const ColourMode mode : {ColourMode::TrueColour, ColourMode::Palette256, ColourMode::Sixteen, ColourMode::Eight, ColourMode::None}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Terminal t(mode);
        Screen s;
        for (int round = 0; round < 200; ++round) {
            const int n = static_cast<int>(rng() % 30) + 1;
            for (int k = 0; k < n; ++k) {
                s.setColor(static_cast<int>(rng() % 32), static_cast<int>(rng() % 8));
                s.locate(static_cast<int>(rng() % 25) + 1, static_cast<int>(rng() % 80) + 1);
                s.printText(std::string(rng() % 5, static_cast<char>(rng() % 256 == 0 ? 1 : rng() % 256)));
            }
            const bool blink = rng() % 2 == 0;
            t.paint(s, blink);
            const Picture p = pictureOf(s);
            for (int r = 1; r <= Screen::rows; ++r)
                for (int c = 1; c <= Screen::columns; ++c)
                    ASSERT_EQ(t.tracker.at(r, c).ch, p.at(r, c).blink && !blink ? U' ' : p.at(r, c).ch) << r << "," << c;
            expectColours(t.tracker, p, mode);
            ASSERT_TRUE(t.tracker.unknown.empty()) << ::testing::PrintToString(t.tracker.unknown);
        }
    }
}

TEST(Painter, BlinkingCharactersVanishAndTheBackgroundStays)
{
    Terminal t;
    Screen s;
    s.setColor(20, 1);  // red, blinking, on blue
    s.locate(5, 10);
    s.printText("CO2");
    t.paint(s, true);
    EXPECT_EQ(t.tracker.rowText(5).substr(9, 3), "CO2");
    const std::string off = t.paint(s, false);
    EXPECT_EQ(t.tracker.rowText(5).substr(9, 3), "   ");
    EXPECT_EQ(t.tracker.at(5, 10).bg, (Rgb{0, 0, 170}));
    // Only the three blinking cells are written: a position, their colours
    // and three spaces.
    EXPECT_NE(off.find("m   "), std::string::npos) << off;
    EXPECT_LE(off.size(), 40u);
    EXPECT_TRUE(pictureOf(s).blinks);
}

TEST(Painter, ColoursInTrueColourOr256)
{
    Terminal truecolour(ColourMode::TrueColour), palette(ColourMode::Palette256);
    Screen s;
    s.setColor(15, 1);
    s.printText("A");
    EXPECT_NE(truecolour.paint(s).find("38;2;255;255;255;48;2;0;0;170m"), std::string::npos);
    EXPECT_NE(palette.paint(s).find("38;5;231;48;5;19m"), std::string::npos);

    struct Mode {
        int count;
        const char* colorterm;
        bool direct;
        ColourMode want;
    };
    for (const Mode& m : {Mode{256, "truecolor", false, ColourMode::TrueColour}, Mode{256, "24bit", false, ColourMode::TrueColour},
                          Mode{256, nullptr, false, ColourMode::Palette256}, Mode{256, "", false, ColourMode::Palette256},
                          Mode{8, "truecolor", false, ColourMode::Eight}, Mode{16, nullptr, false, ColourMode::Sixteen},
                          Mode{-1, "truecolor", false, ColourMode::None}, Mode{8, nullptr, true, ColourMode::TrueColour}})
        EXPECT_EQ(colourModeFor(m.count, m.colorterm, m.direct), m.want) << m.count << " " << (m.colorterm ? m.colorterm : "null");
}

TEST(Painter, Nearest256PicksTheCubeOrTheGreys)
{
    struct C {
        Rgb rgb;
        int want;
    };
    for (const C& c : {C{{0, 0, 0}, 16}, C{{255, 255, 255}, 231}, C{{0, 0, 170}, 19}, C{{0, 0, 85}, 17}, C{{170, 170, 170}, 248},
                       C{{85, 85, 85}, 240}, C{{255, 85, 85}, 203}, C{{85, 255, 85}, 83}, C{{170, 85, 0}, 130}})
        EXPECT_EQ(nearest256(c.rgb), c.want) << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
}

TEST(Painter, CursorShownWithItsShapeAndHidden)
{
    // Half the cell (4 of its 8 lines) or more is a block; insert mode
    // turns each shape into the other.
    struct Case {
        int start, stop;
        CursorShape shape;
    };
    const std::vector<Case> cases = {
        {7, 7, CursorShape::Underline}, {0, 0, CursorShape::Underline}, {5, 7, CursorShape::Underline},
        {0, 2, CursorShape::Underline}, {4, 7, CursorShape::Block},     {0, 3, CursorShape::Block},
        {0, 7, CursorShape::Block},     {7, 6, CursorShape::Block},  // stop above start: the whole cell
    };
    for (const Case& c : cases) {
        const CursorShape other = c.shape == CursorShape::Block ? CursorShape::Underline : CursorShape::Block;
        EXPECT_EQ(cursorShape(c.start, c.stop, false), c.shape) << c.start << "-" << c.stop;
        EXPECT_EQ(cursorShape(c.start, c.stop, true), other) << c.start << "-" << c.stop << " inserting";
    }

    Terminal t;
    Screen s;
    s.locate(3, 4, 1, 7, 7);
    t.paint(s);
    EXPECT_TRUE(t.tracker.cursorVisible);
    EXPECT_EQ(t.tracker.cursorShape, 3);
    EXPECT_EQ(t.tracker.row, 3);
    EXPECT_EQ(t.tracker.column, 4);
    s.setTyping(true, true);
    t.paint(s);
    EXPECT_EQ(t.tracker.cursorShape, 1);
    s.setTyping(false);
    s.locate(3, 4, 0, 7, 7);
    t.paint(s);
    EXPECT_FALSE(t.tracker.cursorVisible);
}

TEST(Painter, TooSmallTerminalShowsTheRequestThenThePictureAgain)
{
    Painter painter(xtermCapabilities());
    Screen s = menuLike();
    painter.paint(pictureOf(s), true);
    painter.resize(60, 20);
    Tracker small(60, 20);
    small.feed(painter.paint(pictureOf(s), true));
    EXPECT_EQ(small.rowText(1).substr(0, Painter::enlargeRequest.size()), Painter::enlargeRequest);
    // The program goes on underneath; nothing more is written meanwhile.
    s.printText("x");
    EXPECT_EQ(painter.paint(pictureOf(s), true), "");
    // A narrow one gets the request broken at spaces.
    painter.resize(30, 10);
    Tracker narrow(30, 10);
    narrow.feed(painter.paint(pictureOf(s), true));
    EXPECT_EQ(narrow.rowText(1), "Please make this terminal at  ");
    EXPECT_EQ(narrow.rowText(2), "least 80 columns by 25 rows   ");
    // Large enough again: the whole picture is drawn afresh.
    painter.resize(100, 30);
    Tracker big(100, 30);
    big.feed(painter.paint(pictureOf(s), true));
    for (int r = 1; r <= 25; ++r) {
        std::string want;
        for (int c = 1; c <= 80; ++c) appendUtf8(want, pictureOf(s).at(r, c).ch);
        EXPECT_EQ(big.rowText(r).substr(0, want.size()), want);
    }
}

// A graphics page: the diagram kit's frame, a caption and a trajectory.
struct DiagramPage : ::testing::Test {
    test::Run run;
    void SetUp() override { test::drawDiagramPage(run.t); }
    const Screen& screen() { return run.t.screen(); }
};

TEST_F(DiagramPage, TextCellsShowAsTextAndDrawingsAsArt)
{
    const Screen& s = screen();
    const Picture p = pictureOf(s);
    // The caption and the labels are text in their colours on dark blue.
    EXPECT_TRUE(cellShowsGlyph(s, 2, 22));
    EXPECT_EQ(p.at(2, 22).ch, U'U');
    EXPECT_EQ(p.at(2, 22).fg, (Rgb{255, 255, 255}));
    EXPECT_EQ(p.at(2, 22).bg, (Rgb{0, 0, 85}));
    EXPECT_EQ(p.at(13, 2).ch, U'2');
    EXPECT_EQ(p.at(13, 2).fg, (Rgb{85, 255, 85}));
    // The frame's top edge (y = 70, the first pixel row of text row 6) is
    // the upper half of its cells; its left edge (x = 80) the left half.
    EXPECT_FALSE(cellShowsGlyph(s, 6, 40));
    EXPECT_EQ(p.at(6, 40).ch, U'▀');
    EXPECT_EQ(p.at(6, 40).fg, (Rgb{255, 255, 255}));
    EXPECT_EQ(p.at(6, 40).bg, (Rgb{0, 0, 85}));
    EXPECT_EQ(p.at(10, 11).ch, U'▌');
    // The green border: four pixels along each edge.
    EXPECT_EQ(p.at(12, 1).ch, U'▌');
    EXPECT_EQ(p.at(12, 1).fg, (Rgb{0, 170, 0}));
    EXPECT_EQ(p.at(1, 40).ch, U'▀');
    EXPECT_EQ(p.at(25, 40).ch, U'▄');
    EXPECT_EQ(p.at(12, 80).ch, U'▐');
    // Every cell the one-pixel red trajectory crosses shows some red.
    for (int i = 0; i <= 40; ++i) {
        const int x = 320 - i, y = 175 - (i + 1) / 2;
        const int row = y / 14 + 1, column = x / 8 + 1;
        if (cellShowsGlyph(s, row, column)) ADD_FAILURE() << "text at " << row << "," << column;
        const TermCell& cell = p.at(row, column);
        EXPECT_NE(cell.ch, U' ') << row << "," << column;
    }
    EXPECT_EQ(p.at(12, 38).fg, (Rgb{255, 85, 85}));
}

TEST_F(DiagramPage, AThinLineNeverVanishes)
{
    Screen s;
    s.setMode(ScreenMode::Graphics);
    s.drawFigure("bm3,3c12r0");  // one pixel in the top left quadrant of cell 1,1
    EXPECT_EQ(artCell(s, 1, 1).ch, U'▘');
    s.drawFigure("bm12,10r0");  // one pixel in the bottom right quadrant of cell 1,2
    EXPECT_EQ(artCell(s, 1, 2).ch, U'▗');
    // A cell that is all drawing and no colour 0: the two commonest colours.
    s.drawBox(16, 0, 23, 13, 2);
    for (int y = 1; y < 13; ++y) s.drawFigure("c4bm17," + std::to_string(y) + "r5");
    const TermCell art = artCell(s, 1, 3);
    EXPECT_EQ(art.fg, (Rgb{170, 0, 0}));
    EXPECT_EQ(art.bg, (Rgb{0, 170, 0}));
}

TEST_F(DiagramPage, DrawsWholeAndThenOnlyTheChange)
{
    Terminal t;
    const std::string first = t.paint(screen());
    expectShows(t.tracker, pictureOf(screen()));
    // A few more trajectory steps change a few cells only.
    for (int i = 0; i < 6; ++i) run.t.drawFigure("c10e1r1");
    const std::string step = t.paint(screen());
    EXPECT_GT(step.size(), 0u);
    EXPECT_LT(step.size(), 200u);
    expectShows(t.tracker, pictureOf(screen()));
    RecordProperty("diagram_page_bytes", static_cast<int>(first.size()));
    std::printf("diagram page: %zu bytes (truecolour); six trajectory steps: %zu bytes\n", first.size(), step.size());
}

} // namespace
} // namespace acidbase::terminal
