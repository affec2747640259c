#include <gtest/gtest.h>

#include "console/console.hpp"
#include "hosts/headless/headless_host.hpp"
#include "support/harness.hpp"

namespace acidbase::test {
namespace {

TEST(Pace, EveryWaitRestAndToneLastsPaceTimesAsLong)
{
    for (const int pace : {1, 2, 10}) {
        headless::HeadlessHost host;
        Console console(host, {.pace = pace});
        console.speaker().keepLog(true);
        console.sleepSeconds(5);
        EXPECT_EQ(ticksAt(host.now()), 91 * pace) << pace;
        const std::int64_t start = stepsAt(host.now());
        console.tone(50, 2);
        EXPECT_EQ(stepsAt(host.now()), start) << "a tone still returns at once";
        console.restTwentieth();
        const auto log = console.speaker().log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0], (SoundItem{start, start + 66 * pace, 50})) << pace;
        EXPECT_EQ(log[1], (SoundItem{start + 66 * pace, start + 126 * pace, 0})) << pace;
        // The rest ends as it does at the lesson's pace, stretched: once no
        // more than `pace` steps are left.
        EXPECT_EQ(stepsAt(host.now()), start + 126 * pace - pace) << pace;
    }
}

TEST(Pace, AKeyStillEndsASlowWaitAtOnce)
{
    headless::HeadlessHost host;
    Console console(host, {.pace = 10});
    host.pressAt(seconds(2), " ");
    console.sleepSeconds(8);
    EXPECT_EQ(host.now(), seconds(2));
    EXPECT_EQ(console.readKey(), " ");
}

TEST(SteadyBlink, BlinkingTextIsShownSteadilyBrighterAndUnderlined)
{
    struct Case {
        int foreground;
        bool steady;
        TextCell letter, blank;
    };
    const Case table[] = {
        {20, false, {'A', 4, 0, true, false}, {' ', 4, 0, true, false}},
        {20, true, {'A', 12, 0, false, true}, {' ', 12, 0, false, false}},
        {26, true, {'A', 10, 0, false, true}, {' ', 10, 0, false, false}},
        {30, true, {'A', 14, 0, false, true}, {' ', 14, 0, false, false}},
        {14, true, {'A', 14, 0, false, false}, {' ', 14, 0, false, false}},
    };
    for (const Case& c : table) {
        Screen screen;
        screen.setSteadyBlink(c.steady);
        screen.setColor(c.foreground, 8);
        screen.clear();
        EXPECT_EQ(screen.cell(10, 10), c.blank) << c.foreground << " cleared";
        screen.printText("A ");
        EXPECT_EQ(screen.cell(1, 1), c.letter) << c.foreground;
        EXPECT_EQ(screen.cell(1, 2), c.blank) << c.foreground << " a written blank";
    }
}

TEST(SteadyBlink, OnlyCharactersOfTextAreUnderlined)
{
    // Box drawing, shades and blocks (176-223) make pictures such as block
    // letters, which a line at the cell's foot would cut through.
    struct Case {
        std::uint8_t ch;
        bool underlined;
    };
    const Case table[] = {
        {'A', true}, {'-', true}, {24, true},  {175, true},  {224, true},  {254, true},
        {' ', false}, {0, false},  {255, false}, {176, false}, {196, false}, {219, false}, {223, false},
    };
    for (const Case& c : table) {
        Screen screen;
        screen.setSteadyBlink(true);
        screen.setColor(20, 1);
        screen.printText(std::string(1, static_cast<char>(c.ch)));
        EXPECT_EQ(screen.cell(1, 1), (TextCell{c.ch, 12, 1, false, c.underlined})) << int(c.ch);
    }
}

} // namespace
} // namespace acidbase::test
