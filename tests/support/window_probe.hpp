#pragma once
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/picture/picture.hpp"
#include "hosts/window/window_host.hpp"
#include "hosts/window/window_loop.hpp"

namespace acidbase::window {

// What the window tests and the measured run see inside a window's loop
// (and, for a whole window host, its pieces), and the hooks they set: none
// of it is the program's.
class WindowProbe {
public:
    explicit WindowProbe(WindowLoop& loop) : loop_(loop) {}
    explicit WindowProbe(WindowHost& host) : loop_(host), host_(&host) {}

    // Called whenever a wait is about to block (nullptr: no more).
    void beforeBlocking(std::function<void(WindowHost&)> hook)
    {
        if (!hook) {
            loop_.beforeBlocking_ = nullptr;
            return;
        }
        WindowHost* host = host_;
        loop_.beforeBlocking_ = [host, hook = std::move(hook)] { hook(*host); };
    }
    void beforeBlocking(std::function<void()> hook) { loop_.beforeBlocking_ = std::move(hook); }

    // Draws the last presented screen in `phase` and gives what a whole
    // paint of it sends, without showing it; the next frame is drawn as
    // usual again.
    PaintedImage readBack(picture::BlinkPhase phase)
    {
        std::vector<std::uint32_t> picture(picture::picturePixels, 0xFF000000u);
        if (loop_.screen_ != nullptr) picture::drawPicture(*loop_.screen_, phase, picture);
        PaintedImage image = loop_.painter_.readBack(picture);
        loop_.pictureShown_ = false;
        loop_.windowStale_ = true;
        return image;
    }
    // Where the picture was last put in the output, and the output's size.
    picture::Box pictureRect() const { return loop_.painter_.pictureBox(); }
    picture::Size outputSize() const { return loop_.painter_.outputSize(); }
    // "x11", "wayland", "surface", or "renderer NAME".
    std::string rendererName() const { return loop_.painter_.name(); }
    SDL_Window* window() const { return host_->desktop->window(); }
    Painter& painter() const { return loop_.painter_; }
    std::uint64_t frames() const { return loop_.counts_.frames; }
    // The waits for events that ended, for an event, a frame or a deadline.
    std::uint64_t wakeups() const { return loop_.counts_.wakeups; }
    // Minimised, unmapped or wholly covered: nothing is drawn.
    bool hidden() const { return loop_.hidden_; }
    // Picture pixels drawn again since the window opened, and output pixels
    // sent to the display: what the frames cost.
    std::uint64_t picturePixelsDrawn() const { return loop_.counts_.picturePixelsDrawn; }
    std::uint64_t outputPixelsSent() const { return loop_.counts_.outputPixelsSent; }
    // The screen version the window shows.
    std::uint64_t shownVersion() const { return loop_.shownVersion_; }
    Nanos frameInterval() const { return loop_.frameInterval_; }
    bool soundPlaying() const { return host_->audio && host_->audio->started(); }

private:
    WindowLoop& loop_;
    WindowHost* host_ = nullptr;
};

inline WindowProbe probe(WindowHost& host) { return WindowProbe(host); }
inline WindowProbe probe(WindowLoop& loop) { return WindowProbe(loop); }

} // namespace acidbase::window
