#pragma once
#include <functional>

#include "console/clock.hpp"

namespace acidbase {
class Speaker;
}

namespace acidbase::audio {

// Renders the speaker schedule as sound on a device of its own thread.
// Shared by the window and the terminal host.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts rendering `speaker`, whose schedule is on the console clock
    // `now` (callable from any thread). False, after one line of notice on
    // stderr, when there is no audio device: the program then runs silent.
    virtual bool start(Speaker& speaker, std::function<Nanos()> now) = 0;
    virtual void stop() = 0;
};

} // namespace acidbase::audio
