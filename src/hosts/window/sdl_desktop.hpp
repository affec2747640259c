#pragma once
#include <SDL.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "hosts/window/display_choice.hpp"
#include "hosts/window/key_events.hpp"
#include "hosts/window/window_loop.hpp"
#include "hosts/window/window_options.hpp"

namespace acidbase::window {

class WaylandLink;

// SDL's window and its events, on the steady clock: keys through the key
// translator, the window's states (minimised, covered, resized, closed),
// full screen with or without a window manager, and the display's end
// (X or Wayland) said in one line of the program's own.
class SdlDesktop : public Desktop {
public:
    // Opens the window, hidden, on the display `video` came up on (throws
    // WindowError). Under Wayland `withoutOpenGl` keeps OpenGL's driver
    // out of the process, for a painter that does not use it.
    SdlDesktop(const Video& video, const WindowOptions& options, bool withoutOpenGl);
    ~SdlDesktop() override;
    SdlDesktop(const SdlDesktop&) = delete;
    SdlDesktop& operator=(const SdlDesktop&) = delete;

    // Once there is a painter (which may have made the window again):
    // shown, and watched for the display's end.
    void show();
    // Runs just before the program ends where the X connection is lost,
    // which cannot be returned from.
    void onLastWords(std::function<void()> words) { lastWords_ = std::move(words); }

    Nanos now() override { return std::chrono::steady_clock::now() - start_; }
    void poll(DesktopEvents& into) override;
    void wait(Nanos until, DesktopEvents& into, Nanos slack) override;
    void toggleFullScreen() override;
    Nanos refreshInterval() override;

    SDL_Window* window() const { return window_; }
    std::chrono::steady_clock::time_point zero() const { return start_; }

private:
    void watch();
    void handle(const SDL_Event& event, DesktopEvents& into);
    void displayGone(const std::string& why, DesktopEvents& into);
    void hiddenNow(DesktopEvents& into);

    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    const WindowOptions options_;
    X11Guard* x11_;
    bool x11Watched_ = false;
    std::unique_ptr<WaylandLink> wayland_;
    SDL_Window* window_ = nullptr;
    KeyTranslator translator_;
    bool minimised_ = false;  // minimised or unmapped
    bool covered_ = false;    // wholly under other windows
    bool hiddenSaid_ = false;
    bool goneSaid_ = false;
    // Full screen where no window manager does it: where the window was.
    std::optional<SDL_Rect> unmanagedRestore_;
    std::function<void()> lastWords_;
};

} // namespace acidbase::window
