#include "hosts/window/sdl_desktop.hpp"

#include <algorithm>
#include <climits>
#include <thread>

#include "console/message.hpp"
#include "hosts/audio/sdl_library.hpp"
#include "hosts/window/wayland_display.hpp"
#include "hosts/window/window_icon.hpp"
#include "hosts/window/x11_display.hpp"

namespace acidbase::window {

using namespace picture;
using namespace std::chrono_literals;

SdlDesktop::SdlDesktop(const Video& video, const WindowOptions& options, bool withoutOpenGl) : options_(options), x11_(video.x11())
{
    const sdl::Library& sdl = sdl::api();
    // Shown once the way to draw in it is chosen; a renderer that wants
    // OpenGL makes it so itself. Drawn on by a painter of the program's
    // own under Wayland, one buffer pixel to a pixel of the window.
    const Uint32 extra = withoutOpenGl ? windowFlagsWithoutOpenGl() : static_cast<Uint32>(SDL_WINDOW_ALLOW_HIGHDPI);
    const Size size = video.firstSize();
    window_ = sdl.CreateWindow("acidbase", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | extra);
    if (window_ == nullptr) throw WindowError("cannot open a window (" + sdl::error() + ")");
    watch();
}

SdlDesktop::~SdlDesktop()
{
    const sdl::Library& sdl = sdl::api();
    sdl.StopTextInput();
    sdl.DestroyWindow(window_);
}

void SdlDesktop::watch()
{
    // The device is closed before the program ends where the display went.
    if (x11_ != nullptr) x11Watched_ = x11_->watch(window_, [this] {
        if (lastWords_) lastWords_();
    });
    wayland_ = WaylandLink::make(window_);
}

void SdlDesktop::show()
{
    const sdl::Library& sdl = sdl::api();
    watch();  // a renderer may have made the window again
    sdl.SetWindowMinimumSize(window_, pictureWidth / 2, options_.squarePixels ? pictureHeight / 2 : pictureWidth * 3 / 8);
    setWindowIcon(window_);
    sdl.ShowWindow(window_);
    sdl.StartTextInput();
}

Nanos SdlDesktop::refreshInterval()
{
    SDL_DisplayMode mode{};
    const int display = sdl::api().GetWindowDisplayIndex(window_);
    int rate = 60;
    if (display >= 0 && sdl::api().GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) rate = std::clamp(mode.refresh_rate, 24, 360);
    return Nanos(1'000'000'000 / rate);
}

void SdlDesktop::poll(DesktopEvents& into)
{
    SDL_Event event;
    while (sdl::api().PollEvent(&event)) handle(event, into);
    if (x11Watched_)
        if (const auto why = x11_->gone()) displayGone(*why, into);
    if (wayland_)
        if (const auto why = wayland_->gone()) displayGone(*why, into);
}

void SdlDesktop::wait(Nanos until, DesktopEvents& into, Nanos slack)
{
    const sdl::Library& sdl = sdl::api();
    SDL_Event event;
    int got = 0;
    if (until == forever) {
        got = sdl.WaitEvent(&event);
    } else {
        // SDL waits in whole milliseconds: down to the last one, then the
        // rest exactly, so that no wait ends late (the scripts' tones follow
        // each other within a speaker step of it); or up to the next one,
        // where a little late is no harm, and one wake-up does.
        const Nanos remaining = std::min<Nanos>(until - now(), std::chrono::hours(24));
        if (remaining <= Nanos(0)) return poll(into);
        std::int64_t ms = remaining / 1ms;
        const Nanos rest = remaining % 1ms;
        if (rest > Nanos(0) && 1ms - rest <= slack) ++ms;
        ms = std::min<std::int64_t>(ms, INT_MAX);
        if (ms >= 1)
            got = sdl.WaitEventTimeout(&event, static_cast<int>(ms));
        else
            std::this_thread::sleep_for(remaining);
    }
    if (got != 0) handle(event, into);
    poll(into);
}

void SdlDesktop::displayGone(const std::string& why, DesktopEvents& into)
{
    into.gone = 1;
    if (goneSaid_) return;
    goneSaid_ = true;
    message::say(why);
}

void SdlDesktop::hiddenNow(DesktopEvents& into)
{
    const bool hidden = minimised_ || covered_;
    if (hidden != hiddenSaid_) into.hidden = hidden;
    hiddenSaid_ = hidden;
}

void SdlDesktop::handle(const SDL_Event& event, DesktopEvents& into)
{
    const sdl::Library& sdl = sdl::api();
    switch (event.type) {
    case SDL_QUIT:
        // Under Wayland SDL says the connection's end as a quit: said here
        // as the display's end it is.
        if (wayland_)
            if (const auto why = wayland_->gone()) return displayGone(*why, into);
        into.closed = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != sdl.GetWindowID(window_)) break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: into.closed = true; break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: into.refreshChanged = true; break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            minimised_ = true;
            hiddenNow(into);
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            minimised_ = false;
            hiddenNow(into);
            into.lost = true;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: into.lost = true; break;
        default: break;
        }
        break;
    case SDL_SYSWMEVENT:
        if (x11Watched_) {
            if (const auto why = x11_->gone(&event)) displayGone(*why, into);
            if (const auto covered = x11_->covered(event)) {
                // Uncovered, it is drawn at once, as when restored.
                if (covered_ && !*covered) into.lost = true;
                covered_ = *covered;
                hiddenNow(into);
            }
        }
        break;
    case SDL_RENDER_TARGETS_RESET: into.lost = true; break;
    case SDL_RENDER_DEVICE_RESET: into.reset = true; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:  // ends a Right Alt press that no text followed
    case SDL_TEXTINPUT:
        if (translator_.translate(event, into.keys) == KeyTranslator::Action::ToggleFullscreen) into.fullScreenAsked = true;
        break;
    default:
        break;
    }
}

void SdlDesktop::toggleFullScreen()
{
    const sdl::Library& sdl = sdl::api();
    // SDL asks the window manager; with none, as on a bare X server or a
    // kiosk, the window itself is made to cover its display, without
    // borders, and put back as it was.
    if (!x11Watched_ || x11_->windowManaged()) {
        const bool full = (sdl.GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
        // Under Wayland a frame drawn by libdecor keeps its border's offset
        // in full screen, and the picture is put a border's width aside:
        // no frame there.
        if (wayland_ && !full) sdl.SetWindowBordered(window_, SDL_FALSE);
        sdl.SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        if (wayland_ && full) sdl.SetWindowBordered(window_, SDL_TRUE);
        return;
    }
    if (unmanagedRestore_) {
        const SDL_Rect r = *unmanagedRestore_;
        unmanagedRestore_.reset();
        sdl.SetWindowBordered(window_, SDL_TRUE);
        sdl.SetWindowSize(window_, r.w, r.h);
        sdl.SetWindowPosition(window_, r.x, r.y);
        return;
    }
    SDL_Rect was{}, display{};
    sdl.GetWindowPosition(window_, &was.x, &was.y);
    sdl.GetWindowSize(window_, &was.w, &was.h);
    if (sdl.GetDisplayBounds(std::max(0, sdl.GetWindowDisplayIndex(window_)), &display) != 0) return;
    unmanagedRestore_ = was;
    sdl.SetWindowBordered(window_, SDL_FALSE);
    sdl.SetWindowPosition(window_, display.x, display.y);
    sdl.SetWindowSize(window_, display.w, display.h);
    sdl.RaiseWindow(window_);
}

} // namespace acidbase::window
