#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "console/speaker.hpp"

namespace acidbase::test {
namespace {

constexpr std::int64_t everything = INT64_MAX;

// A bell sounds over the queue: nothing the scripts wait for moves, and the
// audio thread finds it in the same schedule as the tones.
TEST(Speaker, ABellIsMixedInWithoutQueueing)
{
    Speaker speaker;
    const SoundItem tone = speaker.add(100, 200, 440);
    speaker.ring(150, 58);
    EXPECT_EQ(speaker.playedOutAt(150), 300);
    EXPECT_EQ(speaker.add(150, 50, 0).start, 300) << "the next item still follows the tone";
    const auto items = speaker.itemsBetween(0, everything);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], tone);
    EXPECT_NE(std::find(items.begin(), items.end(), SoundItem{150, 208, 0, true}), items.end());
    EXPECT_EQ(speaker.lastSoundEnd(), 300) << "a rest is no sound";

    speaker.ring(400, 58);
    EXPECT_EQ(speaker.lastSoundEnd(), 458);
    EXPECT_EQ(speaker.playedOutAt(400), 400);
}

TEST(Speaker, NothingHeldIsNoSound)
{
    Speaker speaker;
    EXPECT_EQ(speaker.lastSoundEnd(), INT64_MIN);
    speaker.add(0, 60, 0);
    EXPECT_EQ(speaker.lastSoundEnd(), INT64_MIN);
}

// With no audio device nothing reads the schedule: bells long over go as
// new sounds come, so a student who types wrong all day costs no memory.
TEST(Speaker, BellsLongOverAreForgotten)
{
    Speaker speaker;
    for (std::int64_t t = 0; t < 1'000'000; t += 100) speaker.ring(t, 58);
    EXPECT_LE(speaker.itemsBetween(INT64_MIN, everything).size(), static_cast<std::size_t>(Speaker::historySteps / 100 + 2));
    speaker.silence(2'000'000);
    EXPECT_TRUE(speaker.itemsBetween(2'000'000, everything).empty());
}

} // namespace
} // namespace acidbase::test
