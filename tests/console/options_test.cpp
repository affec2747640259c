#include <gtest/gtest.h>

#include "console/console.hpp"
#include "hosts/headless/headless_host.hpp"
#include "console/program_end.hpp"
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

// Every timed operation started off the tick and off the step, at the
// lesson's pace and three times slower: the speaker's items to the step and
// the moments the waits end to the nanosecond. The waits end on the paced
// clock's ticks (a paced tick is `pace` ticks long, counted from start-up);
// tones and rests are placed in the speaker's own steps and last `pace` times
// their steps.
TEST(Pace, WaitsRestsAndTonesEndOnTheExactStepAndTick)
{
    struct Case {
        int pace;
        std::vector<SoundItem> sounds;
        Nanos afterTones, afterRest, afterSleep, breakKeysFrom;
    };
    const Case table[] = {
        {1,
         {{582, 648, 50}, {648, 714, 45}, {714, 774, 0}},
         Nanos(1'110'514'844), Nanos(1'326'782'032), Nanos(2'306'850'000), Nanos(2'806'850'000)},
        {3,
         {{582, 780, 50}, {780, 978, 45}, {978, 1158, 0}},
         Nanos(1'333'647'657), Nanos(1'982'449'219), Nanos(4'943'250'000), Nanos(6'443'250'000)},
    };
    for (const Case& c : table) {
        HeadlessHost host;
        Console console(host, {.pace = c.pace});
        console.speaker().keepLog(true);
        // 1 s is 18.2 ticks and 582.6 steps from start-up.
        host.pressAt(seconds(1), "x");
        console.sleepSeconds(0);
        console.readKey();
        console.tone(50, 2);
        console.tone(45, 2);
        EXPECT_EQ(host.now(), c.afterTones) << c.pace << ": the second tone waits for the first to play out";
        console.restTwentieth();
        EXPECT_EQ(host.now(), c.afterRest) << c.pace;
        EXPECT_EQ(console.speaker().log(), c.sounds) << c.pace;
        console.sleepSeconds(1);
        EXPECT_EQ(host.now(), c.afterSleep) << c.pace;
        // Ctrl+C at the prompt: only a key after the short pause ends the program.
        host.press(charKey(3));
        host.pressAt(c.breakKeysFrom, "x");
        host.pressAt(c.breakKeysFrom + 1ns, " ");
        EXPECT_EQ(endStatus(console, [](Console& con) { con.inputInteger("? "); }), 0);
        EXPECT_EQ(host.now(), c.breakKeysFrom + 1ns) << c.pace;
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
