#pragma once
#include <string>
#include <vector>

#include "console/clock.hpp"

namespace acidbase {

class Screen;
class Speaker;

// A key as it goes down: one character of code page 437, or code 0 and a PC
// scan code for an extended key. Empty for a press that gives no key (a
// modifier or lock key alone). Ctrl+Break is the two bytes 0, 0.
using Key = std::string;

// What a host says as it hands over keys or ends a wait: whether its display
// (window, terminal, page) is still there. Once it is gone the console ends
// the program with `exitStatus`; a host reports it and throws nothing.
struct HostStatus {
    bool displayGone = false;
    int exitStatus = 0;
    static constexpr HostStatus gone(int status) { return {true, status}; }
};

// What a presentation back end gives the console, and nothing else.
class Host {
public:
    virtual ~Host() = default;

    // Monotonic console time since start-up.
    virtual Nanos now() = 0;

    // Appends the keys that have gone down since the last call; never blocks.
    [[nodiscard]] virtual HostStatus takeKeys(std::vector<Key>& into) = 0;

    // Blocks until a key may have gone down or `deadline` has come, whichever
    // is first; may return early, and returns at once once the display is
    // gone. Hosts do their own housekeeping (blinking, resizes) while they
    // wait.
    [[nodiscard]] virtual HostStatus waitUntil(Nanos deadline) = 0;

    // Shows the screen model as it is now; called after every operation.
    virtual void present(const Screen& screen) = 0;

    // The line editor refuses a character: a short beep.
    virtual void bell() {}

    // A sentence for those who cannot see the picture: what a drawing on it
    // does that its text does not say (a diagram's line as it is traced).
    virtual void describe(const std::string& /*sentence*/) {}

    // The console's speaker, for hosts that render it; attached when the
    // console is made and detached before it goes, so that no audio thread
    // reads it afterwards.
    virtual void attachSpeaker(Speaker&) {}
    virtual void detachSpeaker() {}
};

} // namespace acidbase
