/*
 * Runs whole lessons and the title screen on a headless host under different ConsoleOptions and
 * compares what a student would see and hear. PagedRun plays a lesson through, pressing a space at
 * each prompt, and keeps the screens, their durations and the sounds; Notice stops the title
 * screen at its first wait for a key. The tests set a run with plain options beside one with
 * changed options and compare them page by page, once the size checks have shown that both stopped
 * at equally many prompts.
 */
#include <gtest/gtest.h>

#include "chapters/chapters.hpp"
#include "shell/shell.hpp"
#include "support/harness.hpp"

namespace acidbase::test {
namespace {

// A lesson run to its end with a key at the first tick after each prompt
// comes up, so that every page starts on a tick; at a slower pace the
// student is as much slower, and the ticks as much longer.
struct PagedRun {
    struct Page {
        Screen screen;
        std::int64_t steps;  // from the page's start to its prompt
    };
    std::vector<Page> pages;
    std::vector<SoundItem> sounds;
    // Gathered from each presented frame, not just from the screens at the prompts, so blinking in
    // the middle of a page counts too.
    bool everBlinked = false;

    PagedRun(ConsoleOptions options, void (*lesson)(Tutorial&))
    {
        headless::HeadlessHost host;
        Tutorial t(host, options);
        t.speaker().keepLog(true);
        std::int64_t start = 0;
        host.onPresent = [&](const Screen& s) {
            for (int r = 1; r <= Screen::rows; ++r)
                for (int c = 1; c <= Screen::columns; ++c) everBlinked = everBlinked || s.cell(r, c).blink;
        };
        host.onIdle = [&](headless::HeadlessHost& h) {
            pages.push_back({t.screen(), stepsAt(h.now()) - start});
            // Strictly later than now, even when the prompt comes up on a tick. The next page is
            // timed from this instant, not from the prompt, so the wait for the key belongs to no
            // page.
            const Nanos next = t.clock().startOfTick(t.clock().ticksAt(h.now()) + 1);
            start = stepsAt(next);
            h.pressAt(next, " ");
        };
        lesson(t);
        sounds = t.speaker().log();
    }
};

void expectSameScreen(const Screen& a, const Screen& b, std::size_t page)
{
    EXPECT_EQ(screenText(a), screenText(b)) << "page " << page;
    for (int r = 1; r <= Screen::rows; ++r) EXPECT_EQ(colourRow(a, r), colourRow(b, r)) << "page " << page << " row " << r;
    EXPECT_TRUE(a.pixels() == b.pixels()) << "page " << page;
    EXPECT_EQ(a.palette(), b.palette()) << "page " << page;
}

TEST(Pace, TwiceAsSlowDoublesEveryPageExactlyAndChangesNoScreen)
{
    for (void (*lesson)(Tutorial&) : {respiratoryAcidosisChapter, nonRespiratoryAlkalosisChapter}) {
        const PagedRun base({}, lesson), slow({.pace = 2}, lesson);
        ASSERT_EQ(slow.pages.size(), base.pages.size());
        for (std::size_t i = 0; i < base.pages.size(); ++i) {
            // Equality holds to the step: a page of 100 steps must take 200, with no rounding
            // allowed for.
            EXPECT_EQ(slow.pages[i].steps, 2 * base.pages[i].steps) << "page " << i + 1;
            expectSameScreen(slow.pages[i].screen, base.pages[i].screen, i + 1);
        }
        ASSERT_EQ(slow.sounds.size(), base.sounds.size());
        for (std::size_t i = 0; i < base.sounds.size(); ++i) {
            EXPECT_EQ(slow.sounds[i].frequency, base.sounds[i].frequency) << i;
            // The pitch stays and the length scales; start times are not compared.
            EXPECT_EQ(slow.sounds[i].end - slow.sounds[i].start, 2 * (base.sounds[i].end - base.sounds[i].start)) << i;
        }
    }
}

// The F10 notice and its prompt, at a pace; and when it came up.
struct Notice {
    Screen screen;
    Nanos at{};
    explicit Notice(int pace)
    {
        headless::HeadlessHost host;
        Tutorial t(host, {.pace = pace});
        host.onIdle = [&](headless::HeadlessHost& h) {
            at = h.now();
            throw HarnessStop{};
        };
        // Outside the try block: a stop at a key wait in here would let HarnessStop escape the
        // constructor.
        startUp(t);
        try {
            titleScreen(t);
        } catch (const HarnessStop&) {
        }
        screen = t.screen();
    }
};

TEST(Pace, TheTitleSaysSoOnlyWhenItIsNotOne)
{
    const Notice base(1);
    EXPECT_EQ(ticksAt(base.at), 91);
    for (const int pace : {2, 10}) {
        const Notice notice(pace);
        // At pace 2 the notice is due at tick 182 and at pace 10 at tick 910, counted in unpaced
        // ticks.
        EXPECT_EQ(ticksAt(notice.at), 91 * pace) << "the title box stands five seconds, paced";
        const std::string text = "Pace: " + std::to_string(pace) + " times slower";
        // Centred in 80 columns: the 20 characters for pace 2 start at offset 30, the 21 for pace
        // 10 at 29, since the division rounds down. Offsets count bytes of UTF-8, so the cells
        // before the text must each take one byte.
        EXPECT_EQ(rowText(notice.screen, 11), rowText(base.screen, 11).replace((80 - text.size()) / 2, text.size(), text)) << pace;
        for (int r = 1; r <= Screen::rows; ++r)
            if (r != 11) {
                EXPECT_EQ(rowText(notice.screen, r), rowText(base.screen, r)) << r;
            }
        EXPECT_EQ(notice.screen.cursor().row, base.screen.cursor().row);
        EXPECT_EQ(notice.screen.cursor().column, base.screen.cursor().column);
    }
}

TEST(SteadyBlink, ALessonThatBlinksShowsNoBlinkingCellButMarksItsBlinkingText)
{
    for (void (*lesson)(Tutorial&) : {respiratoryAcidosisChapter, nonRespiratoryAcidosisChapter}) {
        const PagedRun base({}, lesson), steady({.steadyBlink = true}, lesson);
        // Proves that the lesson blinks at all; otherwise the next check would pass whatever the
        // option did.
        EXPECT_TRUE(base.everBlinked);
        EXPECT_FALSE(steady.everBlinked) << "no frame shows a blinking cell";
        ASSERT_EQ(steady.pages.size(), base.pages.size());
        int marked = 0, brighterArt = 0;
        for (std::size_t i = 0; i < base.pages.size(); ++i) {
            const Screen &a = base.pages[i].screen, &b = steady.pages[i].screen;
            EXPECT_EQ(screenText(a), screenText(b)) << "page " << i + 1;
            for (int r = 1; r <= Screen::rows; ++r)
                for (int c = 1; c <= Screen::columns; ++c) {
                    const TextCell &x = a.cell(r, c), &y = b.cell(r, c);
                    // Blanks and the drawing characters of block letters get
                    // no line, only the brighter colour.
                    const bool text = x.ch != ' ' && x.ch != 0 && x.ch != 255 && (x.ch < 176 || x.ch > 223);
                    EXPECT_EQ(y.underline, x.blink && text) << "page " << i + 1 << " " << r << "," << c;
                    // Setting bit 3 turns colour 7 into 15 and leaves 12 as it is, so a cell that
                    // is already bright keeps its colour.
                    EXPECT_EQ(y.fg, x.blink ? (x.fg | 8) : x.fg) << "page " << i + 1 << " " << r << "," << c;
                    marked += y.underline;
                    brighterArt += x.blink && x.ch >= 176 && x.ch <= 223;
                }
        }
        EXPECT_GT(marked, 0);
        if (lesson == respiratoryAcidosisChapter) {
            EXPECT_GT(brighterArt, 0) << "the CO2 in block letters blinks";
        }
    }
}

} // namespace
} // namespace acidbase::test
