/*
 * Checks that sounds queued in steps come out as the right 16-bit samples. In the usual path a
 * test lists SoundItems, render turns them into a buffer, and measure finds the first and last
 * non-zero sample and counts the sign changes between them. Expected positions come from
 * startOfStep followed by SampleClock::sampleAt, so a tone is held to an exact sample, not to a
 * rounded length. An item covers its start step up to, but not including, its end step. The bell
 * test first rings through a Speaker and then renders the item it finds there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/clock.hpp"
#include "hosts/audio/sound_measure.hpp"
#include "hosts/audio/speaker_samples.hpp"

namespace acidbase::test {
namespace {

using namespace audio;

using namespace std::chrono_literals;

constexpr int rate = 48000;

std::vector<std::int16_t> render(const std::vector<SoundItem>& items, std::int64_t first, std::size_t count, SampleClock clock = {rate, Nanos{0}})
{
    // The filler is not zero, so a sample the renderer leaves unwritten counts as sound in measure
    // and breaks the silence checks.
    std::vector<std::int16_t> out(count, 1234);  // whatever the buffer held before
    renderSpeakerSamples(items, clock, first, out);
    return out;
}

TEST(SampleClock, SamplesAndTimesMapBothWaysWithoutDrift)
{
    // At 48 kHz a sample lasts 20833.33 ns, so the two directions have to round opposite ways.
    // Counted from the anchor, sample 1 maps to 20833 ns, and at 20834 ns sampleAt must already
    // give 2. The negative anchor keeps the rounding honest below zero too.
    const SampleClock clock{rate, Nanos(-31'415'926)};
    for (std::int64_t n : {std::int64_t{-100'000}, std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, std::int64_t{47'999}, std::int64_t{48'000},
                           std::int64_t{172'800'000}, std::int64_t{4'147'200'000}}) {  // up to a day
        EXPECT_EQ(clock.sampleAt(clock.timeOf(n)), n) << n;
        EXPECT_EQ(clock.sampleAt(clock.timeOf(n) + 1ns), n + 1) << n;  // timeOf is the first moment of the sample
    }
    // An hour of 48 kHz is exactly 172.8 million samples from any anchor.
    EXPECT_EQ(clock.sampleAt(clock.zero + std::chrono::hours(1)), 172'800'000);
}

TEST(SpeakerSamples, ToneIsASquareWaveOfItsFrequencyAndLength)
{
    // tone(50, 2): 66 steps, 0.113 s.
    const std::int64_t start = 1000;
    const SoundItem tone{start, start + 66, 50, false};
    const SampleClock clock{rate, Nanos{0}};
    const std::int64_t begin = clock.sampleAt(startOfStep(start)), end = clock.sampleAt(startOfStep(start + 66));
    // The 5000 extra samples leave room to see the silence after the tone.
    const auto samples = render({tone}, 0, static_cast<std::size_t>(end + 5000));
    const Sound m = measure(samples);
    EXPECT_EQ(m.first, begin);
    EXPECT_EQ(m.last, end - 1);
    // Both ends are rounded to a sample, so the length may be off by one sample.
    EXPECT_NEAR(static_cast<double>(m.length()) / rate, 66 * stepSeconds, 1.0 / rate);
    // 50 Hz for 0.1133 s: 11.3 half-waves, so 11 changes of sign.
    EXPECT_EQ(m.signChanges, 11);
    // Silence before and after it, whatever the buffer held.
    EXPECT_EQ(samples[static_cast<std::size_t>(begin - 1)], 0);
    EXPECT_EQ(samples[static_cast<std::size_t>(end)], 0);
}

TEST(SpeakerSamples, FrequenciesAreCountedInZeroCrossings)
{
    // A square wave changes sign twice a cycle: 37 Hz for ten seconds gives about 740 changes. One
    // more or less is allowed, because the start is no change and the end may cut a half-wave
    // short.
    for (int frequency : {37, 40, 60, 440, 1000, 5000}) {
        const SoundItem tone{0, 5826, frequency, false};  // ten seconds, near enough
        const auto samples = render({tone}, 0, static_cast<std::size_t>(11 * rate));
        const Sound m = measure(samples);
        EXPECT_NEAR(m.signChanges, 2 * frequency * 5826 * stepSeconds, 1) << frequency;
    }
}

TEST(SpeakerSamples, RestsAndGapsAreSilent)
{
    // Frequency 0 is a rest, and steps 126 to 200 belong to no item at all. Both must come out as
    // zeros, so the only sound measured is the tone from 60 to 126.
    const std::vector<SoundItem> items = {{0, 60, 0, false}, {60, 126, 45, false}, {200, 260, 0, false}};
    const SampleClock clock{rate, Nanos{0}};
    const auto samples = render(items, 0, static_cast<std::size_t>(clock.sampleAt(startOfStep(300))));
    const Sound m = measure(samples);
    EXPECT_EQ(m.first, clock.sampleAt(startOfStep(60)));
    EXPECT_EQ(m.last, clock.sampleAt(startOfStep(126)) - 1);
}

TEST(SpeakerSamples, EdgesAreRampedSoTheSpeakerDoesNotClick)
{
    const SoundItem tone{0, 66, 50, false};
    const auto samples = render({tone}, 0, 6000);
    const Sound m = measure(samples);
    // 48000 / 2000 is 24 samples, half a millisecond. Samples 0 to 23 climb and sample 24 is the
    // first at full amplitude.
    const int ramp = rate / 2000;
    // Rising over the first samples of the first half-wave, falling over the last.
    EXPECT_LE(std::abs(samples[0]), speakerAmplitude / ramp);
    for (int i = 1; i < ramp; ++i) EXPECT_GT(std::abs(samples[static_cast<std::size_t>(i)]), std::abs(samples[static_cast<std::size_t>(i - 1)])) << i;
    EXPECT_EQ(std::abs(samples[static_cast<std::size_t>(ramp)]), speakerAmplitude);
    EXPECT_LE(std::abs(samples[static_cast<std::size_t>(m.last)]), speakerAmplitude / ramp);
    // Magnitudes are compared because the tone ends in its twelfth half-wave, whose sign is
    // opposite to the first. That half-wave starts near sample 5280 of about 5438, so no sign
    // change falls inside the closing ramp.
    for (std::int64_t i = m.last - ramp + 2; i <= m.last; ++i)
        EXPECT_LT(std::abs(samples[static_cast<std::size_t>(i)]), std::abs(samples[static_cast<std::size_t>(i - 1)])) << i;
}

TEST(SpeakerSamples, BuffersOfAnySizeGiveTheSameSound)
{
    const std::vector<SoundItem> items = {{100, 166, 41, false}, {166, 232, 42, false}, {232, 292, 0, false}, {292, 358, 43, false}};
    const std::size_t total = 24'000;
    const auto whole = render(items, 0, total);
    // No state passes between calls, so the phase and the ramps must follow from the absolute
    // sample number. A buffer of one sample is the hardest case, as each sample is then worked out
    // alone.
    for (std::size_t buffer : {std::size_t{512}, std::size_t{1024}, std::size_t{441}, std::size_t{1}}) {
        std::vector<std::int16_t> pieces;
        for (std::size_t at = 0; at < total; at += buffer) {
            // The last piece may be short: with 512 samples a buffer, 46 full ones leave 448.
            const auto part = render(items, static_cast<std::int64_t>(at), std::min(buffer, total - at));
            pieces.insert(pieces.end(), part.begin(), part.end());
        }
        EXPECT_EQ(pieces, whole) << buffer;
    }
}

TEST(SpeakerSamples, TonesLateInALessonStartOnTheirSample)
{
    // A trajectory of 20 tones an hour into the lesson, each followed by
    // three rests: every tone starts where the clock puts it, so nothing
    // drifts however long the lesson has run.
    const SampleClock clock{44100, Nanos(123'456'789)};
    std::vector<SoundItem> items;
    std::int64_t step = stepsAt(std::chrono::hours(1));
    for (int i = 1; i <= 20; ++i) {
        items.push_back({step, step + 66, 40 + i, false});
        // One item of 180 steps stands for the three rests of 60, so tones begin 246 steps apart.
        items.push_back({step + 66, step + 246, 0, false});
        step += 246;
    }
    const std::int64_t first = clock.sampleAt(startOfStep(items.front().start));
    const std::int64_t last = clock.sampleAt(startOfStep(step));
    std::vector<std::int16_t> samples(static_cast<std::size_t>(last - first));
    renderSpeakerSamples(items, clock, first, samples);
    for (std::size_t i = 0; i < items.size(); i += 2) {
        const std::int64_t begin = clock.sampleAt(startOfStep(items[i].start)) - first;
        const std::int64_t end = clock.sampleAt(startOfStep(items[i].end)) - first;
        // The window reaches ten samples past both ends, to catch a tone that starts early or
        // stops late. The first tone begins at index 0, so its window is clamped; at the other end
        // the long rest keeps the next tone out.
        const Sound m = measure(samples, std::max<std::int64_t>(0, begin - 10), end + 10);
        EXPECT_EQ(m.first, begin) << i;
        EXPECT_EQ(m.last, end - 1) << i;
    }
}

TEST(SpeakerSamples, BellWithoutAFrequencyBeeps)
{
    // With the bell flag set, frequency 0 does not mean a rest: the item sounds at bellFrequency.
    const SoundItem bell{0, 58, 0, true};
    const auto samples = render({bell}, 0, 6000);
    const Sound m = measure(samples);
    EXPECT_NEAR(static_cast<double>(m.length()) / rate, 58 * stepSeconds, 1.0 / rate);
    EXPECT_NEAR(m.signChanges, 2 * bellFrequency * 58 * stepSeconds, 1);
}

// The bell the window and the page ring: a tenth of a second from now at the
// bell's pitch, over the tone that plays, and nothing waits for it.
TEST(Bell, RingsATenthOfASecondFromNowOverWhatPlays)
{
    Speaker speaker;
    const Nanos t = 1'234'567'891ns;
    const std::int64_t now = stepsAt(t);
    const SoundItem tone = speaker.add(now, 30, 440);
    ringBell(speaker, t);
    const auto items = speaker.itemsBetween(now, INT64_MAX);
    const auto bell = std::find_if(items.begin(), items.end(), [](const SoundItem& i) { return i.bell; });
    ASSERT_NE(bell, items.end());
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(bell->start, now);
    const Nanos length = startOfStep(bell->end) - startOfStep(bell->start);
    // A bell ends on a whole step, so 100 ms can be met only to within one step, about 1.7 ms.
    EXPECT_LT(std::chrono::abs(length - 100ms), Nanos(static_cast<std::int64_t>(stepSeconds * 1e9))) << length.count() << " ns";
    EXPECT_EQ(speaker.playedOutAt(now), tone.end) << "the tone is waited for, the bell not";

    // A step is about 82 samples, so beginning 100 samples early catches a bell whose step starts
    // before t. The 12000 samples are a quarter of a second, enough for the whole bell.
    const Sound heard = measure(render({*bell}, SampleClock{rate, Nanos{0}}.sampleAt(t) - 100, 12000));
    const double seconds = static_cast<double>(heard.length()) / rate;
    EXPECT_NEAR(seconds, 0.1, 0.002);
    // Over a tenth of a second one sign change is worth 5 Hz, so the tolerance of 10 allows for
    // two.
    EXPECT_NEAR(heard.signChanges / (2 * seconds), bellFrequency, 10);
}

TEST(SpeakerSamples, ABellOverAToneIsMixedIn)
{
    const SoundItem tone{0, 300, 440, false};
    const SoundItem bell{100, 158, 0, true};
    const auto both = render({tone, bell}, 0, 24000);
    const auto toneAlone = render({tone}, 0, 24000);
    const auto bellAlone = render({bell}, 0, 24000);
    std::size_t mixed = 0;
    for (std::size_t i = 0; i < both.size(); ++i) {
        const int sum = toneAlone[i] + bellAlone[i];
        // The sum is taken as an int and held to the 16-bit range: 20000 + 20000 must give 32767,
        // not wrap to a negative sample.
        ASSERT_EQ(both[i], std::clamp(sum, -32768, 32767)) << "sample " << i;
        mixed += toneAlone[i] != 0 && bellAlone[i] != 0;
    }
    // The bell lasts about 4780 samples inside the tone. This count shows that the two really
    // overlapped, since the sums would also match if one of them were silent.
    EXPECT_GT(mixed, 4000u);
}

} // namespace
} // namespace acidbase::test
