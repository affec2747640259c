/*
 * Checks the speaker's sound at two levels. Most tests render a schedule of sound items straight
 * into a buffer through a sample clock, then measure where the sound lies and how often it changes
 * sign, which gives its length and frequency. The last two start the real SDL output, with its
 * driver chosen through the environment: once with none to be had, once with the driver that
 * writes to a file, which is then measured the same way.
 */
#include <gtest/gtest.h>

#include <SDL.h>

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
#include "hosts/window/speaker_audio.hpp"

namespace acidbase::test {
namespace {

using namespace std::chrono_literals;

constexpr int rate = 48000;

// Renders count samples from absolute sample number first, so index 0 of the result is sample
// first of the clock.
std::vector<std::int16_t> render(const std::vector<SoundItem>& items, std::int64_t first, std::size_t count, SampleClock clock = {rate, Nanos{0}})
{
    std::vector<std::int16_t> out(count, 1234);  // whatever the buffer held before
    renderSpeakerSamples(items, clock, first, out);
    return out;
}

// Where the sound is, and how often it changes sign in there.
struct Sound {
    std::int64_t first = -1, last = -1;  // the first and last sounding sample
    int signChanges = 0;
    std::int64_t length() const { return first < 0 ? 0 : last - first + 1; }
};

// Looks at samples from `from` up to but not including `to`; a negative `to` means the end of the
// buffer. The positions returned count from the start of the buffer, not from `from`. With no
// sound in the range, first stays -1 and length() is 0.
Sound measure(const std::vector<std::int16_t>& s, std::int64_t from = 0, std::int64_t to = -1)
{
    if (to < 0) to = static_cast<std::int64_t>(s.size());
    Sound m;
    int sign = 0;
    for (std::int64_t i = from; i < to; ++i) {
        const std::int16_t v = s[static_cast<std::size_t>(i)];
        // Silent samples keep the last sign, so a change is counted even when zeros lie between
        // the two half-waves.
        if (v == 0) continue;
        if (m.first < 0) m.first = i;
        m.last = i;
        const int now = v > 0 ? 1 : -1;
        if (sign != 0 && now != sign) ++m.signChanges;
        sign = now;
    }
    return m;
}

TEST(SampleClock, SamplesAndTimesMapBothWaysWithoutDrift)
{
    // At 48 kHz a sample lasts 20,833.3 ns, so times must be rounded. An anchor off zero and
    // negative sample numbers show up rounding that works only for positive values.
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
    // An item is its first step, the step after its last, its frequency and whether it is a bell.
    // Starting at step 1000 leaves silence in front, so begin - 1 below is a valid index.
    const SoundItem tone{start, start + 66, 50, false};
    const SampleClock clock{rate, Nanos{0}};
    const std::int64_t begin = clock.sampleAt(startOfStep(start)), end = clock.sampleAt(startOfStep(start + 66));
    const auto samples = render({tone}, 0, static_cast<std::size_t>(end + 5000));
    const Sound m = measure(samples);
    EXPECT_EQ(m.first, begin);
    EXPECT_EQ(m.last, end - 1);
    // Both ends fall on whole samples, so the length may differ from the exact time by up to one
    // sample.
    EXPECT_NEAR(static_cast<double>(m.length()) / rate, 66 * stepSeconds, 1.0 / rate);
    // 50 Hz for 0.1133 s: 11.3 half-waves, so 11 changes of sign.
    EXPECT_EQ(m.signChanges, 11);
    // Silence before and after it, whatever the buffer held.
    EXPECT_EQ(samples[static_cast<std::size_t>(begin - 1)], 0);
    EXPECT_EQ(samples[static_cast<std::size_t>(end)], 0);
}

TEST(SpeakerSamples, FrequenciesAreCountedInZeroCrossings)
{
    for (int frequency : {37, 40, 60, 440, 1000, 5000}) {
        const SoundItem tone{0, 5826, frequency, false};  // ten seconds, near enough
        const auto samples = render({tone}, 0, static_cast<std::size_t>(11 * rate));
        const Sound m = measure(samples);
        // A wave changes sign twice a cycle: 440 Hz for ten seconds gives about 8,800 changes. One
        // more or less is allowed for where the tone is cut off.
        EXPECT_NEAR(m.signChanges, 2 * frequency * 5826 * stepSeconds, 1) << frequency;
    }
}

TEST(SpeakerSamples, RestsAndGapsAreSilent)
{
    // A rest is an item of frequency 0; steps 126 to 200 have no item at all. Both must be silent,
    // leaving only steps 60 to 126 to sound.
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
    // Half a millisecond: 24 samples at 48 kHz, well inside the 480 samples of a 50 Hz half-wave.
    const int ramp = rate / 2000;
    // Rising over the first samples of the first half-wave, falling over the last.
    EXPECT_LE(std::abs(samples[0]), speakerAmplitude / ramp);
    for (int i = 1; i < ramp; ++i) EXPECT_GT(std::abs(samples[static_cast<std::size_t>(i)]), std::abs(samples[static_cast<std::size_t>(i - 1)])) << i;
    EXPECT_EQ(std::abs(samples[static_cast<std::size_t>(ramp)]), speakerAmplitude);
    EXPECT_LE(std::abs(samples[static_cast<std::size_t>(m.last)]), speakerAmplitude / ramp);
    // Starts at + 2 because each sample is compared with the one before it: the pairs cover
    // exactly the last 24 samples.
    for (std::int64_t i = m.last - ramp + 2; i <= m.last; ++i)
        EXPECT_LT(std::abs(samples[static_cast<std::size_t>(i)]), std::abs(samples[static_cast<std::size_t>(i - 1)])) << i;
}

TEST(SpeakerSamples, BuffersOfAnySizeGiveTheSameSound)
{
    const std::vector<SoundItem> items = {{100, 166, 41, false}, {166, 232, 42, false}, {232, 292, 0, false}, {292, 358, 43, false}};
    const std::size_t total = 24'000;
    const auto whole = render(items, 0, total);
    // 441 does not divide 24,000, so its last piece has only 186 samples. With a size of 1 each
    // sample is rendered by a call of its own, so nothing may depend on where a buffer begins.
    for (std::size_t buffer : {std::size_t{512}, std::size_t{1024}, std::size_t{441}, std::size_t{1}}) {
        std::vector<std::int16_t> pieces;
        for (std::size_t at = 0; at < total; at += buffer) {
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
        items.push_back({step + 66, step + 246, 0, false});
        step += 246;
    }
    const std::int64_t first = clock.sampleAt(startOfStep(items.front().start));
    const std::int64_t last = clock.sampleAt(startOfStep(step));
    std::vector<std::int16_t> samples(static_cast<std::size_t>(last - first));
    renderSpeakerSamples(items, clock, first, samples);
    // Tones and rests alternate, so the even indices are the tones.
    for (std::size_t i = 0; i < items.size(); i += 2) {
        const std::int64_t begin = clock.sampleAt(startOfStep(items[i].start)) - first;
        const std::int64_t end = clock.sampleAt(startOfStep(items[i].end)) - first;
        // Ten samples either side would show sound that starts early or ends late. The first tone
        // begins at index 0, hence the max.
        const Sound m = measure(samples, std::max<std::int64_t>(0, begin - 10), end + 10);
        EXPECT_EQ(m.first, begin) << i;
        EXPECT_EQ(m.last, end - 1) << i;
    }
}

TEST(SpeakerSamples, BellWithoutAFrequencyBeeps)
{
    // Frequency 0 would be a rest but for the bell flag, which makes it sound at bellFrequency.
    const SoundItem bell{0, 58, 0, true};
    const auto samples = render({bell}, 0, 6000);
    const Sound m = measure(samples);
    EXPECT_NEAR(static_cast<double>(m.length()) / rate, 58 * stepSeconds, 1.0 / rate);
    EXPECT_NEAR(m.signChanges, 2 * bellFrequency * 58 * stepSeconds, 1);
}

// SDL's audio driver is chosen from the environment when audio starts.
class AudioDriver {
public:
    // A null file unsets its variable. Make this object before the audio output, so that it is
    // destroyed after it and the environment stays changed while audio runs.
    AudioDriver(const char* driver, const char* file = nullptr)
    {
        save("SDL_AUDIODRIVER", driver);
        save("SDL_DISKAUDIOFILE", file);
    }
    ~AudioDriver()
    {
        for (auto& [name, value] : saved_) {
            // A variable that was not set before is unset again, not left as an empty string.
            if (value.second)
                setenv(name.c_str(), value.first.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    void save(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        // The old value is copied before setenv or unsetenv, which may make the pointer from
        // getenv invalid.
        saved_.push_back({name, {old ? old : "", old != nullptr}});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    std::vector<std::pair<std::string, std::pair<std::string, bool>>> saved_;
};

// Time since the first call. The output gets this function as its clock and the test schedules by
// it, so both count from the same zero.
Nanos steadyNow()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::steady_clock::now() - start;
}

TEST(SdlAudioOutput, WithoutADeviceSaysSoInOneLineAndRunsSilent)
{
    AudioDriver driver("no-such-driver");
    Speaker speaker;
    SdlAudioOutput audio;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(audio.start(speaker, steadyNow));
    const std::string notice = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(audio.running());
    // Exactly one line: a second message on stderr would fail here as much as none.
    EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 1) << notice;
    EXPECT_NE(notice.find("without sound"), std::string::npos) << notice;
    audio.stop();  // harmless
}

TEST(SdlAudioOutput, PlaysTheScheduleOnTheDevice)
{
    const std::string file = testing::TempDir() + "acidbase-speaker.raw";
    std::remove(file.c_str());
    AudioDriver driver("disk", file.c_str());
    Speaker speaker;
    SdlAudioOutput audio;
    ASSERT_TRUE(audio.start(speaker, steadyNow)) << SDL_GetError();
    // The device's own rate, not the constant above, turns the samples in the file into seconds.
    const int deviceRate = audio.sampleRate();
    // A 50 Hz tone of 0.3 s, a little after now.
    const std::int64_t at = stepsAt(steadyNow() + 100ms);
    // add() takes a length in steps, where SoundItem holds an end: the rest below starts at step
    // 175 of the tone's time and lasts 300 more.
    speaker.add(at, 175, 50);
    speaker.add(at + 175, 300, 0);
    // Until the device has written past the tone, or give up.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The latency is added because a sample reaches the file later than its time on the clock.
    while (steadyNow() < startOfStep(at + 175) + audio.latency() + 200ms && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    // Stopped before the file is read, so that it is no longer being written.
    audio.stop();

    std::ifstream in(file, std::ios::binary);
    std::vector<std::int16_t> samples;
    // Takes the file as bare 16-bit samples in this machine's byte order; an odd byte at the end
    // makes the read fail and ends the loop.
    for (std::int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
    const Sound m = measure(samples);
    ASSERT_GT(m.length(), 0) << "no sound in " << samples.size() << " samples";
    // The disk device keeps time only roughly, so the output is put back on
    // the clock now and then; the tone keeps its frequency and about its length.
    const double seconds = static_cast<double>(m.length()) / deviceRate;
    EXPECT_NEAR(seconds, 175 * stepSeconds, 0.03);
    // About 30 changes in 0.3 s give 30 / 0.6 = 50 Hz; a tolerance of 3 Hz is a little under two
    // changes.
    EXPECT_NEAR(m.signChanges / (2 * seconds), 50.0, 3.0);
    std::remove(file.c_str());
}

} // namespace
} // namespace acidbase::test
