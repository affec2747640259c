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

// What a presentation back end gives the console, and nothing else.
class Host {
public:
    virtual ~Host() = default;

    // Monotonic console time since start-up.
    virtual Nanos now() = 0;

    // Appends the keys that have gone down since the last call; never blocks.
    virtual void takeKeys(std::vector<Key>& into) = 0;

    // Blocks until a key may have gone down or `deadline` has come, whichever
    // is first; may return early. Hosts do their own housekeeping (blinking,
    // resizes) while they wait.
    virtual void waitUntil(Nanos deadline) = 0;

    // Shows the screen model as it is now; called after every operation.
    virtual void present(const Screen& screen) = 0;

    // The line editor refuses a character.
    virtual void bell() {}

    // The console's speaker, for hosts that render it; attached when the
    // console is made and detached before it goes, so that no audio thread
    // reads it afterwards.
    virtual void attachSpeaker(Speaker&) {}
    virtual void detachSpeaker() {}
};

} // namespace acidbase
