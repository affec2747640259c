/*
 * Paints the first page of a chapter with steady blinking off and on, in two colour modes, and
 * compares the bytes written for the two blink phases. The same bytes then go through a tracker,
 * which rebuilds the cells a terminal would show. Those cells are held against the page for
 * underlining and against the picture for characters.
 */
#include <gtest/gtest.h>

#include "chapters/chapters.hpp"
#include "hosts/terminal/terminal_painter.hpp"
#include "hosts/terminal/tracker.hpp"
#include "hosts/terminal/xterm_capabilities.hpp"
#include "support/harness.hpp"

namespace acidbase::terminal {
namespace {

TEST(SteadyBlinkTerminal, APageThatBlinksIsWrittenTheSameInBothPhasesWithItsTextUnderlined)
{
    for (const ColourMode mode : {ColourMode::TrueColour, ColourMode::Eight}) {
        for (const bool steady : {false, true}) {
            const Screen page = test::firstPageOf(respiratoryAcidosisChapter, {.steadyBlink = steady});
            const Picture picture = pictureOf(page);
            EXPECT_EQ(picture.blinks, !steady);
            // Each phase has a painter of its own, so neither output can depend on what was
            // painted before it.
            Painter on(xtermCapabilities(mode)), off(xtermCapabilities(mode));
            const std::string shown = on.paint(picture, true);
            // Both sides are booleans: equal bytes are required when steady, and differing bytes
            // when not.
            EXPECT_EQ(shown == off.paint(picture, false), steady) << "steady: " << steady;

            // What the terminal shows: underlined exactly where the text is
            // shown steadily, in the brighter colour.
            test::Tracker tracker;
            tracker.feed(shown);
            EXPECT_TRUE(tracker.unknown.empty());
            int underlined = 0;
            for (int r = 1; r <= Screen::rows; ++r)
                for (int c = 1; c <= Screen::columns; ++c) {
                    ASSERT_EQ(tracker.at(r, c).underline, page.cell(r, c).underline) << r << "," << c;
                    ASSERT_EQ(tracker.at(r, c).ch, picture.at(r, c).ch) << r << "," << c;
                    underlined += tracker.at(r, c).underline;
                }
            // The cell-by-cell comparison would also pass on a page with no underlining at all, so
            // the count makes sure the steady page has some and the blinking one none.
            EXPECT_EQ(underlined > 0, steady);
            if (steady && mode == ColourMode::TrueColour) {
                EXPECT_EQ(tracker.at(13, 52).fg, colourRgb(12)) << "the red arrow, light red";
            }
        }
    }
}

} // namespace
} // namespace acidbase::terminal
