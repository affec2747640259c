/*
 * Pins down how the text screen places characters, moves its cursor, scrolls and colours its
 * cells. Each test builds its own Screen, drives it with locate, setColor and the print calls,
 * then reads back cells, rows and the cursor. Rows and columns count from 1 to 25 and 1 to 80.
 * Much of it concerns the edges: a full row, a text too long for the rest of its row, and the two
 * bottom rows.
 */
#include <gtest/gtest.h>

#include "console/cp437.hpp"
#include "console/screen.hpp"
#include "support/harness.hpp"

namespace acidbase::test {
namespace {

// The screen holds one CP437 byte per cell, so UTF-8 must be converted first or an arrow would
// take up several cells.
void print(Screen& s, std::string_view utf8) { s.printText(utf8ToCp437(utf8)); }
void printLine(Screen& s, std::string_view utf8) { s.printLine(utf8ToCp437(utf8)); }

TEST(TextScreen, SetModeToTheModeInForceChangesNothing)
{
    Screen s;
    s.setColor(15, 8);
    s.clear();
    s.locate(5, 10);
    print(s, "abc");
    // A repeated mode must not act as a switch, which would reset the colours.
    s.setMode(ScreenMode::Text);
    EXPECT_EQ(cellsText(s, 5, 10, 12), "abc");
    EXPECT_EQ(s.foreground(), 15);
    EXPECT_EQ(s.background(), 8);
    EXPECT_EQ(s.cursor().row, 5);
    EXPECT_EQ(s.cursor().column, 13);

    s.setMode(ScreenMode::Graphics);
    s.setColor(12, 8);
    // Moves the pen to 10,10 and draws 5 to the right, so pixel 12,10 lies on the line and shows
    // whether the picture survives the repeated setMode.
    s.drawFigure("c12bm10,10r5");
    s.setMode(ScreenMode::Graphics);
    EXPECT_EQ(s.pixel(12, 10), 12);
    EXPECT_EQ(s.palette()[0], 8);
}

// Foregrounds from 16 up blink in the colour 16 lower: 20 shows as 4 and 30 as 14. Backgrounds are
// taken modulo 8, so 8 shows as 0.
TEST(TextScreen, ColoursBlinkAndBackgroundsModuloEight)
{
    struct Case {
        int fg;
        std::uint8_t shown;
        bool blink;
    };
    for (const Case c : {Case{15, 15, false}, {20, 4, true}, {30, 14, true}, {26, 10, true}, {7, 7, false}}) {
        Screen s;
        s.setColor(15, 8);
        s.clear();
        s.setColor(c.fg);
        print(s, "X");
        const TextCell& cell = s.cell(1, 1);
        EXPECT_EQ(cell.fg, c.shown) << c.fg;
        EXPECT_EQ(cell.blink, c.blink) << c.fg;
        EXPECT_EQ(cell.bg, 0) << "background 8 shows as black";
        EXPECT_EQ(s.cell(25, 80).bg, 0);
    }
}

TEST(TextScreen, EightyCharacterLineFillsItsRowExactly)
{
    Screen s;
    s.locate(14, 1);
    // The newline after a full row must move down one row, not two: column 80 leaves the cursor
    // pending instead of wrapping at once.
    printLine(s, std::string(80, 'x'));
    EXPECT_EQ(s.cursor().row, 15);
    EXPECT_EQ(s.cursor().column, 1);
    EXPECT_EQ(rowText(s, 14), std::string(80, 'x'));
    EXPECT_EQ(rowText(s, 15), std::string(80, ' '));
}

TEST(TextScreen, LocateRowKeepsAColumnNearTheEndSoALongTextStartsBelow)
{
    Screen s;
    s.locate(13, 68);
    print(s, "0123456789");
    EXPECT_EQ(s.cursor().column, 78);
    // Giving the row alone leaves the column at 68 + 10 = 78. Three columns remain there, too few
    // for 77 characters, so the text starts on row 6 and its newline ends on row 7.
    s.locate(5);
    EXPECT_EQ(s.cursor().row, 5);
    EXPECT_EQ(s.cursor().column, 78);
    printLine(s, std::string(77, 'y'));
    EXPECT_EQ(cellsText(s, 6, 1, 77), std::string(77, 'y'));
    EXPECT_EQ(cellsText(s, 5, 78, 80), "   ");
    EXPECT_EQ(s.cursor().row, 7);
    EXPECT_EQ(s.cursor().column, 1);
}

// After column 80 the stored cursor stays on its row at column 81 (73 + 8), while cursorRow and
// cursorColumn already report the place where the next character goes.
TEST(TextScreen, PendingColumnAfterColumnEighty)
{
    Screen s;
    s.locate(3, 73);
    print(s, "abcdefgh");
    EXPECT_EQ(s.cursor().column, 81);
    EXPECT_EQ(s.cursorRow(), 4);
    EXPECT_EQ(s.cursorColumn(), 1);
    print(s, "z");
    EXPECT_EQ(s.cell(4, 1).ch, 'z');
    EXPECT_EQ(cellsText(s, 3, 73, 80), "abcdefgh");

    // On rows 24 and 25 the pending cursor reports row 24: a newline there scrolls.
    for (int row : {24, 25}) {
        Screen p;
        p.locate(row, 80);
        print(p, "q");
        EXPECT_EQ(p.cursorRow(), 24) << row;
        EXPECT_EQ(p.cursorColumn(), 1) << row;
    }
}

TEST(TextScreen, ATextThatDoesNotFitStartsOnTheNextRowAndLongTextsWrap)
{
    Screen s;
    s.locate(2, 75);
    print(s, "1234567");  // 6 columns left: starts on row 3
    EXPECT_EQ(cellsText(s, 2, 75, 80), "      ");
    EXPECT_EQ(cellsText(s, 3, 1, 7), "1234567");

    Screen w;
    w.locate(2, 1);
    // Starting below would not help a text longer than a row, so it fills the 80 columns and
    // leaves 85 - 80 = 5 for the next row.
    print(w, std::string(85, 'w'));
    EXPECT_EQ(rowText(w, 2), std::string(80, 'w'));
    EXPECT_EQ(cellsText(w, 3, 1, 6), "wwwww ");

    Screen e;
    e.locate(2, 70);
    // An empty text neither moves the cursor nor starts a new row; the one step down comes from
    // the printLine.
    print(e, "");
    printLine(e, "");
    EXPECT_EQ(e.cursor().row, 3);
    EXPECT_EQ(e.cursor().column, 1);
}

// Row 25 stays put while the rows above it scroll, whichever of the two bottom rows the newline
// was written on. Row 1 is lost and the cursor ends on row 24.
TEST(TextScreen, NewlineOnRows24And25ScrollsRowsOneTo24AndKeepsRow25)
{
    for (int row : {24, 25}) {
        Screen s;
        s.setColor(15, 1);
        s.clear();
        for (int r = 1; r <= 25; ++r) {
            s.locate(r, 1);
            print(s, "row" + std::to_string(r));
        }
        // Colours other than those of the clear show that the new blank row takes the current
        // ones.
        s.setColor(14, 3);
        s.locate(row, 10);
        printLine(s, "!");
        EXPECT_EQ(cellsText(s, 1, 1, 4), "row2") << row;
        EXPECT_EQ(cellsText(s, 23, 1, 5), "row24") << row;
        EXPECT_EQ(rowText(s, 24), std::string(80, ' ')) << row;
        EXPECT_EQ(s.cell(24, 1).bg, 3) << "blank row in the current colours";
        EXPECT_EQ(s.cell(24, 1).fg, 14);
        EXPECT_EQ(s.cursor().row, 24);
        EXPECT_EQ(s.cursor().column, 1);
        if (row == 25) {
            // The mark was written at column 10 of row 25, after "row25" and four blanks, and did
            // not scroll away.
            EXPECT_EQ(cellsText(s, 25, 1, 11), "row25    ! ");
        } else {
            EXPECT_EQ(cellsText(s, 25, 1, 6), "row25 ");
            EXPECT_EQ(cellsText(s, 23, 10, 10), "!") << "the written row moved up";
        }
    }
}

// Writing on the bottom row is harmless as long as no newline follows: the 27 characters from
// column 26 end at 52.
TEST(TextScreen, PromptOnRow25DoesNotScroll)
{
    Screen s;
    s.locate(24, 1);
    print(s, "keep");
    s.locate(25, 26);
    print(s, "**** SPACE to continue ****");
    EXPECT_EQ(cellsText(s, 25, 26, 52), "**** SPACE to continue ****");
    EXPECT_EQ(cellsText(s, 24, 1, 4), "keep");
    EXPECT_EQ(s.cursor().column, 53);
}

TEST(TextScreen, LowCodesAreGlyphs)
{
    Screen s;
    // Codes below 32 take a cell like any letter and are not obeyed as control codes.
    print(s, "\x01↑↓");
    EXPECT_EQ(s.cell(1, 1).ch, 1);
    EXPECT_EQ(s.cell(1, 2).ch, 24);
    EXPECT_EQ(s.cell(1, 3).ch, 25);
    EXPECT_EQ(s.cursor().column, 4);
    EXPECT_EQ(cellsText(s, 1, 1, 3), "☺↑↓");
}

TEST(TextScreen, ClearBlanksRow25AndHomesTheCursor)
{
    Screen s;
    s.locate(25, 1);
    print(s, "x");
    s.setColor(15, 9);
    s.clear();
    EXPECT_EQ(s.cell(25, 1).ch, ' ');
    // Background 9 shows as 9 - 8 = 1.
    EXPECT_EQ(s.cell(25, 1).bg, 1);
    EXPECT_EQ(s.cursor().row, 1);
    EXPECT_EQ(s.cursor().column, 1);
}

TEST(TextScreen, ModeSwitchResetsColoursCursorShapeButNotVisibility)
{
    Screen s;
    s.locate(9, 1, 0, 0, 0);
    s.setColor(15, 1);
    s.setMode(ScreenMode::Graphics);
    EXPECT_EQ(s.foreground(), 15);
    EXPECT_EQ(s.background(), 0);
    EXPECT_EQ(s.pen().x, 320);
    EXPECT_EQ(s.pen().y, 175);
    s.setMode(ScreenMode::Text);
    EXPECT_EQ(s.foreground(), 7);
    EXPECT_EQ(s.background(), 0);
    EXPECT_EQ(s.cursor().start, 7);
    EXPECT_EQ(s.cursor().stop, 7);
    EXPECT_FALSE(s.cursor().visible);
    EXPECT_EQ(s.cell(9, 1).fg, 7);
}

} // namespace
} // namespace acidbase::test
