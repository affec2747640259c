/*
 * Checks a four-row banner by reading the screen back after it is drawn. One test compares cells,
 * colours and cursor, one measures the texts in code page 437, where a byte is a column, and one
 * prints the separate letter blocks over the finished banner and expects no visible change.
 */
#include <gtest/gtest.h>

#include "console/cp437.hpp"
#include "kit/banner.hpp"
#include "support/harness.hpp"

namespace acidbase::test {
namespace {

TEST(EquationBanner, FillsRows15To18InGreenAndLeavesTheCursorBelow)
{
    test::Run r;
    r.t.setColor(15, 8);
    r.t.clear();
    const auto framesBefore = r.host.now();
    showEquationBanner(r.t);
    EXPECT_EQ(r.host.now(), framesBefore) << "it never waits";
    const Screen& s = r.t.screen();
    for (int row = 15; row <= 18; ++row) {
        EXPECT_EQ(cellsText(s, row, 1, 79), equationBanner[static_cast<std::size_t>(row - 15)]) << row;
        EXPECT_EQ(s.cell(row, 80).ch, ' ');
        EXPECT_EQ(colourRow(s, row).substr(0, 79), std::string(79, '2'));
        // The page was set with background 8, yet the banner's cells hold background 0.
        EXPECT_EQ(s.cell(row, 1).bg, 0);
    }
    EXPECT_EQ(rowText(s, 19), std::string(80, ' '));
    EXPECT_EQ(rowText(s, 14), std::string(80, ' '));
    EXPECT_EQ(s.cursor().row, 19);
    EXPECT_EQ(s.cursor().column, 1);
    // A letter printed afterwards shows that the foreground is 15 again once the green rows are
    // done.
    r.t.printText("x");
    EXPECT_EQ(s.cell(19, 1).fg, 15);
}

TEST(EquationBanner, TextsAre79CharactersOfTheBannerSet)
{
    for (std::string_view row : equationBanner) {
        const std::string cp = utf8ToCp437(row);
        EXPECT_EQ(cp.size(), 79u);
        for (char c : cp) EXPECT_NE(std::string_view(" \xDB\xDF\xDC<->").find(c), std::string_view::npos);
    }
}

TEST(EquationBanner, TheLetterBlocksMatchTheBanner)
{
    test::Run r;
    r.t.setColor(15, 8);
    r.t.clear();
    showEquationBanner(r.t);
    const std::string before = screenText(r.t.screen());
    // The blocks go to columns 1 to 13 and 70 to 77. A wrong width, offset or row would overwrite
    // other banner cells and change the text compared below.
    r.t.setColor(2);
    for (int i = 0; i < 4; ++i) {
        r.t.locate(15 + i, 1);
        r.t.printText(co2Block[static_cast<std::size_t>(i)]);
        r.t.locate(15 + i, 70);
        r.t.printText(hPlusBlock[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(screenText(r.t.screen()), before);
    for (int row = 15; row <= 18; ++row) EXPECT_EQ(colourRow(r.t.screen(), row).substr(0, 79), std::string(79, '2'));
    for (std::string_view b : co2Block) EXPECT_EQ(utf8ToCp437(b).size(), 13u);
    for (std::string_view b : hPlusBlock) EXPECT_EQ(utf8ToCp437(b).size(), 8u);
}

} // namespace
} // namespace acidbase::test
