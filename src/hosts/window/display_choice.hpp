#pragma once
// Whether there is a display to open the window on, and how to draw on it:
// all decided before the window opens.
#include <signal.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/clock.hpp"
#include "hosts/picture/picture.hpp"
#include "hosts/window/window_options.hpp"

namespace acidbase::window {

class X11Guard;

// While it lives, a write to a display connection that has been cut (the
// server gone, or another client killing ours) fails, and Xlib says so in
// the program's one line, instead of ending the program by SIGPIPE with
// nothing said.
class BrokenPipesIgnored {
public:
    BrokenPipesIgnored();
    ~BrokenPipesIgnored();
    BrokenPipesIgnored(const BrokenPipesIgnored&) = delete;
    BrokenPipesIgnored& operator=(const BrokenPipesIgnored&) = delete;

private:
    struct sigaction saved_{};
};

// The window could not be opened.
struct WindowError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How the picture gets to the display: through SDL's renderer (a graphics
// card does the work), or by the program's own painters on the processor
// (Xlib under X, shared memory under Wayland, else SDL's window surface).
enum class Drawing { Renderer, OwnPixels };

// What a whole frame through SDL's renderer cost the processor, measured
// where the renderer was tried; under Wayland it is not tried.
struct RendererCost {
    bool wayland = false;
    std::optional<Nanos> cost;  // none: no renderer there
};

// The way to draw, from the renderer the user named (SDL_RENDER_DRIVER;
// empty for none) and what a frame through SDL's renderer costs: the
// user's choice first ("software" means the processor), then the
// renderer only where its frames cost the processor little.
Drawing chooseDrawing(std::string_view namedRenderer, const RendererCost& measured);

// SDL's video, up on a real window system and not SDL's off-screen
// fallback, with the way to draw chosen (throws WindowError, in the words
// of the one line). The renderer's cost is measured first, in a child
// process, so that a renderer left unused never loads its libraries here.
class Video {
public:
    explicit Video(const WindowOptions& options);
    ~Video();
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;

    Drawing drawing() const { return drawing_; }
    bool wayland() const { return wayland_; }
    // Xlib's ends in the program's words; none where the display is not X.
    // Kept here, so that it outlives SDL's video.
    X11Guard* x11() const;
    // The window's first size: the largest sharp zoom that fits the desktop.
    picture::Size firstSize() const { return firstSize_; }

private:
    Drawing drawing_ = Drawing::OwnPixels;
    bool wayland_ = false;
    std::unique_ptr<X11Guard> x11_;
    picture::Size firstSize_{0, 0};
};

} // namespace acidbase::window
