#include "hosts/window/window_host.hpp"

#include "hosts/window/run_in_window.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <SDL_opengl.h>

#include "console/screen.hpp"

namespace acidbase::window {
namespace {

using namespace std::chrono_literals;

// Blinking glyphs and the cursor vanish and return about twice a second.
constexpr Nanos blinkHalfPeriod = 267ms;

bool set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Whether the renderer's OpenGL is done on the processor (no graphics
// driver: a virtual machine, a remote desktop, a test server). SDL's own
// software drawing then does the same work for a third of the time.
bool glOnTheProcessor(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string_view(info.name).rfind("opengl", 0) != 0) return false;
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte* name = getString != nullptr ? getString(GL_RENDERER) : nullptr;
    if (name == nullptr) return false;
    const std::string_view rasteriser(reinterpret_cast<const char*>(name));
    for (std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (rasteriser.find(soft) != std::string_view::npos) return true;
    return false;
}

} // namespace

bool windowDisplayAvailable()
{
    // Without a desktop SDL would try the bare console's framebuffer.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

int runInWindow(const std::function<int(Host&)>& program, const WindowOptions& options)
{
    std::unique_ptr<WindowHost> host;
    try {
        host = std::make_unique<WindowHost>(options);
    } catch (const WindowError& e) {
        std::fprintf(stderr, "acidbase: %s\n", e.what());
        return 2;
    }
    return program(*host);
}

WindowHost::WindowHost(const WindowOptions& options, bool sound)
    : options_(options), start_(std::chrono::steady_clock::now()), pixels_(picturePixels, 0xFF000000u), drawn_(picturePixels)
{
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw WindowError(std::string("no display to open a window on (") + SDL_GetError() + ")");
    auto fail = [this](const char* what) {
        const std::string message = std::string(what) + " (" + SDL_GetError() + ")";
        release();
        throw WindowError(message);
    };
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 1024, 768};
    const Size size = defaultWindowSize(usable.w, usable.h, options_.squarePixels);
    window_ = SDL_CreateWindow("acidbase", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) fail("cannot open a window");
    SDL_SetWindowMinimumSize(window_, pictureWidth / 2, options_.squarePixels ? pictureHeight / 2 : pictureWidth * 3 / 8);
    // No vertical sync: presenting is paced here, and must never block the
    // script for a frame.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (renderer_ != nullptr && (chosen == nullptr || *chosen == '\0') && glOnTheProcessor(renderer_)) {
        SDL_DestroyRenderer(renderer_);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // and not through OpenGL either
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) fail("cannot draw in the window");
    targets_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
    if (!createTextures()) fail("cannot draw in the window");
    updateFrameInterval();
    SDL_StartTextInput();
    if (sound) audio_ = std::make_unique<audio::SdlAudioOutput>();
}

WindowHost::~WindowHost() { release(); }

void WindowHost::release()
{
    audio_.reset();
    if (zoomed_ != nullptr) SDL_DestroyTexture(zoomed_);
    if (screenTexture_ != nullptr) SDL_DestroyTexture(screenTexture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) {
        SDL_StopTextInput();
        SDL_DestroyWindow(window_);
    }
    zoomed_ = screenTexture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowHost::createTextures()
{
    if (zoomed_ != nullptr) SDL_DestroyTexture(zoomed_);
    if (screenTexture_ != nullptr) SDL_DestroyTexture(screenTexture_);
    zoomed_ = nullptr;
    zoom_ = {0, 0};
    screenTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pictureWidth, pictureHeight);
    if (screenTexture_ == nullptr) return false;
    SDL_SetTextureScaleMode(screenTexture_, SDL_ScaleModeNearest);
    pictureShown_ = false;
    textureHolds_ = false;
    return true;
}

void WindowHost::updateFrameInterval()
{
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    int rate = 60;
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) rate = std::clamp(mode.refresh_rate, 24, 360);
    frameInterval_ = Nanos(1'000'000'000 / rate);
}

Nanos WindowHost::now() { return std::chrono::steady_clock::now() - start_; }

std::int64_t WindowHost::phaseIndex(Nanos t) { return t / blinkHalfPeriod; }

BlinkPhase WindowHost::phaseAt(Nanos t)
{
    const bool on = phaseIndex(t) % 2 == 0;
    return {on, on};
}

void WindowHost::attachSpeaker(Speaker& speaker)
{
    speaker_ = &speaker;
    if (audio_ && !audio_->start(speaker, start_)) audio_.reset();  // silent from here on; the notice is given
}

void WindowHost::detachSpeaker()
{
    if (audio_) audio_->stop();
    speaker_ = nullptr;
}

void WindowHost::bell()
{
    // A tenth of a second, mixed by the device thread over what plays.
    if (speaker_ != nullptr) speaker_->ring(stepsAt(now()), 58);
}

Nanos WindowHost::keepUpSound(Nanos t) { return audio_ ? audio_->keepUp(t) : forever; }

void WindowHost::present(const Screen& screen)
{
    screen_ = &screen;
    keepUpSound(now());
    if (closed_) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    renderIfDue(now());
}

HostStatus WindowHost::takeKeys(std::vector<Key>& into)
{
    pumpEvents();
    into.insert(into.end(), keys_.begin(), keys_.end());
    keys_.clear();
    if (!closed_) renderIfDue(now());
    return status();
}

HostStatus WindowHost::waitUntil(Nanos deadline)
{
    for (;;) {
        pumpEvents();
        if (closed_ || !keys_.empty()) return status();
        const Nanos t = now();
        renderIfDue(t);
        if (t >= deadline) return status();
        // Wake for the deadline, a frame held back, the next blink, or the
        // sound's device to close.
        Nanos wake = std::min(deadline, keepUpSound(t));
        if (framePending(t)) wake = std::min(wake, lastFrame_ + frameInterval_);
        if (animated_) wake = std::min(wake, (phaseIndex(t) + 1) * blinkHalfPeriod);
        if (beforeBlocking) beforeBlocking(*this);
        SDL_Event event;
        int got = 0;
        if (wake == forever) {
            got = SDL_WaitEvent(&event);
        } else {
            const Nanos remaining = std::min<Nanos>(wake - t, std::chrono::hours(24));
            const auto ms = std::clamp<std::int64_t>((remaining + 999'999ns) / 1ms, 1, INT_MAX);
            got = SDL_WaitEventTimeout(&event, static_cast<int>(ms));
        }
        if (got != 0) handle(event);
    }
}

void WindowHost::pumpEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
}

void WindowHost::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        closed_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != SDL_GetWindowID(window_)) break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: closed_ = true; break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: updateFrameInterval(); windowChanged(); break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: windowChanged(); break;
        default: break;
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
        zoomedStale_ = wholePicture;
        windowStale_ = true;
        break;
    case SDL_RENDER_DEVICE_RESET:
        createTextures();
        windowStale_ = true;
        break;
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
        if (translator_.translate(event, keys_) == KeyTranslator::Action::ToggleFullscreen) {
            const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            windowChanged();
        }
        break;
    default:
        break;
    }
}

void WindowHost::windowChanged()
{
    // Some drivers give the window's buffer its new size only when a frame
    // is shown, so the first frame after a change may be cut: a second one
    // follows it.
    windowStale_ = true;
    settleFrames_ = 1;
}

bool WindowHost::pictureStale(Nanos t) const
{
    if (screen_ == nullptr) return false;
    return !pictureShown_ || shownScreen_ != screen_ || screen_->version() != shownVersion_ || (animated_ && phaseIndex(t) != shownPhase_);
}

void WindowHost::renderIfDue(Nanos t)
{
    // At most one frame a refresh; what is held back goes out at the next
    // call or wait once the refresh has passed.
    if (framePending(t) && t - lastFrame_ >= frameInterval_) render(t);
}

void WindowHost::render(Nanos t)
{
    if (pictureStale(t)) {
        updatePicture(phaseAt(t));
        shownPhase_ = phaseIndex(t);
    }
    compose();
    SDL_RenderPresent(renderer_);
    lastFrame_ = t;
    windowStale_ = settleFrames_ > 0;
    if (settleFrames_ > 0) --settleFrames_;
    ++frames_;
}

void WindowHost::updatePicture(BlinkPhase phase)
{
    if (screen_ == nullptr) return;
    animated_ = drawPicture(*screen_, phase, drawn_).animated;
    // Only what changed goes to the texture and on to the zoomed picture.
    const Box changed = textureHolds_ ? changedBox(pixels_, drawn_) : wholePicture;
    if (changed.w > 0) {
        const SDL_Rect rect{changed.x, changed.y, changed.w, changed.h};
        const std::uint32_t* from = drawn_.data() + static_cast<std::size_t>(changed.y) * pictureWidth + static_cast<std::size_t>(changed.x);
        SDL_UpdateTexture(screenTexture_, &rect, from, pictureWidth * static_cast<int>(sizeof(std::uint32_t)));
        pixels_.swap(drawn_);
        textureHolds_ = true;
        zoomedStale_ = unite(zoomedStale_, changed);
    }
    shownScreen_ = screen_;
    shownVersion_ = screen_->version();
    pictureShown_ = true;
}

std::string WindowHost::rendererName() const
{
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer_, &info) == 0 ? info.name : "";
}

Size WindowHost::outputSize() const
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return {w, h};
}

void WindowHost::compose()
{
    const Size out = outputSize();
    box_ = pictureBox(out.w, out.h, options_.squarePixels);
    SDL_Texture* source = screenTexture_;
    if (!options_.squarePixels && targets_) {
        // Sharp edges at 4:3: enlarge by whole pixels with nearest
        // filtering, then smooth the last fraction of a pixel.
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        Zoom zoom = preScale(box_);
        if (info.max_texture_width > 0) zoom.x = std::clamp(zoom.x, 1, info.max_texture_width / pictureWidth);
        if (info.max_texture_height > 0) zoom.y = std::clamp(zoom.y, 1, info.max_texture_height / pictureHeight);
        if (zoomed_ == nullptr || !(zoom == zoom_)) {
            if (zoomed_ != nullptr) SDL_DestroyTexture(zoomed_);
            zoomed_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pictureWidth * zoom.x, pictureHeight * zoom.y);
            if (zoomed_ != nullptr) SDL_SetTextureScaleMode(zoomed_, SDL_ScaleModeLinear);
            zoom_ = zoom;
            zoomedStale_ = wholePicture;
        }
        if (zoomed_ != nullptr) {
            if (zoomedStale_.w > 0 && SDL_SetRenderTarget(renderer_, zoomed_) == 0) {
                const Box& b = zoomedStale_;
                const SDL_Rect from{b.x, b.y, b.w, b.h};
                const SDL_Rect to{b.x * zoom_.x, b.y * zoom_.y, b.w * zoom_.x, b.h * zoom_.y};
                SDL_RenderCopy(renderer_, screenTexture_, &from, &to);
                SDL_SetRenderTarget(renderer_, nullptr);
                zoomedStale_ = {0, 0, 0, 0};
            }
            source = zoomed_;
        }
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect destination{box_.x, box_.y, box_.w, box_.h};
    SDL_RenderCopy(renderer_, source, nullptr, &destination);
}

std::vector<std::uint32_t> WindowHost::readBack(BlinkPhase phase)
{
    updatePicture(phase);
    compose();
    SDL_RenderPresent(renderer_);  // the buffer takes a new window size here
    compose();
    const Size out = outputSize();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(out.w) * static_cast<std::size_t>(out.h));
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), out.w * static_cast<int>(sizeof(std::uint32_t)));
    for (std::uint32_t& p : pixels) p |= 0xFF000000u;  // a window has no transparency
    // The next frame shows the real phase again.
    pictureShown_ = false;
    windowStale_ = true;
    return pixels;
}

} // namespace acidbase::window
