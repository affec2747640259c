// A terminal run that starts without a sound device still looks for one
// when a sound is due, as the window does.
#include <gtest/gtest.h>

#include "console/console.hpp"
#include "hosts/audio/audio_output.hpp"
#include "hosts/terminal/pty.hpp"
#include "hosts/terminal/terminal_host.hpp"

namespace acidbase::test {
namespace {

// No device at start; counts the host's calls to keep the sound up.
struct NoDeviceYet : audio::AudioOutput {
    int starts = 0, keepUps = 0, stops = 0;
    bool start(Speaker&, Clock::time_point) override
    {
        ++starts;
        return false;
    }
    Nanos keepUp(Nanos, Nanos) override
    {
        ++keepUps;
        return forever;
    }
    void stop() override { ++stops; }
};

TEST(TerminalSound, ADeviceMissingAtStartIsStillLookedForWhenASoundIsDue)
{
    Pty pty;
    pty.start([] {
        NoDeviceYet audio;
        const int status = terminal::runOnTerminal(
            [](Host& host) {
                Console console(host);
                console.tone(440, 2);
                console.sleepSeconds(1);
                return 0;
            },
            &audio);
        // The status tells what the output was asked: started once, kept up, stopped once.
        ::_exit(status != 0 ? 90 : audio.starts != 1 ? 91 : audio.keepUps == 0 ? 92 : audio.stops != 1 ? 93 : 0);
    });
    pty.drainQuiet(300ms);
    const int status = pty.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace acidbase::test
