#pragma once
// What an X server shows of a window, read back through Xlib: how the window
// tests see what reached the display, a compositor's output window included.
// Include it last: Xlib's macros (None, Bool) would rename words of the
// headers after it.
#include <cstdint>
#include <string>

#include "hosts/window/painter.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace acidbase::test {

// What the server shows of `window`, as 0xFFRRGGBB, with `picture` where the
// picture should lie in it; empty where the server cannot be asked.
inline window::PaintedImage fromServer(const std::string& display, unsigned long window, const picture::Box& picture = {0, 0, 0, 0})
{
    window::PaintedImage image;
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return image;
    XWindowAttributes attributes{};
    XGetWindowAttributes(d, window, &attributes);
    if (XImage* got = XGetImage(d, window, 0, 0, static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)) {
        image.size = {attributes.width, attributes.height};
        image.picture = picture;
        image.pixels.resize(static_cast<std::size_t>(image.size.w) * static_cast<std::size_t>(image.size.h));
        for (int y = 0; y < image.size.h; ++y)
            for (int x = 0; x < image.size.w; ++x)
                image.pixels[static_cast<std::size_t>(y * image.size.w + x)] = 0xFF000000u | static_cast<std::uint32_t>(XGetPixel(got, x, y) & 0xFFFFFF);
        XDestroyImage(got);
    }
    XCloseDisplay(d);
    return image;
}

} // namespace acidbase::test
