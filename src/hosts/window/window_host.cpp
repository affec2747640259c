#include "hosts/window/window_host.hpp"

#include "console/message.hpp"
#include "hosts/audio/sdl_library.hpp"
#include "hosts/window/run_in_window.hpp"
#include "hosts/window/sdl_painters.hpp"
#include "hosts/window/wayland_display.hpp"
#include "hosts/window/x11_display.hpp"

namespace acidbase::window {

WindowParts::WindowParts(const WindowOptions& options, bool sound)
{
    video = std::make_unique<Video>(options);
    const bool ownPixels = video->drawing() == Drawing::OwnPixels;
    desktop = std::make_unique<SdlDesktop>(*video, options, video->wayland() && ownPixels);
    SDL_Window* window = desktop->window();
    std::string tried;
    if (ownPixels) {
        // Straight into the window's pixels, and not through OpenGL: under
        // Wayland into shared memory, on X by Xlib a strip at a time, else
        // through SDL's window surface.
        if (video->wayland())
            painter = WaylandPainter::make(window, options.squarePixels);
        else if (X11Guard* x11 = video->x11())
            painter = X11Painter::make(*x11, options.squarePixels);
        sdl::api().ClearError();
        if (!painter) painter = SdlSurfacePainter::make(window, options.squarePixels);
        // Some drivers have no pixels of a window's own: the renderer then,
        // whatever its frames cost.
        if (!painter) tried = "its own pixels: " + sdl::error() + "; ";
    }
    sdl::api().ClearError();
    if (!painter) painter = SdlRendererPainter::make(window, options.squarePixels);
    if (!painter) throw WindowError("cannot draw in the window (" + tried + "SDL's renderer: " + sdl::error() + ")");
    desktop->show();
    if (sound) audio = std::make_unique<audio::SdlAudioOutput>();
}

WindowHost::WindowHost(const WindowOptions& options, bool sound)
    : WindowParts(options, sound), WindowLoop(*desktop, *painter, audio.get(), desktop->zero())
{
    // The device is closed before the program ends where the X display went.
    desktop->onLastWords([this] {
        if (audio) audio->stop();
    });
}

int runInWindow(const std::function<int(Host&)>& program, const WindowOptions& options)
{
    const BrokenPipesIgnored whileConnected;
    std::unique_ptr<WindowHost> host;
    try {
        host = std::make_unique<WindowHost>(options);
    } catch (const WindowError& e) {
        message::say(e.what());
        return 2;
    }
    return program(*host);
}

} // namespace acidbase::window
