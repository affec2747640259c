#pragma once
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/window/window_host.hpp"

namespace acidbase::window {

// What the window tests and the measured run see inside a window host, and
// the hooks they set: none of it is the program's.
class WindowProbe {
public:
    explicit WindowProbe(WindowHost& host) : host_(host) {}

    // Called whenever a wait is about to block (nullptr: no more).
    void beforeBlocking(std::function<void(WindowHost&)> hook) { host_.beforeBlocking_ = std::move(hook); }
    // This much longer to show each frame, as on a slow display.
    void slowPresent(Nanos extra) { host_.slowPresent_ = extra; }

    // Draws the last presented screen in `phase` and reads the output back
    // (0xAARRGGBB), without showing it; the next frame is drawn as usual again.
    std::vector<std::uint32_t> readBack(picture::BlinkPhase phase) { return host_.readBack(phase); }
    // Where the picture was last put in the output.
    picture::Box pictureRect() const { return host_.box_; }
    picture::Size outputSize() const { return host_.outputSize(); }
    // The SDL renderer's name, or "surface" for the window's own pixels.
    std::string rendererName() const { return host_.rendererName(); }
    SDL_Window* window() const { return host_.window_; }
    std::uint64_t frames() const { return host_.frames_; }
    // The waits for events that ended, for an event, a frame or a deadline.
    std::uint64_t wakeups() const { return host_.wakeups_; }
    // Minimised, unmapped or wholly covered: nothing is drawn.
    bool hidden() const { return host_.hidden(); }
    // Picture pixels drawn again since the window opened, and output pixels
    // sent to the display: what the frames cost.
    std::uint64_t picturePixelsDrawn() const { return host_.picturePixelsDrawn_; }
    std::uint64_t outputPixelsSent() const { return host_.outputPixelsSent_; }
    // The screen version the window shows.
    std::uint64_t shownVersion() const { return host_.shownVersion_; }
    Nanos frameInterval() const { return host_.frameInterval_; }
    bool soundPlaying() const { return host_.audio_ && host_.audio_->started(); }

private:
    WindowHost& host_;
};

inline WindowProbe probe(WindowHost& host) { return WindowProbe(host); }

} // namespace acidbase::window
