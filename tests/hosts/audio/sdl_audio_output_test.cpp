#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/clock.hpp"
#include "hosts/audio/sdl_audio_output.hpp"
#include "hosts/audio/sound_measure.hpp"

namespace acidbase::test {
namespace {

using namespace audio;
using namespace std::chrono_literals;

// SDL's audio driver is chosen from the environment when audio starts.
class AudioDriver {
public:
    AudioDriver(const char* driver, const char* file = nullptr)
    {
        save("SDL_AUDIODRIVER", driver);
        save("SDL_DISKAUDIOFILE", file);
    }
    ~AudioDriver()
    {
        for (auto& [name, value] : saved_) {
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
        saved_.push_back({name, {old ? old : "", old != nullptr}});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    std::vector<std::pair<std::string, std::pair<std::string, bool>>> saved_;
};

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
    const int deviceRate = audio.sampleRate();
    // A 50 Hz tone of 0.3 s, a little after now.
    const std::int64_t at = stepsAt(steadyNow() + 100ms);
    speaker.add(at, 175, 50);
    speaker.add(at + 175, 300, 0);
    // Until the device has written past the tone, or give up.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (steadyNow() < startOfStep(at + 175) + audio.latency() + 200ms && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    audio.stop();

    std::ifstream in(file, std::ios::binary);
    std::vector<std::int16_t> samples;
    for (std::int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
    const Sound m = measure(samples);
    ASSERT_GT(m.length(), 0) << "no sound in " << samples.size() << " samples";
    // The disk device keeps time only roughly, so the output is put back on
    // the clock now and then; the tone keeps its frequency and about its length.
    const double seconds = static_cast<double>(m.length()) / deviceRate;
    EXPECT_NEAR(seconds, 175 * stepSeconds, 0.03);
    EXPECT_NEAR(m.signChanges / (2 * seconds), 50.0, 3.0);
    std::remove(file.c_str());
}

} // namespace
} // namespace acidbase::test
