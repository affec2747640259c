#pragma once
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>
#include <optional>
#include <string>

#include "hosts/picture/sharp_scale.hpp"
#include "hosts/window/painter.hpp"

namespace acidbase::window {

// Where SDL shows the window through Xlib, the ends Xlib would say in its
// own words and with its own exit are the program's one line instead.
//
// Xlib is reached through the copy SDL has loaded (SDL opens it itself
// and the program does not link it): nothing is loaded on a display that is
// not X, and a system without Xlib runs the window on Wayland all the same.
class X11Guard {
public:
    // Made before SDL's video starts, where DISPLAY is set, so that SDL,
    // which keeps its own handler over Xlib's while it runs, passes the
    // refusals on to this one and gives it back when it ends; dropped after
    // SDL's video has ended.
    X11Guard();
    ~X11Guard();
    X11Guard(const X11Guard&) = delete;
    X11Guard& operator=(const X11Guard&) = delete;

    // Once the window is open: false where the video driver is not "x11".
    // `window` is watched for being destroyed by another client. A lost
    // connection cannot be returned from: `lastWords` runs, the one line is
    // said, and the program ends with status 1, as Xlib ends it.
    bool watch(SDL_Window* window, std::function<void()> lastWords);

    bool active() const { return library_ != nullptr; }
    // Why the window is gone, once it is: destroyed by another client (an
    // event the host passes in here) or refused by the server (an error).
    std::optional<std::string> gone(const SDL_Event* event = nullptr);
    // Whether the window is now wholly covered by others, where `event`
    // says (X tells it only where windows are not composited).
    std::optional<bool> covered(const SDL_Event& event) const;
    // A window manager runs on the display (it names itself on the root
    // window, as every current one does).
    bool windowManaged() const;

private:
    friend class X11Painter;
    void* library_ = nullptr;
    unsigned long xwindow_ = 0;
    void* display_ = nullptr;
};

// The picture drawn straight into the window with Xlib, a strip at a time,
// where the window's pixels are 32-bit RGB: no window-sized buffer on this
// side at all (SDL's window surface is one, shared with the server), so
// that memory does not grow with the window.
class X11Painter : public Painter {
public:
    // None where the window's pixels are of another kind.
    static std::unique_ptr<X11Painter> make(X11Guard& guard, bool squarePixels);
    ~X11Painter() override;
    X11Painter(const X11Painter&) = delete;
    X11Painter& operator=(const X11Painter&) = delete;

    Result paint(std::span<const std::uint32_t> picture, std::span<const picture::Box> changed, bool whole) override;
    // The window's size as the server has it (none while it is not shown):
    // SDL's runs ahead of it.
    picture::Size outputSize() const override;
    picture::Box pictureBox() const override { return scale_.box(); }
    std::string name() const override { return "x11"; }
    PaintedImage readBack(std::span<const std::uint32_t> picture) override;

private:
    X11Painter(X11Guard& guard, bool squarePixels) : guard_(guard), squarePixels_(squarePixels) {}
    bool makeStrip(int width);
    void dropStrip();
    void send(std::span<const std::uint32_t> picture, const picture::Box& region);

    X11Guard& guard_;
    bool squarePixels_;
    void* visual_ = nullptr;
    int depth_ = 0;
    unsigned long xwindow_ = 0;  // the window the graphics context is for
    void* gc_ = nullptr;
    std::vector<std::uint32_t> strip_;
    void* image_ = nullptr;
    int stripWidth_ = 0;
    picture::SharpScale scale_;
    bool frameWhole_ = false;  // the window shows the whole picture at scale_
};

} // namespace acidbase::window
