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

// Each sentence as the script's own move would draw it, on a bare banner:
// the words follow the rows, columns and colours given, not the lesson.
TEST(Described, TheWordsFollowWhereAndHowTheMoveIsDrawn)
{
    const struct {
        std::string got, want;
    } table[] = {
        {describeBannerArrows(13, {52, 72}, "↑", 20), "Blinking red up arrows over HCO3 and H+."},
        {describeBannerArrows(20, {6}, "↓", 2), "A green down arrow under CO2."},
        {describeBannerArrows(13, {6, 30, 38}, "↑", 14), "Yellow up arrows over CO2, H2O and the equilibrium arrows."},
        {describeBannerArrows(20, {78}, "↓", 30), "A blinking yellow down arrow under H+."},  // beside the H+: the nearest term
        {describeGrowingArrow(20, 60, 22, 5), "A magenta arrow grows to the left below the equation, from HCO3 to H2O."},
        {describeLongArrow(12, 27, "<---------------------", 15), "A white arrow above the equilibrium arrows points to the left."},
        {describeBannerMove("CO2", 1, 4, 15, 10, 2), "CO2 rises out of the equation."},
        {describeBannerMove("CO2", 1, 4, 15, 10, 20), "CO2 rises out of the equation and blinks red."},
        {describeBannerMove("H+ H+ H+", 70, 1, 22, 17, 2), "H+ H+ H+ climbs into the equation's H+."},
        {describeBannerMove("H+ H+ H+", 70, 1, 17, 22, 2), "H+ H+ H+ falls away from the equation's H+."},
        {describeBannerMove("H+", 50, 1, 10, 15, 23), "H+ drops into the equation's HCO3, and the equation's HCO3 blinks grey."},
        {describeBannerWipe(5), "The equation's CO2 is wiped out."},
    };
    for (const auto& c : table) EXPECT_EQ(c.got, c.want);
}

} // namespace
} // namespace acidbase::test
