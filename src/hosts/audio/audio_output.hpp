#pragma once
#include <chrono>

#include "console/clock.hpp"

namespace acidbase {
class Speaker;
}

namespace acidbase::audio {

// Renders the speaker schedule as sound on a device of its own thread.
// Shared by the window and the terminal host.
class AudioOutput {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~AudioOutput() = default;
    // Starts rendering `speaker`, whose schedule is on the console clock
    // that counts from `zero` on the steady clock: every host keeps its time
    // so, and the device thread reads the steady clock itself. False, after
    // one line of notice on stderr, when there is no audio device: the
    // program then runs silent, unless keepUp() finds one later.
    virtual bool start(Speaker& speaker, Clock::time_point zero) = 0;
    // On the host's thread, at every presentation and before every wait:
    // the device runs only while something sounds. Closing it takes a
    // moment, so it is closed only in a wait that ends at `deadline` or
    // later than maxCloseTime from now. Returns when it must be called
    // again at the latest (forever when nothing is due).
    static constexpr Nanos maxCloseTime = std::chrono::milliseconds(60);
    virtual Nanos keepUp(Nanos now, Nanos deadline) = 0;
    virtual void stop() = 0;
};

} // namespace acidbase::audio
