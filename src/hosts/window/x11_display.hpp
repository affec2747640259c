#pragma once
#include <SDL.h>

#include <functional>
#include <optional>
#include <string>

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
    // Once the window is open: false where the video driver is not "x11".
    // `window` is watched for being destroyed by another client. A lost
    // connection cannot be returned from: `lastWords` runs, the one line is
    // said, and the program ends with status 1, as Xlib ends it.
    bool watch(SDL_Window* window, std::function<void()> lastWords);
    X11Guard(const X11Guard&) = delete;
    X11Guard& operator=(const X11Guard&) = delete;

    bool active() const { return library_ != nullptr; }
    // Why the window is gone, once it is: destroyed by another client (an
    // event the host passes in here) or refused by the server (an error).
    std::optional<std::string> gone(const SDL_Event* event = nullptr);
    // A window manager runs on the display (it names itself on the root
    // window, as every current one does).
    bool windowManaged() const;

private:
    void* library_ = nullptr;
    unsigned long xwindow_ = 0;
    void* display_ = nullptr;
};

} // namespace acidbase::window
