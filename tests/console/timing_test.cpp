/*
 * Checks how long waits, tones and rests last, and what keys do to them, on the headless host's
 * own clock. Waits end on clock ticks, about 18.2 a second, while sounds are laid out in the
 * speaker's finer steps, about 582.6 a second. Keys are scheduled on the host before the call that
 * should meet them; the tests then read the clock, the key queue and the speaker's log.
 */
#include <gtest/gtest.h>

#include "console/console.hpp"
#include "hosts/headless/headless_host.hpp"
#include "support/harness.hpp"

namespace acidbase::test {
namespace {

struct Timing : ::testing::Test {
    HeadlessHost host;
    // Declared after `host`, which it refers to, so it is built later and destroyed first.
    Console console{host};
    // The sound tests read the speaker's log afterwards, so it must be kept from the start.
    Timing() { console.speaker().keepLog(true); }
    double elapsed(Nanos from) { return std::chrono::duration<double>(host.now() - from).count(); }
};

TEST_F(Timing, SleepSecondsLastsItsTicks)
{
    // Seconds times 18.2, rounded to the nearest tick: 3 s is 54.6 and lasts 55, while 4 s is 72.8
    // and lasts 73.
    const std::pair<int, std::int64_t> table[] = {{1, 18}, {2, 36}, {3, 55}, {4, 73}, {5, 91}, {6, 109}, {8, 146}};
    for (const auto& [n, ticks] : table) {
        const std::int64_t start = ticksAt(host.now());
        console.sleepSeconds(n);
        EXPECT_EQ(ticksAt(host.now()) - start, ticks) << n;
        EXPECT_EQ(host.now(), startOfTick(ticksAt(host.now()))) << "ends on a tick";
    }
}

TEST_F(Timing, TheFirstTickComesWithinOneTickOfTheCall)
{
    // Puts the clock 40 ms past a tick. The next tick then counts as the first of the 18, so the
    // wait lasts 17 whole ticks and a part of one.
    host.pressAt(startOfTick(3) + 40ms, "x");
    console.sleepSeconds(0);  // ends on the key
    // Takes the key out so that the queue is empty before the measured wait.
    console.readKey();
    const Nanos start = host.now();
    console.sleepSeconds(1);
    const double s = elapsed(start);
    EXPECT_GT(s, 17 * 0.054925);
    EXPECT_LE(s, 18 * 0.054925);
}

TEST_F(Timing, AKeyGoingDownEndsTheWaitAndStaysQueued)
{
    host.pressAt(seconds(2), " ");
    console.sleepSeconds(5);
    EXPECT_EQ(host.now(), seconds(2));
    EXPECT_EQ(console.readKey(), " ");
    EXPECT_EQ(console.readKey(), "");
}

TEST_F(Timing, KeysAlreadyQueuedDoNotEndTheWait)
{
    host.press("b");
    // Moves the key into the queue before the wait begins; it is a key arriving during the wait
    // that would cut it short.
    console.pollEvents();
    ASSERT_EQ(console.keyQueue().size(), 1u);
    console.sleepSeconds(5);
    EXPECT_EQ(ticksAt(host.now()), 91);
    EXPECT_EQ(console.readKey(), "b");
}

TEST_F(Timing, AModifierAloneEndsTheWaitAndQueuesNothing)
{
    // An empty key stands for a press that yields no character.
    host.pressAt(seconds(1), "");
    console.sleepSeconds(5);
    EXPECT_EQ(host.now(), seconds(1));
    EXPECT_TRUE(console.keyQueue().empty());
}

TEST_F(Timing, ToneReturnsAtOnceAndARestAfterItEndsAfterBoth)
{
    console.tone(50, 2);
    EXPECT_EQ(host.now(), Nanos(0));
    console.restTwentieth();
    // 66 steps of tone and 60 of rest make 126, and 126 / 582.6 is 0.216 s.
    EXPECT_NEAR(elapsed(Nanos(0)), 0.216, 0.003);
    const auto log = console.speaker().log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], (SoundItem{0, 66, 50}));
    EXPECT_EQ(log[1], (SoundItem{66, 126, 0}));
}

TEST_F(Timing, TonesAndRestsFollowEachOtherWithoutOverlapOrDrift)
{
    // A traced step: tone, then three rests; twenty of them in a row.
    for (int i = 1; i <= 20; ++i) {
        console.tone(40 + i, 2);
        for (int j = 0; j < 3; ++j) console.restTwentieth();
    }
    const auto log = console.speaker().log();
    ASSERT_EQ(log.size(), 80u);
    for (std::size_t k = 1; k < log.size(); ++k) EXPECT_EQ(log[k].start, log[k - 1].end) << k;
    // Each round is 66 + 3 * 60 = 246 steps, or 0.4222 s; a rounding error in each round would add
    // up over twenty.
    EXPECT_EQ(log.back().end, 20 * (66 + 180));
    EXPECT_NEAR(elapsed(Nanos(0)), 20 * 0.4222, 0.01);
}

TEST_F(Timing, TwoTonesInARowTheSecondBeginsWhenTheFirstEnds)
{
    console.tone(40, 2);
    console.tone(60, 2);
    const auto log = console.speaker().log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].start, 66);
    // The call may return a little before the first tone's end at step 66, hence the slack of two
    // steps.
    EXPECT_GE(stepsAt(host.now()), 64) << "the second tone waited for the first";
}

// Unlike sleepSeconds, a rest runs its full 60 steps, 0.103 s, whatever keys arrive.
TEST_F(Timing, RestsAreNotCutShortAndKeysStayQueued)
{
    host.pressAt(20ms, "q");
    host.pressAt(40ms, extendedKey(scan::Up));
    console.restTwentieth();
    EXPECT_NEAR(elapsed(Nanos(0)), 0.103, 0.003);
    EXPECT_EQ(console.readKey(), "q");
    EXPECT_EQ(console.readKey(), extendedKey(scan::Up));
}

TEST_F(Timing, F10IsSwallowedOnceTheTrapIsEnabled)
{
    int fired = 0;
    // Arming alone catches nothing; the key is trapped once enableMenuKeyTrap has been called.
    console.armMenuKeyTrap(functionKey(10), [&] { ++fired; });
    host.press(functionKey(10));
    EXPECT_EQ(console.readKey(), functionKey(10)) << "not yet enabled: an ordinary key";
    console.enableMenuKeyTrap();
    host.press(functionKey(10));
    // Two presses in a row run the handler once, yet neither reaches readKey, which returns the
    // "1" behind them.
    host.press(functionKey(10));
    host.press("1");
    EXPECT_EQ(console.readKey(), "1");
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(console.readKey(), "");
}

TEST_F(Timing, F10DuringARestFiresAfterTheRest)
{
    struct Fired {};
    // The exception leaves through restTwentieth itself, and the clock below shows that the rest
    // had run out by then.
    console.armMenuKeyTrap(functionKey(10), [] { throw Fired{}; });
    console.enableMenuKeyTrap();
    host.pressAt(10ms, functionKey(10));
    EXPECT_THROW(console.restTwentieth(), Fired);
    EXPECT_NEAR(elapsed(Nanos(0)), 0.103, 0.003);
}

} // namespace
} // namespace acidbase::test
