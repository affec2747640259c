#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hosts/picture/picture.hpp"

namespace acidbase::window {

// What a painter sends, as an image: the window's output for most, the
// buffer the compositor enlarges for the last step under Wayland.
struct PaintedImage {
    picture::Size size{0, 0};
    picture::Box picture{0, 0, 0, 0};  // where the picture lies in it
    std::vector<std::uint32_t> pixels;  // size.w x size.h, 0xFFRRGGBB
};

// One way of putting the 640x350 picture in the window: SDL's renderer,
// SDL's window surface, Xlib, or Wayland's shared memory. The loop says
// what changed; a painter keeps as little of the picture as its display
// lets it.
class Painter {
public:
    virtual ~Painter() = default;

    struct Result {
        std::uint64_t sent = 0;             // output pixels sent to the display
        std::optional<std::string> failed;  // the window can no longer be drawn: why, in a few words
    };
    // Shows `picture` (picturePixels pixels). `changed` is where it differs
    // from the picture of the last paint; with `whole` the output is sent
    // entire, whatever changed (the window is new, was resized, or lost
    // what it showed).
    virtual Result paint(std::span<const std::uint32_t> picture, std::span<const picture::Box> changed, bool whole) = 0;
    // False while the display has yet to show the last frame (under
    // Wayland, until the compositor asks for the next): the loop then holds
    // what changes, and wakes for nothing, so that a window nobody sees
    // costs nothing. Asked with `tell`, a painter that is not ready ends
    // the loop's wait once it is.
    virtual bool ready(bool /*tell*/) { return true; }
    // The display lost what the painter made on it (a graphics device
    // reset): made again, or false when it cannot be.
    virtual bool reset() { return true; }
    // The output's size in pixels.
    virtual picture::Size outputSize() const = 0;
    // Where the picture was last put in the output.
    virtual picture::Box pictureBox() const = 0;
    // "renderer NAME", "x11", "wayland" or "surface": for tests and the measured run.
    virtual std::string name() const = 0;
    // What a whole paint of `picture` sends, without showing it; the next
    // paint sends the window whole again.
    virtual PaintedImage readBack(std::span<const std::uint32_t> picture) = 0;
};

} // namespace acidbase::window
