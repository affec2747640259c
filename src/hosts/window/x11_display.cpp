#include "hosts/window/x11_display.hpp"

#include <SDL_syswm.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace acidbase::window {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IOErrorHandler = int (*)(Display*);

// Xlib's functions, from SDL's copy of it.
struct Xlib {
    ErrorHandler (*setErrorHandler)(ErrorHandler) = nullptr;
    IOErrorHandler (*setIOErrorHandler)(IOErrorHandler) = nullptr;
    int (*getErrorText)(Display*, int, char*, int) = nullptr;
    char* (*displayString)(Display*) = nullptr;
    Atom (*internAtom)(Display*, const char*, Bool) = nullptr;
    int (*getWindowProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*, unsigned char**) = nullptr;
    int (*free)(void*) = nullptr;
};

// Xlib's handlers are the process's, not a display's: one guard at a time.
Xlib xlib;
ErrorHandler previousErrorHandler = nullptr;
IOErrorHandler previousIOErrorHandler = nullptr;
std::function<void()> lastWords;
std::optional<std::string> refused;
unsigned long watchedWindow = 0;

constexpr const char* destroyed = "the window was closed by another program";

int onError(Display* display, XErrorEvent* error)
{
    // The first says why; the rest follow from it. The host ends the
    // program at its next look at the events.
    if (refused) return 0;
    // A request on the window, made before its destruction was read.
    if (error->error_code == BadWindow && error->resourceid == watchedWindow) {
        refused = destroyed;
        return 0;
    }
    char text[160] = "";
    xlib.getErrorText(display, error->error_code, text, sizeof text);
    refused = std::string("the window can no longer be drawn (X error: ") + text + ")";
    return 0;
}

[[noreturn]] int onConnectionLost(Display* display)
{
    if (lastWords) lastWords();
    const char* name = xlib.displayString != nullptr ? xlib.displayString(display) : "";
    std::fprintf(stderr, "acidbase: the display is gone (X connection to %s lost)\n", name != nullptr ? name : "");
    std::fflush(stderr);
    // Nothing more can be asked of Xlib, nor of what SDL holds through it.
    _exit(1);
}

template <class F>
bool find(void* library, const char* name, F& into)
{
    into = reinterpret_cast<F>(dlsym(library, name));
    return into != nullptr;
}

} // namespace

X11Guard::X11Guard()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return;
    // The copy SDL loads next; none on a system without X.
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) return;
    Xlib found;
    if (!find(library, "XSetErrorHandler", found.setErrorHandler) || !find(library, "XSetIOErrorHandler", found.setIOErrorHandler) ||
        !find(library, "XGetErrorText", found.getErrorText) || !find(library, "XDisplayString", found.displayString) || !find(library, "XInternAtom", found.internAtom) ||
        !find(library, "XGetWindowProperty", found.getWindowProperty) || !find(library, "XFree", found.free)) {
        dlclose(library);
        return;
    }
    library_ = library;
    xlib = found;
    refused.reset();
    watchedWindow = 0;
    previousErrorHandler = xlib.setErrorHandler(&onError);
    previousIOErrorHandler = xlib.setIOErrorHandler(&onConnectionLost);
}

X11Guard::~X11Guard()
{
    if (library_ == nullptr) return;
    if (xwindow_ != 0) SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    xlib.setErrorHandler(previousErrorHandler);
    xlib.setIOErrorHandler(previousIOErrorHandler);
    lastWords = nullptr;
    refused.reset();
    watchedWindow = 0;
    dlclose(library_);
}

bool X11Guard::watch(SDL_Window* window, std::function<void()> words)
{
    if (library_ == nullptr) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::string_view(driver) != "x11") return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    xwindow_ = watchedWindow = info.info.x11.window;
    display_ = info.info.x11.display;
    lastWords = std::move(words);
    // X's own events, to see the window destroyed.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
}

bool X11Guard::windowManaged() const
{
    if (library_ == nullptr) return true;
    auto* display = static_cast<Display*>(display_);
    const Atom check = xlib.internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const int got = xlib.getWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data);
    if (data != nullptr) xlib.free(data);
    return got == Success && type == XA_WINDOW && count == 1;
}

std::optional<std::string> X11Guard::gone(const SDL_Event* event)
{
    if (library_ == nullptr) return std::nullopt;
    if (event != nullptr && event->type == SDL_SYSWMEVENT && event->syswm.msg != nullptr && event->syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event->syswm.msg->msg.x11.event;
        if (x.type == DestroyNotify && x.xdestroywindow.window == xwindow_) return destroyed;
    }
    return refused;
}

} // namespace acidbase::window
