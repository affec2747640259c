/*
 * Checks that the blink phase and the time of the next turn follow from the clock time alone, with
 * glyphs and cursor turning together.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "hosts/picture/blink.hpp"

namespace acidbase::picture {
namespace {

using namespace std::chrono_literals;

// Sixteen frames of a 60 Hz display shown, sixteen hidden.
TEST(BlinkClock, TurnsEverySixteenFramesOfSixtyHertz)
{
    // Whole nanoseconds cut a frame to 16,666,666, which loses about 11 ns over sixteen frames;
    // the tolerance of 16 ns covers that.
    const Nanos frame = Nanos(1'000'000'000) / 60;
    EXPECT_LT(std::chrono::abs(blinkHalfPeriod - 16 * frame), 16ns);

    // A turn belongs to the phase it starts. Three seconds are 11.25 half periods, so eleven turns
    // have passed: an odd number, hidden.
    const struct {
        Nanos at;
        bool shown;
        Nanos nextTurn;
    } cases[] = {
        {0ns, true, blinkHalfPeriod},
        {blinkHalfPeriod - 1ns, true, blinkHalfPeriod},
        {blinkHalfPeriod, false, 2 * blinkHalfPeriod},
        {2 * blinkHalfPeriod - 1ns, false, 2 * blinkHalfPeriod},
        {2 * blinkHalfPeriod, true, 3 * blinkHalfPeriod},
        {3s, false, 12 * blinkHalfPeriod},  // in the twelfth half period
    };
    for (const auto& c : cases) {
        const BlinkPhase phase = blinkPhaseAt(c.at);
        EXPECT_EQ(phase.glyphs, c.shown) << c.at.count();
        EXPECT_EQ(phase.cursor, c.shown) << c.at.count();
        EXPECT_EQ(nextBlinkTurn(c.at), c.nextTurn) << c.at.count();
        EXPECT_EQ(blinkTurn(nextBlinkTurn(c.at)), blinkTurn(c.at) + 1) << c.at.count();
    }
}

} // namespace
} // namespace acidbase::picture
