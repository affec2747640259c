#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <set>

#include "kit/diagram.hpp"
#include "kit/pacing.hpp"
#include "support/golden.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"

namespace acidbase::test {
namespace {

// Collects coordinates as well as a count, so a test can check both where a colour lies and how
// much of it there is.
std::set<std::pair<int, int>> pixelsOf(const Screen& s, int colour)
{
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < Screen::height; ++y)
        for (int x = 0; x < Screen::width; ++x)
            if (s.pixel(x, y) == colour) out.insert({x, y});
    return out;
}

TEST(Diagram, OpenedPage)
{
    test::Run r;
    r.t.setColor(15, 1);
    openDiagramPage(r.t);
    const Screen& s = r.t.screen();
    // Colour 0 is shown as dark blue through the palette, while background pixels still read as 0
    // in the checks below.
    EXPECT_EQ(s.shownColour(0), (Rgb{0, 0, 85}));
    // The green band, four pixels wide, and nothing else green.
    const auto green = pixelsOf(s, 2);
    for (const auto& [x, y] : green) EXPECT_TRUE(x < 4 || x > 635 || y < 4 || y > 345) << x << "," << y;
    // The screen less its inside: 224000 - 216144 = 7856 pixels. With the position check above,
    // this proves the band has no gaps.
    EXPECT_EQ(green.size(), static_cast<std::size_t>(640 * 350 - 632 * 342));
    // Frame, ticks and the 3 by 3 normal point, white.
    for (auto [x, y] : {std::pair{80, 70}, {560, 280}, {80, 175}, {75, 175}, {320, 285}, {320, 280}, {319, 174}, {321, 176}, {320, 175}})
        EXPECT_EQ(s.pixel(x, y), 15) << x << "," << y;
    // These points lie just off the shapes: the left tick ends at x 75, the lower one at y 285,
    // and the normal point spans 319 to 321 by 174 to 176.
    for (auto [x, y] : {std::pair{74, 175}, {320, 286}, {318, 175}, {322, 175}, {320, 173}, {81, 71}}) EXPECT_EQ(s.pixel(x, y), 0) << x << "," << y;
    EXPECT_EQ(cellsText(s, 6, 3, 8), "Plasma");
    EXPECT_EQ(cellsText(s, 13, 2, 8), "24 mmol");
    EXPECT_EQ(s.cell(13, 2).fg, 10);
    EXPECT_EQ(cellsText(s, 22, 25, 57), "Acidotic       7.4      Alkalotic");
    EXPECT_EQ(s.cell(22, 25).fg, 12);
    EXPECT_EQ(s.cell(22, 40).fg, 10);
    EXPECT_EQ(s.cell(22, 49).fg, 11);
    EXPECT_EQ(cellsText(s, 23, 37, 45), "plasma pH");
    EXPECT_EQ(s.cursor().row, 24);
    EXPECT_EQ(s.cursor().column, 1);
    EXPECT_EQ(s.pen().x, 320);
    EXPECT_EQ(s.pen().y, 175);
    EXPECT_EQ(s.foreground(), 15);
}

// Where each row of the table runs, and whether it is traced or redrawn.
struct Line {
    int row;
    bool traced;
    PixelPoint from, to;
};

constexpr Line lines[] = {
    {1, true, {320, 175}, {280, 155}},  {2, false, {320, 175}, {280, 155}},  {3, true, {280, 155}, {316, 137}},
    {4, true, {320, 175}, {360, 195}},  {5, false, {320, 175}, {360, 195}},  {6, true, {360, 195}, {324, 213}},
    {7, true, {320, 175}, {280, 195}},  {8, false, {320, 175}, {280, 195}},  {9, true, {280, 195}, {316, 213}},
    {10, true, {320, 175}, {360, 155}}, {11, false, {320, 175}, {360, 155}}, {12, true, {360, 155}, {324, 137}},
};

TEST(Diagram, EveryTracedTrajectoryEndsWhereTheTableSays)
{
    // Equal sizes make sure that a trajectory added to the table cannot go untested here.
    ASSERT_EQ(std::size(lines), trajectories.size());
    for (const Line& line : lines) {
        const Trajectory& table = trajectory(line.row);
        test::Run r;
        openDiagramPage(r.t);
        // A compensation starts where another line ended, so the redrawn row before it brings the
        // pen there: row 3 needs row 2, which ends at (280, 155).
        if (line.from != PixelPoint{320, 175}) redrawTrajectory(r.t, line.row - 1);
        ASSERT_EQ(penOf(r.t.screen()), line.from) << line.row;
        const Nanos start = r.host.now();
        if (line.traced) {
            traceTrajectory(r.t, line.row);
        } else {
            redrawTrajectory(r.t, line.row);
        }
        EXPECT_EQ(penOf(r.t.screen()), line.to) << line.row;
        const auto log = r.t.speaker().log();
        if (!line.traced) {
            EXPECT_TRUE(log.empty()) << line.row;
            EXPECT_EQ(r.host.now(), start);
            continue;
        }
        // Each step logs four entries with its tone first, so step 3 has its tone at index 8.
        // Steps count from 1, which puts the first tone one toneStep away from firstTone.
        ASSERT_EQ(log.size(), static_cast<std::size_t>(4 * table.steps)) << line.row;
        for (int i = 1; i <= table.steps; ++i) {
            const SoundItem& tone = log[static_cast<std::size_t>(4 * (i - 1))];
            EXPECT_EQ(tone.frequency, table.firstTone + table.toneStep * i);
            EXPECT_EQ(tone.end - tone.start, 66);
        }
        // The time per step fits a tone of about 0.113 s and three rests of about 0.103 s: 0.113 +
        // 0.309 = 0.422 s.
        EXPECT_NEAR(std::chrono::duration<double>(r.host.now() - start).count(), table.steps * 0.4222, 0.01) << line.row;
    }
}

TEST(Diagram, CompensationsEndShortOfTheNormalPh)
{
    // Four pixels short of pH 7.4, 38 pixels off the normal level; the test
    // above runs each line to the end written here.
    int compensations = 0;
    for (const Line& line : lines) {
        // Traced rows that leave from another point than the normal one are the compensations: 3,
        // 6, 9 and 12. Row 3 ends at (316, 137), which is 4 from 320 and 38 from 175.
        if (!line.traced || line.from == PixelPoint{320, 175}) continue;
        ++compensations;
        EXPECT_EQ(std::abs(line.to.x - 320), 4) << line.row;
        EXPECT_EQ(std::abs(line.to.y - 175), 38) << line.row;
    }
    // Without this count the test would pass even if the filter above let no row through.
    EXPECT_EQ(compensations, 4);
    // The traced trajectory's first pixel is the far end of the redrawn line.
    test::Run r;
    openDiagramPage(r.t);
    redrawTrajectory(r.t, 2);
    traceTrajectory(r.t, 3);
    EXPECT_EQ(r.t.screen().pixel(280, 155), 10);
    EXPECT_EQ(r.t.screen().pixel(281, 154), 10);
    EXPECT_EQ(r.t.screen().pixel(282, 154), 10);
    EXPECT_EQ(r.t.screen().pixel(281, 155), 12) << "the red line is still beside it";
}

TEST(Diagram, FirstTraceOpensFromTheNormalPoint)
{
    test::Run r;
    openDiagramPage(r.t);
    // Draws a single step directly, so the start of the line can be examined: it paints over part
    // of the white normal point and leaves (321, 174) white.
    r.t.drawFigure(trajectory(1).stepString);
    EXPECT_EQ(r.t.screen().pixel(320, 175), 12);
    EXPECT_EQ(r.t.screen().pixel(319, 174), 12);
    EXPECT_EQ(r.t.screen().pixel(318, 174), 12);
    EXPECT_EQ(r.t.screen().pixel(321, 174), 15);
}

TEST(Diagram, GoldenPageWithItsFirstTrajectory)
{
    test::Run r;
    openDiagramPage(r.t);
    r.t.captionText = diagramsOf(Disturbance::RespiratoryAcidosis).uncompensated;
    r.t.locate(2, 22);
    r.t.printLine(r.t.captionText);
    traceTrajectory(r.t, 1);
    const auto idles = r.converse(continuePrompt, {});
    ASSERT_EQ(idles.size(), 1u);
    const GoldenResult result = compareGolden(idles[0].screen, "diagram_respiratory_acidosis_uncompensated");
    EXPECT_TRUE(result.same) << result.message;
}

TEST(Diagram, CaptionsFitTheirRows)
{
    for (const LessonDiagrams& c : lessonDiagrams) {
        EXPECT_LE(22 + c.uncompensated.size() - 1, 80u);
        std::size_t width = 0;
        for (const CaptionPiece& p : c.compensation) width += p.text.size();
        EXPECT_LE(c.compensationColumn + width - 1, 80u);
        for (const EndCaption& e : c.endCaptions) EXPECT_LE(40 + e.text.size() - 1, 80u);
    }
}

// The diagram in words: each line as it is drawn, then a summary at the
// prompt, all from the lines' own geometry and tones.
TEST(Diagram, DescribedInWordsAsTracedAndSummedUpAtThePrompt)
{
    test::Run r;
    openDiagramPage(r.t);
    traceTrajectory(r.t, 1);
    r.converse(continuePrompt, {});
    // Screen y grows downwards: from (320, 175) to (280, 155) pH falls while bicarbonate rises.
    EXPECT_EQ(r.host.described, (std::vector<std::string>{
        "A red line is traced from the normal point: pH falls and bicarbonate rises, ending at pH below 7.4 (acidotic) and "
        "bicarbonate above 24 mmol; rising tones.",
        "The diagram: a line to pH below 7.4 (acidotic) and bicarbonate above 24 mmol.",
    }));

    // A compensation page: the line again, then its compensation from its end.
    r.host.described.clear();
    openDiagramPage(r.t);
    redrawTrajectory(r.t, 5);
    traceTrajectory(r.t, 6);
    r.converse(continuePrompt, {});
    EXPECT_EQ(r.host.described, (std::vector<std::string>{
        "A cyan line is drawn again from the normal point: pH rises and bicarbonate falls, ending at pH above 7.4 (alkalotic) "
        "and bicarbonate below 24 mmol.",
        "A green line is traced from where the last line ended: pH falls and bicarbonate falls, ending at pH close to 7.4 "
        "and bicarbonate below 24 mmol; falling tones.",
        "The diagram: the line to pH above 7.4 (alkalotic) and bicarbonate below 24 mmol; then a line to pH "
        "close to 7.4 and bicarbonate below 24 mmol.",
    }));
}

// Every disturbance's line and compensation, told by the way they go: the
// words follow the drawing, not a text kept beside it.
TEST(Diagram, EveryLineDescribedByItsDirection)
{
    struct Case {
        int row;
        const char* ph;
        const char* bicarbonate;
        const char* tones;
    };
    // Rows 2, 5, 8 and 11 are left out, as they run the same way as the rows before them.
    for (const Case& c : {Case{1, "falls", "rises", "rising"}, Case{3, "rises", "rises", "rising"}, Case{4, "rises", "falls", "falling"},
                          Case{6, "falls", "falls", "falling"}, Case{7, "falls", "falls", "falling"}, Case{9, "rises", "falls", "falling"},
                          Case{10, "rises", "rises", "rising"}, Case{12, "falls", "rises", "rising"}}) {
        // The start given is the normal point even for compensations; the checks look only at
        // directions and tones, not at the words for start or end.
        const std::string s = describeTrajectory(c.row, 320, 175, true);
        EXPECT_NE(s.find(std::string("pH ") + c.ph + " and bicarbonate " + c.bicarbonate), std::string::npos) << c.row << ": " << s;
        EXPECT_NE(s.find(std::string("; ") + c.tones + " tones."), std::string::npos) << c.row << ": " << s;
    }
    // False asks for the redrawn form, which must not speak of tones because a redrawn line makes
    // none.
    EXPECT_EQ(describeTrajectory(2, 320, 175, false).find("tones"), std::string::npos);
}

// A question about a lesson's diagram shows the lesson's own picture: the
// same pixels and tones, only the page's caption and end captions left out.
TEST(Diagram, PicturesWithoutTheirWordsAreTheLessonsPicturesLessTheWords)
{
    using Draw = void (*)(Tutorial&, const LessonDiagrams&, DiagramWords);
    for (const LessonDiagrams& d : lessonDiagrams)
        for (Draw draw : {Draw(drawUncompensatedDiagram), Draw(drawCompensationDiagram)}) {
            const bool compensation = draw == Draw(drawCompensationDiagram);
            // Where the page's own words stand, as cells.
            std::set<std::pair<int, int>> words;
            auto span = [&](int row, int column, std::size_t length) {
                for (std::size_t i = 0; i < length; ++i) words.insert({row, column + static_cast<int>(i)});
            };
            if (compensation) {
                std::size_t length = 0;
                for (const CaptionPiece& p : d.compensation) length += p.text.size();
                span(2, d.compensationColumn, length);
                for (const EndCaption& e : d.endCaptions) span(e.row, 40, e.text.size());
            } else {
                span(2, 22, d.uncompensated.size());
            }

            test::Run withWords, left;
            draw(withWords.t, d, DiagramWords::Written);
            draw(left.t, d, DiagramWords::Left);
            const Screen &w = withWords.t.screen(), &l = left.t.screen();
            ASSERT_EQ(l.mode(), ScreenMode::Graphics);
            const std::string page = std::string(d.uncompensated) + (compensation ? ", compensation" : "");
            int written = 0, leftInWords = 0;
            for (int y = 0; y < Screen::height; ++y)
                for (int x = 0; x < Screen::width; ++x) {
                    if (words.count({y / Screen::cellHeight + 1, x / Screen::cellWidth + 1}) != 0) {
                        leftInWords += l.pixel(x, y) != 0;
                        written += w.pixel(x, y) != 0;
                    } else {
                        ASSERT_EQ(l.pixel(x, y), w.pixel(x, y)) << page << " at " << x << "," << y;
                    }
                }
            EXPECT_EQ(leftInWords, 0) << page << ": pixels set where its words stand";
            EXPECT_GT(written, 0) << page << ": the words were drawn where they are looked for";
            EXPECT_EQ(l.palette(), w.palette());
            EXPECT_EQ(left.t.speaker().log(), withWords.t.speaker().log());
            EXPECT_EQ(left.host.now(), withWords.host.now());
            EXPECT_TRUE(left.t.captionText.empty()) << "the lesson's caption is its page's";
        }
}

} // namespace
} // namespace acidbase::test
