#include "hosts/window/x11_display.hpp"

#include "hosts/audio/sdl_library.hpp"

#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "console/message.hpp"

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
    int (*getWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
    GC (*createGC)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
    int (*freeGC)(Display*, GC) = nullptr;
    XImage* (*createImage)(Display*, Visual*, unsigned int, int, int, char*, unsigned int, unsigned int, int, int) = nullptr;
    int (*putImage)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int, unsigned int) = nullptr;
    int (*flush)(Display*) = nullptr;
    int (*selectInput)(Display*, Window, long) = nullptr;
};

// Xlib's handlers are the process's, not a display's: one guard at a time.
Xlib xlib;
// What was installed before the guard; its destructor puts both back.
ErrorHandler previousErrorHandler = nullptr;
IOErrorHandler previousIOErrorHandler = nullptr;
std::function<void()> lastWords;
// Empty until an error arrives, then the first reason, kept until a guard is made or dropped.
std::optional<std::string> refused;
unsigned long watchedWindow = 0;

constexpr const char* destroyed = "the window was closed by another program";

int onError(Display* display, XErrorEvent* error)
{
    // The first says why; the rest follow from it. The host ends the
    // program at its next look at the events.
    if (refused) return 0;
    // A request on the window (a drawing too), made before its destruction
    // was read; through OpenGL the refusal is GLX's own "bad drawable", an
    // extension's error code.
    const bool extensionError = error->error_code >= 128;
    if ((error->error_code == BadWindow || error->error_code == BadDrawable || extensionError) && error->resourceid == watchedWindow) {
        refused = destroyed;
        return 0;
    }
    char text[160] = "";
    xlib.getErrorText(display, error->error_code, text, sizeof text);
    refused = "the window can no longer be drawn (X error: " + message::outside(text) + ")";
    return 0;
}

[[noreturn]] int onConnectionLost(Display* display)
{
    if (lastWords) lastWords();
    const char* name = xlib.displayString != nullptr ? xlib.displayString(display) : "";
    message::say("the display is gone (X connection to " + message::outside(name != nullptr ? name : "") + " lost)");
    // Nothing more can be asked of Xlib, nor of what SDL holds through it.
    _exit(1);
}

// The field's own type supplies the signature for the cast, so a field declared wrongly would
// still be found here and fail only when called.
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
    // Leaving library_ null makes the guard inert: watch() and paints() answer false, gone()
    // nothing, and windowManaged() true.
    if (display == nullptr || *display == '\0') return;
    // The copy SDL loads next; none on a system without X.
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) return;
    // Filled locally first, so that one missing function leaves the global table and the handlers
    // untouched.
    Xlib found;
    if (!find(library, "XSetErrorHandler", found.setErrorHandler) || !find(library, "XSetIOErrorHandler", found.setIOErrorHandler) ||
        !find(library, "XGetErrorText", found.getErrorText) || !find(library, "XDisplayString", found.displayString) || !find(library, "XInternAtom", found.internAtom) ||
        !find(library, "XGetWindowProperty", found.getWindowProperty) || !find(library, "XFree", found.free) ||
        !find(library, "XGetWindowAttributes", found.getWindowAttributes) || !find(library, "XCreateGC", found.createGC) ||
        !find(library, "XFreeGC", found.freeGC) || !find(library, "XCreateImage", found.createImage) || !find(library, "XPutImage", found.putImage) ||
        !find(library, "XFlush", found.flush) || !find(library, "XSelectInput", found.selectInput)) {
        dlclose(library);
        return;
    }
    library_ = library;
    xlib = found;
    // These are globals and could still hold an earlier guard's state. The table is set before the
    // handlers because onError() calls through it.
    refused.reset();
    watchedWindow = 0;
    previousErrorHandler = xlib.setErrorHandler(&onError);
    previousIOErrorHandler = xlib.setIOErrorHandler(&onConnectionLost);
}

X11Guard::~X11Guard()
{
    if (library_ == nullptr) return;
    if (xwindow_ != 0) sdl::api().EventState(SDL_SYSWMEVENT, SDL_DISABLE);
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
    const char* driver = sdl::api().GetCurrentVideoDriver();
    if (driver == nullptr || std::string_view(driver) != "x11") return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sdl::api().GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    // A window made again (as for OpenGL) is watched instead.
    xwindow_ = watchedWindow = info.info.x11.window;
    display_ = info.info.x11.display;
    lastWords = std::move(words);
    // X's own events, to see the window destroyed, and covered: SDL does
    // not ask for the latter.
    sdl::api().EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    XWindowAttributes attributes{};
    auto* display = static_cast<Display*>(display_);
    if (xlib.getWindowAttributes(display, xwindow_, &attributes) != 0)
        xlib.selectInput(display, xwindow_, attributes.your_event_mask | VisibilityChangeMask);
    return true;
}

std::unique_ptr<X11Painter> X11Painter::make(X11Guard& guard, bool squarePixels)
{
    if (guard.library_ == nullptr || guard.xwindow_ == 0) return nullptr;
    auto* display = static_cast<Display*>(guard.display_);
    XWindowAttributes attributes{};
    if (xlib.getWindowAttributes(display, guard.xwindow_, &attributes) == 0 || attributes.visual == nullptr) return nullptr;
    const Visual& v = *attributes.visual;
    // 0x00RRGGBB words, as the picture's pixels are, on a server of this
    // machine's byte order (checked on the first strip's image).
    if (v.red_mask != 0xFF0000 || v.green_mask != 0xFF00 || v.blue_mask != 0xFF || (attributes.depth != 24 && attributes.depth != 32)) return nullptr;
    if (SDL_BYTEORDER != SDL_LIL_ENDIAN) return nullptr;
    std::unique_ptr<X11Painter> painter(new X11Painter(guard, squarePixels));
    painter->visual_ = attributes.visual;
    painter->depth_ = attributes.depth;
    return painter;
}

X11Painter::~X11Painter() { dropStrip(); }

void X11Painter::dropStrip()
{
    if (image_ != nullptr) {
        auto* image = static_cast<XImage*>(image_);
        image->data = nullptr;  // the strip is ours
        XDestroyImage(image);
    }
    image_ = nullptr;
    stripWidth_ = 0;
    std::vector<std::uint32_t>().swap(strip_);
    if (gc_ != nullptr && guard_.display_ != nullptr) xlib.freeGC(static_cast<Display*>(guard_.display_), static_cast<GC>(gc_));
    gc_ = nullptr;
}

bool X11Painter::makeStrip(int width)
{
    dropStrip();
    auto* display = static_cast<Display*>(guard_.display_);
    xwindow_ = guard_.xwindow_;
    gc_ = xlib.createGC(display, xwindow_, 0, nullptr);
    // A strip of about 64K pixels (a quarter of a megabyte), a frame's width.
    const int rows = std::max(1, 65536 / std::max(1, width));
    strip_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows), 0);
    XImage* image = xlib.createImage(display, static_cast<Visual*>(visual_), static_cast<unsigned>(depth_), ZPixmap, 0,
                                     reinterpret_cast<char*>(strip_.data()), static_cast<unsigned>(width), static_cast<unsigned>(rows), 32, width * 4);
    if (image == nullptr || image->bits_per_pixel != 32 || image->byte_order != LSBFirst || gc_ == nullptr) {
        if (image != nullptr) {
            image->data = nullptr;
            XDestroyImage(image);
        }
        dropStrip();
        return false;
    }
    image_ = image;
    stripWidth_ = width;
    return true;
}

void X11Painter::send(std::span<const std::uint32_t> picture, const picture::Box& region)
{
    auto* display = static_cast<Display*>(guard_.display_);
    auto* image = static_cast<XImage*>(image_);
    const int rows = image->height;
    for (int y = region.y; y < region.y + region.h; y += rows) {
        const picture::Box part{region.x, y, region.w, std::min(rows, region.y + region.h - y)};
        scale_.render(picture, part, strip_, static_cast<std::size_t>(stripWidth_));
        // Xlib takes the pixels into its own request buffer: the strip is
        // free again when this returns.
        xlib.putImage(display, xwindow_, static_cast<GC>(gc_), image, 0, 0, part.x, part.y, static_cast<unsigned>(part.w), static_cast<unsigned>(part.h));
    }
}

Painter::Result X11Painter::paint(std::span<const std::uint32_t> picture, std::span<const picture::Box> changed, bool whole)
{
    Result result;
    const picture::Size out = outputSize();
    if (out.w <= 0 || out.h <= 0) return result;  // not shown yet, or no longer
    if (!(scale_.output() == out)) {
        scale_ = picture::SharpScale(out, squarePixels_);
        frameWhole_ = false;
    }
    if ((out.w != stripWidth_ || xwindow_ != guard_.xwindow_) && !makeStrip(out.w)) {
        result.failed = "the window can no longer be drawn (Xlib gave no image to draw with)";
        return result;
    }
    // Nothing of the frame is kept here: a window that lost what it showed
    // is sent whole again.
    if (!frameWhole_ || whole) {
        send(picture, {0, 0, out.w, out.h});
        frameWhole_ = true;
        result.sent = static_cast<std::uint64_t>(out.w) * static_cast<std::uint64_t>(out.h);
    } else {
        for (const picture::Box& box : changed) {
            const picture::Box region = scale_.outputOf(box);
            if (region.w <= 0 || region.h <= 0) continue;
            send(picture, region);
            result.sent += static_cast<std::uint64_t>(region.w) * static_cast<std::uint64_t>(region.h);
        }
    }
    xlib.flush(static_cast<Display*>(guard_.display_));
    return result;
}

PaintedImage X11Painter::readBack(std::span<const std::uint32_t> picture)
{
    // What a whole paint sends (the server gives back only what is on its
    // screen, which another window may cover).
    PaintedImage image;
    image.size = outputSize();
    if (!(scale_.output() == image.size)) scale_ = picture::SharpScale(image.size, squarePixels_);
    image.picture = scale_.box();
    image.pixels.assign(static_cast<std::size_t>(image.size.w) * static_cast<std::size_t>(image.size.h), 0);
    if (image.size.w > 0) scale_.render(picture, {0, 0, image.size.w, image.size.h}, image.pixels, static_cast<std::size_t>(image.size.w));
    frameWhole_ = false;
    return image;
}

picture::Size X11Painter::outputSize() const
{
    XWindowAttributes attributes{};
    if (guard_.library_ == nullptr || guard_.xwindow_ == 0 || xlib.getWindowAttributes(static_cast<Display*>(guard_.display_), guard_.xwindow_, &attributes) == 0)
        return {0, 0};
    if (attributes.map_state != IsViewable) return {0, 0};
    return {attributes.width, attributes.height};
}

bool X11Guard::windowManaged() const
{
    if (library_ == nullptr) return true;
    auto* display = static_cast<Display*>(display_);
    // True asks only for an existing atom, so None means no client has ever used the name. An atom
    // outlives its user, so the property is read as well.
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

// Empty means the event says nothing about covering, so the caller's last answer stands. Partly
// covered counts as false.
std::optional<bool> X11Guard::covered(const SDL_Event& event) const
{
    if (library_ == nullptr || event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type != VisibilityNotify || x.xvisibility.window != xwindow_) return std::nullopt;
    return x.xvisibility.state == VisibilityFullyObscured;
}

// A destruction is reported only by the call given that event; it is not stored. An error's reason
// is returned by every later call, with or without an event.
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
