#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <iterator>
#include <vector>

#include <unistd.h>

#include "console/clock.hpp"
#include "hosts/audio/sdl_audio_output.hpp"
#include "hosts/audio/sound_measure.hpp"
#include "support/child_process.hpp"
#include "support/file_growth.hpp"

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
    // And another variable, as for the sound server's address.
    void set(const char* name, const char* value) { save(name, value); }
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

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::int16_t> samplesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::int16_t> samples;
    for (std::int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
    return samples;
}

// The console clock of these tests.
const auto start = std::chrono::steady_clock::now();
Nanos steadyNow() { return std::chrono::steady_clock::now() - start; }

TEST(SdlAudioOutput, WithoutADeviceSaysSoInOneLineAndRunsSilent)
{
    AudioDriver driver("no-such-driver");
    Speaker speaker;
    SdlAudioOutput audio;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(audio.start(speaker, start));
    const std::string notice = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(audio.running());
    EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 1) << notice;
    EXPECT_NE(notice.find("without sound"), std::string::npos) << notice;
    audio.stop();  // harmless
}

TEST(SdlAudioOutput, PlaysTheScheduleOnTheDevice)
{
    // One file a process: suites run side by side on one machine.
    const std::string file = testing::TempDir() + "acidbase-speaker-" + std::to_string(getpid()) + ".raw";
    std::remove(file.c_str());
    AudioDriver driver("disk", file.c_str());
    Speaker speaker;
    SdlAudioOutput audio;
    const Nanos opened = steadyNow();
    ASSERT_TRUE(audio.start(speaker, start)) << SDL_GetError();
    const int deviceRate = audio.sampleRate();
    // A 50 Hz tone of 0.3 s, a little after now.
    const std::int64_t at = stepsAt(steadyNow() + 100ms);
    speaker.add(at, 175, 50);
    speaker.add(at + 175, 300, 0);
    EXPECT_GT(audio.keepUp(steadyNow(), forever), startOfStep(at + 175)) << "open until the tone has played";
    // The device writes as it plays, from its opening: until it has
    // written past the tone.
    const double past = std::chrono::duration<double>(startOfStep(at + 175) + audio.latency() + 200ms - opened).count();
    const auto wanted = static_cast<std::uintmax_t>(past * deviceRate) * sizeof(std::int16_t);
    std::uintmax_t written = 0;
    EXPECT_TRUE(waitForFile(file, [&](std::uintmax_t size) { return (written = size) >= wanted; }, 10s))
        << "the device wrote " << written / 2 << " samples in 10 s, not yet past the tone";
    audio.stop();

    const std::vector<std::int16_t> samples = samplesOf(file);
    const Sound m = measure(samples);
    ASSERT_GT(m.length(), 0) << "no sound in " << samples.size() << " samples";
    // The disk device keeps time only roughly, and on a loaded machine its
    // thread runs late, so the output is put back on the clock and part of
    // the tone may be skipped; the exact lengths are the sample renderer's
    // tests. Here: the tone is there, at its frequency, and never too long.
    const double seconds = static_cast<double>(m.length()) / deviceRate;
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 175 * stepSeconds + 0.03);
    EXPECT_NEAR(m.frequency(deviceRate), 50.0, 3.0);
    std::remove(file.c_str());
}

// An open device wakes its thread all the time, even for silence: it is
// open only from a sound to a little after it has played out.
TEST(SdlAudioOutput, DeviceIsOpenOnlyWhileSomethingSounds)
{
    AudioDriver driver("dummy");
    Speaker speaker;
    SdlAudioOutput audio;
    ASSERT_TRUE(audio.start(speaker, start)) << SDL_GetError();
    EXPECT_TRUE(audio.running()) << "opened at the start, to say at once when there is none";
    const Nanos t0 = steadyNow();
    Nanos closeAt = audio.keepUp(t0, forever);
    ASSERT_NE(closeAt, forever);
    EXPECT_LE(closeAt, t0 + audio.latency() + SdlAudioOutput::idleHold);

    const std::vector<std::pair<const char*, std::function<std::int64_t(std::int64_t)>>> sounds = {
        {"tone", [&](std::int64_t at) { return speaker.add(at, 100, 440).end; }},
        {"bell", [&](std::int64_t at) { speaker.ring(at, 58); return at + 58; }},
    };
    for (const auto& [name, sound] : sounds) {
        EXPECT_EQ(audio.keepUp(closeAt, closeAt), forever) << "not closed where it would hold the script up";
        EXPECT_EQ(audio.keepUp(closeAt, closeAt + AudioOutput::maxCloseTime - 1ns), forever);
        EXPECT_TRUE(audio.running()) << name;
        EXPECT_EQ(audio.keepUp(closeAt, forever), forever) << name;
        EXPECT_FALSE(audio.running()) << name;
        EXPECT_EQ(audio.keepUp(closeAt + 1h, forever), forever) << "stays closed while nothing sounds";
        EXPECT_FALSE(audio.running()) << name;

        const Nanos t = closeAt + 1h;
        const std::int64_t end = sound(stepsAt(t));
        closeAt = audio.keepUp(t, t);
        EXPECT_EQ(audio.keepUp(t, forever), closeAt);
        EXPECT_TRUE(audio.running()) << name;
        EXPECT_EQ(closeAt, startOfStep(end) + audio.latency() + SdlAudioOutput::idleHold) << name;
        EXPECT_EQ(audio.keepUp(closeAt - 1ns, forever), closeAt) << name;
        EXPECT_TRUE(audio.running()) << name;
    }
    audio.stop();
    EXPECT_FALSE(audio.running());
}

// A missing device is looked for again only while a sound is still to
// play, at most once every retryInterval, and never where a failed look
// would hold up a short wait; nothing wakes for it.
TEST(SdlAudioOutput, WithoutADeviceLooksAgainOnlyForASoundAndNowAndThen)
{
    AudioDriver driver("no-such-driver");
    Speaker speaker;
    SdlAudioOutput audio;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(audio.start(speaker, start));
    const std::string notice = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 1) << notice;
    EXPECT_TRUE(audio.started());
    EXPECT_EQ(audio.refusals(), 1);
    const Nanos t0 = steadyNow();
    // Nothing to play: never looked for.
    for (int k = 0; k <= 100; ++k) EXPECT_EQ(audio.keepUp(t0 + k * 100ms, forever), forever);
    EXPECT_EQ(audio.refusals(), 1);
    // A tone queued far ahead; ten seconds of presentations and waits.
    const Nanos t1 = t0 + 10s;
    speaker.add(stepsAt(t1 + 1h), 100, 440);
    testing::internal::CaptureStderr();
    for (int k = 0; k <= 100; ++k) {
        const Nanos t = t1 + k * 100ms;
        EXPECT_EQ(audio.keepUp(t, t), forever) << "no look at a presentation";
        EXPECT_EQ(audio.keepUp(t, t + 10ms), forever) << "no look in a short wait";
        EXPECT_EQ(audio.keepUp(t, t + 100ms), forever);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the notice is said once";
    EXPECT_EQ(audio.refusals(), 1 + 4) << "at 0, 3, 6 and 9 s";
    EXPECT_FALSE(audio.running());
    audio.stop();
    EXPECT_FALSE(audio.started());
}

// A sound server that comes after the start: a PulseAudio of the test's
// own with a null sink, recorded through its monitor.
TEST(SdlAudioOutput, ASoundServerStartedLaterGetsTheTones)
{
    if (!onPath("pulseaudio") || !onPath("parec")) GTEST_SKIP() << "needs pulseaudio and parec (scripts/deps --dev)";
    const std::string dir = testing::TempDir() + "acidbase-pulse-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string socket = dir + "/native";
    {
        std::ofstream client(dir + "/client.conf");
        client << "autospawn = no\n";
    }
    AudioDriver driver("pulseaudio");
    driver.set("PULSE_SERVER", ("unix:" + socket).c_str());
    driver.set("PULSE_CLIENTCONFIG", (dir + "/client.conf").c_str());
    const std::vector<std::pair<std::string, std::string>> env = {
        {"HOME", dir}, {"PULSE_RUNTIME_PATH", dir}, {"PULSE_STATE_PATH", dir}, {"XDG_RUNTIME_DIR", dir}, {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};

    Speaker speaker;
    SdlAudioOutput audio;
    testing::internal::CaptureStderr();
    const Nanos beforeStart = steadyNow();
    const bool found = audio.start(speaker, start);
    const std::string notice = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(found) << "no server yet";
    EXPECT_NE(notice.find("without sound"), std::string::npos) << notice;
    const Nanos started = steadyNow();
    // The next look is due a retryInterval after the refusal, on the clock
    // the host hands in; a 50 Hz tone of 0.3 s just after it. The device,
    // once open, plays it when the real clock comes to it.
    const Nanos look = started + SdlAudioOutput::retryInterval;
    const std::int64_t at = stepsAt(look + 300ms);
    speaker.add(at, 175, 50);

    ChildProcess server({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr",
                         "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "--load=module-null-sink sink_name=acidbase"},
                        env, dir + "/server.log");
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(socket); }, 20s)) << "the sound server did not start: " << readAll(dir + "/server.log");
    const std::string recording = dir + "/recorded.raw";
    ChildProcess recorder({"parec", "--server=unix:" + socket, "--device=acidbase.monitor", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                           "--latency-msec=20", recording},
                          env);
    EXPECT_EQ(audio.keepUp(beforeStart + SdlAudioOutput::retryInterval - 1ms, forever), forever) << "not looked for again before its time";
    EXPECT_FALSE(audio.running());
    audio.keepUp(look, forever);
    EXPECT_GE(audio.refusals(), 1);
    EXPECT_TRUE(audio.running()) << "found at the later look";
    // The recorder writes as it records (it starts a while after it is
    // started): until it has the tone and a tenth of a second after it.
    std::vector<std::int16_t> samples;
    const bool heard = waitForFile(
        recording,
        [&](std::uintmax_t size) {
            if (size < (samples.size() + 4800) * sizeof(std::int16_t)) return false;  // read again a tenth of a second later
            samples = samplesOf(recording);
            const Sound m = measure(samples);
            return m.length() > 0 && static_cast<std::int64_t>(samples.size()) - m.last > 4800;
        },
        20s);
    EXPECT_TRUE(heard) << "in 20 s the recorder wrote " << samples.size() << " samples, "
                       << (measure(samples).length() > 0 ? "the tone still sounding at their end" : "none of them the tone");
    audio.stop();
    recorder.stop(SIGINT);

    samples = samplesOf(recording);
    const Sound m = measure(samples);
    ASSERT_GT(m.length(), 0) << "no sound in " << samples.size() << " samples recorded";
    const double seconds = static_cast<double>(m.length()) / 48000;
    EXPECT_GT(seconds, 0.2);
    EXPECT_LT(seconds, 175 * stepSeconds + 0.03);
    // A server on a loaded machine may play a stretch of silence in the
    // tone and skip on to keep time: the tone's frequency is its half
    // period's, not its sign changes over its length.
    EXPECT_NEAR(m.frequency(48000), 50.0, 3.0);
    server.stop();
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace acidbase::test

namespace acidbase::test {
namespace {

// The sound drivers tried leave out the servers that do not run, so that
// no server's client makes folders looking for one, or starts one; the
// user's own list stands as it is.
TEST(SdlAudioOutput, OnlyTheSoundServersThatRunAreTried)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> variables;
        std::set<std::string> sockets, files;
        std::map<std::string, std::vector<std::string>> folders;
        std::string want;
    };
    const std::string pulseHook = "/etc/alsa/conf.d/99-pulse.conf";
    const std::vector<Case> cases = {
        {"the user's own list", {{"SDL_AUDIODRIVER", "alsa"}}, {}, {pulseHook}, {}, ""},
        {"both servers in the session", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, {"/run/user/7/pulse/native", "/run/user/7/pipewire-0"}, {}, {}, ""},
        {"PulseAudio in the session", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, {"/run/user/7/pulse/native"}, {pulseHook}, {}, "pulseaudio,alsa,sndio,dsp"},
        {"a server named", {{"PULSE_SERVER", "tcp:sound"}}, {}, {pulseHook}, {}, "pulseaudio,alsa,sndio,dsp"},
        {"the system's server", {}, {"/var/run/pulse/native"}, {pulseHook}, {}, "pulseaudio,alsa,sndio,dsp"},
        {"the home's old link to one", {{"HOME", "/home/s"}}, {"/home/s/.config/pulse/abc-runtime/native"}, {pulseHook},
         {{"/home/s/.config/pulse", {"cookie", "abc-runtime"}}}, "pulseaudio,alsa,sndio,dsp"},
        // Its client would not look there without the runtime folder named.
        {"a session's socket, not named", {{"HOME", "/home/s"}}, {"/run/user/7/pulse/native"}, {pulseHook}, {}, "dsp"},
        {"no server, PulseAudio installed", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, {}, {pulseHook}, {}, "dsp"},
        {"no server, ALSA alone", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, {}, {}, {}, "alsa,sndio,dsp"},
        {"PipeWire alone", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, {"/run/user/7/pipewire-0"}, {pulseHook}, {}, "pipewire,dsp"},
    };
    for (const Case& c : cases) {
        const audio::SoundPlaces here{
            [&](const char* name) -> const char* {
                const auto it = c.variables.find(name);
                return it != c.variables.end() ? it->second.c_str() : nullptr;
            },
            [&](const std::string& path) { return c.sockets.count(path) > 0; },
            [&](const std::string& path) { return c.files.count(path) > 0 || c.sockets.count(path) > 0; },
            [&](const std::string& folder) {
                const auto it = c.folders.find(folder);
                return it != c.folders.end() ? it->second : std::vector<std::string>{};
            },
        };
        EXPECT_EQ(audio::soundDriversToTry(here), c.want) << c.what;
    }
}

} // namespace
} // namespace acidbase::test
