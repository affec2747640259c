#include "hosts/window/window_host.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/screen.hpp"
#include "console/message.hpp"
#include "hosts/audio/quiet_stderr.hpp"
#include "hosts/audio/sdl_library.hpp"
#include "hosts/audio/speaker_samples.hpp"
#include "hosts/picture/blink.hpp"
#include "hosts/window/run_in_window.hpp"
#include "hosts/window/window_icon.hpp"

namespace acidbase::window {

using namespace picture;

namespace {

using namespace std::chrono_literals;

// A renderer whose whole frame takes the processor longer than this leaves
// it to the window's own pixels (OpenGL done on the processor, as in a
// virtual machine, over a remote desktop or on a test server).
constexpr Nanos processorFrameLimit = 3ms;
// A frame is begun in a wait only when it ends this long before its deadline.
constexpr Nanos frameMargin = 1ms;

const char* setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Why the display named in the environment is none.
std::string noAnswer()
{
    if (const char* display = setting("DISPLAY")) return "DISPLAY=" + message::outside(display) + " does not answer";
    if (const char* wayland = setting("WAYLAND_DISPLAY")) return "WAYLAND_DISPLAY=" + message::outside(wayland) + " does not answer";
    return "DISPLAY is not set";
}

std::string noDisplay(const std::string& why) { return "no display to open a window on (" + why + ")"; }

// With SDL's video up: why its driver shows nothing, if so. Where no window
// system answers, SDL falls back to drawing off screen; that is no display.
std::optional<std::string> notADisplay()
{
    if (setting("SDL_VIDEODRIVER")) return std::nullopt;  // the user's choice
    const char* driver = sdl::api().GetCurrentVideoDriver();
    const std::string_view name = driver != nullptr ? driver : "";
    if (name == "x11" || name == "wayland") return std::nullopt;
    return noAnswer();
}

// The X server of DISPLAY is on this machine and listening.
bool localServerListens()
{
    const char* display = setting("DISPLAY");
    if (display == nullptr || display[0] != ':') return false;
    const std::string number(display + 1, std::strcspn(display + 1, "."));
    struct stat socket {};
    return !number.empty() && stat(("/tmp/.X11-unix/X" + number).c_str(), &socket) == 0;
}

// SDL's video, the complaints of the window systems it tries kept off the
// terminal: a window system that is not there is said in our one line.
// An X server left by its last client starts over, and refuses
// connections meanwhile: one that listens here is asked again, briefly.
bool initVideo()
{
    [[maybe_unused]] const audio::QuietStderr quiet;
    for (int attempt = 1;; ++attempt) {
        const bool up = sdl::api().InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (up && !notADisplay()) return true;
        if (attempt == 10 || !localServerListens()) return up;
        if (up) sdl::api().QuitSubSystem(SDL_INIT_VIDEO);
        std::this_thread::sleep_for(20ms);
    }
}

// The processor time of the whole process, its drawing threads included.
Nanos processorTime()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + Nanos(ts.tv_nsec);
}

// What a whole frame through SDL's renderer costs the processor, measured
// in a child process so that a renderer left unused (with OpenGL done on
// the processor, tens of megabytes of libraries and their threads) is
// never loaded here. Made before this process opens its own display
// connection; the child stays connected until release(), as an X server
// left with no client starts over and refuses connections meanwhile.
class RendererProbe {
public:
    explicit RendererProbe(bool squarePixels)
    {
        int answer[2], hold[2];
        if (pipe2(answer, O_CLOEXEC) != 0) return;
        if (pipe2(hold, O_CLOEXEC) != 0) {
            close(answer[0]);
            close(answer[1]);
            return;
        }
        child_ = fork();
        if (child_ == 0) {
            close(answer[0]);
            close(hold[1]);
            [[maybe_unused]] const audio::QuietStderr quiet;  // the child says nothing
            std::int64_t cost = measure(squarePixels);
            [[maybe_unused]] const ssize_t n = write(answer[1], &cost, sizeof cost);
            char byte;
            [[maybe_unused]] const ssize_t m = read(hold[0], &byte, 1);  // until released
            _exit(0);
        }
        close(answer[1]);
        close(hold[0]);
        hold_ = hold[1];
        std::int64_t cost = -1;
        pollfd ready{answer[0], POLLIN, 0};
        if (child_ > 0 && poll(&ready, 1, 3000) == 1 && read(answer[0], &cost, sizeof cost) == static_cast<ssize_t>(sizeof cost) && cost >= 0)
            cost_ = Nanos(cost);
        close(answer[0]);
        if (!cost_ && child_ > 0) kill(child_, SIGKILL);  // a display that does not answer in time
    }
    ~RendererProbe() { release(); }
    RendererProbe(const RendererProbe&) = delete;
    RendererProbe& operator=(const RendererProbe&) = delete;

    const std::optional<Nanos>& cost() const { return cost_; }
    void release()
    {
        if (hold_ >= 0) close(hold_);
        hold_ = -1;
        if (child_ > 0) waitpid(child_, nullptr, 0);
        child_ = -1;
    }

private:
    // In the child: three frames as a new page gives them; the first, which
    // sets the renderer up, is not counted. -1 when there is no renderer.
    static std::int64_t measure(bool squarePixels)
    {
        if (sdl::api().InitSubSystem(SDL_INIT_VIDEO) != 0) return -1;
        SDL_Rect usable{0, 0, 1024, 768};
        sdl::api().GetDisplayUsableBounds(0, &usable);
        const Size size = defaultWindowSize(usable.w, usable.h, squarePixels);
        SDL_Window* window = sdl::api().CreateWindow("", 0, 0, size.w, size.h, SDL_WINDOW_HIDDEN);
        SDL_Renderer* renderer = window != nullptr ? sdl::api().CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        SDL_Texture* texture =
            renderer != nullptr ? sdl::api().CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pictureWidth, pictureHeight) : nullptr;
        if (texture == nullptr) return -1;
        sdl::api().SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        const std::vector<std::uint32_t> picture(picturePixels, 0xFF0000AAu);
        Nanos spent{0};
        for (int i = 0; i < 3; ++i) {
            const Nanos before = processorTime();
            sdl::api().UpdateTexture(texture, nullptr, picture.data(), pictureWidth * static_cast<int>(sizeof(std::uint32_t)));
            sdl::api().RenderClear(renderer);
            sdl::api().RenderCopy(renderer, texture, nullptr, nullptr);
            sdl::api().RenderPresent(renderer);
            std::uint32_t pixel = 0;
            const SDL_Rect one{0, 0, 1, 1};
            sdl::api().RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);  // waits for the drawing
            if (i > 0) spent += processorTime() - before;
        }
        return (spent / 2).count();
    }

    pid_t child_ = -1;
    int hold_ = -1;
    std::optional<Nanos> cost_;
};

} // namespace

bool windowDisplayAvailable(std::string* why)
{
    std::string reason;
    bool available = false;
    std::string noLibrary;
    // Without a desktop SDL would try the bare console's framebuffer.
    if (!setting("DISPLAY") && !setting("WAYLAND_DISPLAY") && !setting("SDL_VIDEODRIVER")) {
        reason = noDisplay("DISPLAY is not set");
    } else if (sdl::load(&noLibrary) == nullptr) {
        reason = "cannot open a window (" + noLibrary + ")";
    } else if (!initVideo()) {
        reason = noDisplay(setting("SDL_VIDEODRIVER") ? sdl::error() : noAnswer());
    } else {
        const auto refusal = notADisplay();
        available = !refusal;
        if (refusal) reason = noDisplay(*refusal);
        sdl::api().QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (why != nullptr) *why = reason;
    return available;
}

int runInWindow(const std::function<int(Host&)>& program, const WindowOptions& options)
{
    std::unique_ptr<WindowHost> host;
    try {
        host = std::make_unique<WindowHost>(options);
    } catch (const WindowError& e) {
        message::say(e.what());
        return 2;
    }
    return program(*host);
}

WindowHost::WindowHost(const WindowOptions& options, bool sound)
    : options_(options), start_(std::chrono::steady_clock::now()), pixels_(picturePixels, 0xFF000000u), drawn_(picturePixels)
{
    std::string noLibrary;
    if (sdl::load(&noLibrary) == nullptr) throw WindowError("cannot open a window (" + noLibrary + ")");
    sdl::api().SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Mesa's OpenGL on the processor (no graphics card, as in a virtual
    // machine or under Wayland without one) wakes a thread a core for each
    // draw: a blinking cursor cost 500 wake-ups a second. One thread draws
    // these frames well. Unless the user says otherwise.
    setenv("LP_NUM_THREADS", "0", 0);
    sdl::api().SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // A renderer the user names is used as named; "software" means drawing
    // on the processor, which the window's own pixels do best. Else the
    // renderer only where its frames cost the processor little.
    const char* named = sdl::api().GetHint(SDL_HINT_RENDER_DRIVER);
    const bool software = named != nullptr && std::string_view(named) == "software";
    bool useRenderer = named != nullptr && *named != '\0' && !software;
    // Measured once a process, and only before its display connection is
    // open: a child would share it.
    static std::optional<bool> rendererCheap;
    std::optional<RendererProbe> probe;
    if (!useRenderer && !software && !rendererCheap && sdl::api().WasInit(SDL_INIT_VIDEO) == 0) {
        probe.emplace(options_.squarePixels);
        rendererCheap = probe->cost() && *probe->cost() <= processorFrameLimit;
    }
    if (!useRenderer && !software) useRenderer = rendererCheap.value_or(false);
    x11_ = std::make_unique<X11Guard>();
    const bool videoUp = initVideo();
    if (probe) probe->release();
    if (!videoUp) throw WindowError(noDisplay(setting("SDL_VIDEODRIVER") ? sdl::error() : noAnswer()));
    if (const auto refusal = notADisplay()) {
        sdl::api().QuitSubSystem(SDL_INIT_VIDEO);
        throw WindowError(noDisplay(*refusal));
    }
    SDL_Rect usable{0, 0, 0, 0};
    if (sdl::api().GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 1024, 768};
    try {
        openWindow(defaultWindowSize(usable.w, usable.h, options_.squarePixels));
        chooseDrawing(useRenderer);
    } catch (...) {
        release();
        throw;
    }
    sdl::api().SetWindowMinimumSize(window_, pictureWidth / 2, options_.squarePixels ? pictureHeight / 2 : pictureWidth * 3 / 8);
    updateFrameInterval();
    setWindowIcon(window_);
    sdl::api().ShowWindow(window_);
    sdl::api().StartTextInput();
    if (sound) audio_ = std::make_unique<audio::SdlAudioOutput>();
    watchDisplay();
}

WindowHost::~WindowHost() { release(); }

void WindowHost::chooseDrawing(bool useRenderer)
{
    std::string tried;
    if (!useRenderer) {
        // Straight into the window's pixels, and not through OpenGL either:
        // on X by Xlib, a strip at a time, else through SDL's window surface.
        sdl::api().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (watchDisplay() && x11_->paints()) return;
        sdl::api().ClearError();
        if (sdl::api().GetWindowSurface(window_) != nullptr) return;
        // Some drivers have no pixels of a window's own (Wayland's, in SDL
        // 2.26): the renderer then, whatever its frames cost.
        tried = "its own pixels: " + sdl::error() + "; ";
    }
    sdl::api().ClearError();
    if (createRenderer()) return;
    throw WindowError("cannot draw in the window (" + tried + "SDL's renderer: " + sdl::error() + ")");
}

void WindowHost::openWindow(Size size)
{
    // Shown once the way to draw in it is chosen; a renderer that wants
    // OpenGL makes it so itself.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    window_ = sdl::api().CreateWindow("acidbase", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h, flags);
    if (window_ == nullptr) throw WindowError("cannot open a window (" + message::outside(sdl::api().GetError()) + ")");
}

bool WindowHost::createRenderer()
{
    // No vertical sync: presenting is paced here, and must never block the
    // script for a frame.
    renderer_ = sdl::api().CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_ == nullptr) renderer_ = sdl::api().CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) return false;
    targets_ = sdl::api().RenderTargetSupported(renderer_) == SDL_TRUE;
    return createTextures();
}

void WindowHost::releaseDrawing()
{
    if (zoomed_ != nullptr) sdl::api().DestroyTexture(zoomed_);
    if (screenTexture_ != nullptr) sdl::api().DestroyTexture(screenTexture_);
    if (renderer_ != nullptr) sdl::api().DestroyRenderer(renderer_);
    zoomed_ = screenTexture_ = nullptr;
    renderer_ = nullptr;
}

void WindowHost::release()
{
    audio_.reset();
    releaseDrawing();
    if (x11_) x11_->stopPainting();
    if (window_ != nullptr) {
        sdl::api().StopTextInput();
        sdl::api().DestroyWindow(window_);
    }
    window_ = nullptr;
    sdl::api().QuitSubSystem(SDL_INIT_VIDEO);
    // Only now: a window already gone from the server is refused up to the
    // display's closing.
    x11_.reset();
}

bool WindowHost::createTextures()
{
    if (zoomed_ != nullptr) sdl::api().DestroyTexture(zoomed_);
    if (screenTexture_ != nullptr) sdl::api().DestroyTexture(screenTexture_);
    zoomed_ = nullptr;
    zoom_ = {0, 0};
    screenTexture_ = sdl::api().CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pictureWidth, pictureHeight);
    if (screenTexture_ == nullptr) return false;
    sdl::api().SetTextureScaleMode(screenTexture_, SDL_ScaleModeNearest);
    pictureShown_ = false;
    displayHolds_ = false;
    return true;
}

void WindowHost::updateFrameInterval()
{
    SDL_DisplayMode mode{};
    const int display = sdl::api().GetWindowDisplayIndex(window_);
    int rate = 60;
    if (display >= 0 && sdl::api().GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) rate = std::clamp(mode.refresh_rate, 24, 360);
    frameInterval_ = Nanos(1'000'000'000 / rate);
}

Nanos WindowHost::now() { return std::chrono::steady_clock::now() - start_; }

void WindowHost::attachSpeaker(Speaker& speaker)
{
    speaker_ = &speaker;
    // Without a device the notice is given, and one is looked for again
    // when a sound is due.
    if (audio_) audio_->start(speaker, start_);
}

void WindowHost::detachSpeaker()
{
    if (audio_) audio_->stop();
    speaker_ = nullptr;
}

void WindowHost::bell()
{
    // Mixed by the device thread over what plays.
    if (speaker_ != nullptr) audio::ringBell(*speaker_, now());
}

Nanos WindowHost::keepUpSound(Nanos t, Nanos deadline) { return audio_ ? audio_->keepUp(t, deadline) : forever; }

void WindowHost::fail(const std::string& why)
{
    if (closed_) return;
    message::say(why + " (" + sdl::error() + ")");
    closed_ = true;
    exitStatus_ = 1;
}

void WindowHost::present(const Screen& screen)
{
    screen_ = &screen;
    const Nanos t = now();
    keepUpSound(t, t);  // opens for a sound; never closes here
    if (closed_) return;
    // Drawn in the wait that follows, where it cannot hold up the script.
    pumpEvents();
}

HostStatus WindowHost::takeKeys(std::vector<Key>& into)
{
    pumpEvents();
    into.insert(into.end(), keys_.begin(), keys_.end());
    keys_.clear();
    return status();
}

HostStatus WindowHost::waitUntil(Nanos deadline)
{
    for (;;) {
        pumpEvents();
        if (closed_ || !keys_.empty()) return status();
        Nanos t = now();
        if (t >= deadline) return status();
        if (renderIfDue(t, deadline)) {
            pumpEvents();
            if (closed_ || !keys_.empty()) return status();
            t = now();
            if (t >= deadline) return status();
        }
        // Wake for the deadline, the sound's device to close, and a frame
        // held back or the next blink where it is over before the deadline.
        Nanos wake = std::min(deadline, keepUpSound(t, deadline));
        const auto fits = [&](Nanos at) { return deadline == forever || at + frameBudget() + frameMargin <= deadline; };
        const Nanos nextFrame = std::max(t, lastFrame_ + frameInterval_);
        if (framePending(t) && fits(nextFrame)) wake = std::min(wake, nextFrame);
        const Nanos nextBlink = std::max(nextBlinkTurn(t), nextFrame);
        if (animated_ && !hidden() && fits(nextBlink)) wake = std::min(wake, nextBlink);
        if (beforeBlocking_) beforeBlocking_(*this);
        SDL_Event event;
        int got = 0;
        if (wake == forever) {
            got = sdl::api().WaitEvent(&event);
        } else {
            // SDL waits in whole milliseconds: down to the last one, then
            // the rest exactly, so that no wait ends late (the scripts'
            // tones follow each other within a speaker step of it).
            const Nanos remaining = std::min<Nanos>(wake - t, std::chrono::hours(24));
            const auto ms = std::min<std::int64_t>(remaining / 1ms, INT_MAX);
            if (ms >= 1)
                got = sdl::api().WaitEventTimeout(&event, static_cast<int>(ms));
            else
                std::this_thread::sleep_for(remaining);
        }
        ++wakeups_;
        if (got != 0) handle(event);
    }
}

void WindowHost::pumpEvents()
{
    SDL_Event event;
    while (sdl::api().PollEvent(&event)) handle(event);
    if (x11_)
        if (const auto why = x11_->gone()) displayGone(*why);
}

bool WindowHost::watchDisplay()
{
    // The device is closed before the program ends where the display went.
    if (x11_ && !x11_->watch(window_, [this] { audio_.reset(); })) x11_.reset();
    return x11_ != nullptr;
}

void WindowHost::displayGone(const std::string& why)
{
    if (closed_) return;
    message::say(why);
    closed_ = true;
    exitStatus_ = 1;
    audio_.reset();
}

void WindowHost::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        closed_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != sdl::api().GetWindowID(window_)) break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: closed_ = true; break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: updateFrameInterval(); windowChanged(); break;
        // Hidden, it is drawn for nobody: no frame, no blink, until it is
        // back, and then at once.
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: hidden_ = true; break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: hidden_ = false; windowChanged(); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: frameWhole_ = false; windowChanged(); break;
        default: break;
        }
        break;
    case SDL_SYSWMEVENT:
        if (x11_) {
            if (const auto why = x11_->gone(&event)) displayGone(*why);
            if (const auto covered = x11_->covered(event)) {
                // Uncovered, it is drawn at once, as when restored.
                if (covered_ && !*covered) windowChanged();
                covered_ = *covered;
            }
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
        zoomedStale_ = wholePicture;
        windowStale_ = true;
        break;
    case SDL_RENDER_DEVICE_RESET:
        // The textures are gone with the device: made again, or the window
        // can no longer show anything and the program ends.
        if (renderer_ != nullptr && !createTextures()) fail("the window can no longer be drawn");
        windowStale_ = true;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:  // ends a Right Alt press that no text followed
    case SDL_TEXTINPUT:
        if (translator_.translate(event, keys_) == KeyTranslator::Action::ToggleFullscreen) toggleFullScreen();
        break;
    default:
        break;
    }
}

void WindowHost::toggleFullScreen()
{
    windowChanged();
    // SDL asks the window manager; with none, as on a bare X server or a
    // kiosk, the window itself is made to cover its display, without
    // borders, and put back as it was.
    if (!x11_ || x11_->windowManaged()) {
        const bool full = (sdl::api().GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
        sdl::api().SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    if (unmanagedRestore_) {
        const SDL_Rect r = *unmanagedRestore_;
        unmanagedRestore_.reset();
        sdl::api().SetWindowBordered(window_, SDL_TRUE);
        sdl::api().SetWindowSize(window_, r.w, r.h);
        sdl::api().SetWindowPosition(window_, r.x, r.y);
        return;
    }
    SDL_Rect was{}, display{};
    sdl::api().GetWindowPosition(window_, &was.x, &was.y);
    sdl::api().GetWindowSize(window_, &was.w, &was.h);
    if (sdl::api().GetDisplayBounds(std::max(0, sdl::api().GetWindowDisplayIndex(window_)), &display) != 0) return;
    unmanagedRestore_ = was;
    sdl::api().SetWindowBordered(window_, SDL_FALSE);
    sdl::api().SetWindowPosition(window_, display.x, display.y);
    sdl::api().SetWindowSize(window_, display.w, display.h);
    sdl::api().RaiseWindow(window_);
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
    return !pictureShown_ || shownScreen_ != screen_ || screen_->version() != shownVersion_ || (animated_ && blinkTurn(t) != shownPhase_);
}

bool WindowHost::renderIfDue(Nanos t, Nanos deadline)
{
    // At most one frame a refresh, and none that would end the wait late;
    // what is held back goes out once the refresh has passed.
    if (!framePending(t) || t - lastFrame_ < frameInterval_) return false;
    if (deadline != forever && t + frameBudget() + frameMargin > deadline) return false;
    render(t);
    return true;
}

void WindowHost::render(Nanos t)
{
    const auto began = std::chrono::steady_clock::now();
    Box changed{0, 0, 0, 0};
    if (pictureStale(t)) {
        changed = updatePicture(blinkPhaseAt(t));
        shownPhase_ = blinkTurn(t);
    }
    const bool whole = renderer_ != nullptr || changed == wholePicture || windowStale_ || !frameWhole_;
    if (renderer_ != nullptr) {
        composeRenderer(changed);
        sdl::api().RenderPresent(renderer_);
    } else {
        composeSurface(changed);
    }
    if (slowPresent_ > Nanos(0)) std::this_thread::sleep_for(slowPresent_);
    lastFrame_ = t;
    windowStale_ = settleFrames_ > 0;
    if (settleFrames_ > 0) --settleFrames_;
    ++frames_;
    const Nanos cost = std::chrono::steady_clock::now() - began;
    frameCost_ = std::max(cost, frameCost_ - frameCost_ / 8);
    if (whole) wholeFrameCost_ = cost;
}

Box WindowHost::updatePicture(BlinkPhase phase)
{
    if (screen_ == nullptr) return {0, 0, 0, 0};
    animated_ = drawPicture(*screen_, phase, drawn_).animated;
    const Box changed = displayHolds_ ? changedBox(pixels_, drawn_) : wholePicture;
    if (changed.w > 0) {
        pixels_.swap(drawn_);
        displayHolds_ = true;
    }
    shownScreen_ = screen_;
    shownVersion_ = screen_->version();
    pictureShown_ = true;
    return changed;
}

std::string WindowHost::rendererName() const
{
    if (renderer_ == nullptr) return "surface";
    SDL_RendererInfo info{};
    return sdl::api().GetRendererInfo(renderer_, &info) == 0 ? info.name : "";
}

Size WindowHost::outputSize() const
{
    int w = 0, h = 0;
    // Drawn by Xlib: the size the server has, which SDL's runs ahead of.
    if (renderer_ == nullptr && x11_ && x11_->painting()) {
        const Size size = x11_->windowSize();
        if (size.w > 0) return size;
    }
    if (renderer_ != nullptr)
        sdl::api().GetRendererOutputSize(renderer_, &w, &h);
    else
        sdl::api().GetWindowSizeInPixels(window_, &w, &h);
    return {w, h};
}

void WindowHost::composeRenderer(const Box& changed)
{
    // Only what changed goes to the texture and on to the zoomed picture.
    if (changed.w > 0) {
        const SDL_Rect rect{changed.x, changed.y, changed.w, changed.h};
        const std::uint32_t* from = pixels_.data() + static_cast<std::size_t>(changed.y) * pictureWidth + static_cast<std::size_t>(changed.x);
        sdl::api().UpdateTexture(screenTexture_, &rect, from, pictureWidth * static_cast<int>(sizeof(std::uint32_t)));
        zoomedStale_ = unite(zoomedStale_, changed);
        picturePixelsDrawn_ += static_cast<std::uint64_t>(changed.w) * static_cast<std::uint64_t>(changed.h);
    }
    const Size out = outputSize();
    box_ = pictureBox(out.w, out.h, options_.squarePixels);
    SDL_Texture* source = screenTexture_;
    if (!options_.squarePixels && targets_) {
        // Sharp edges at 4:3: enlarge by whole pixels with nearest
        // filtering, then smooth the last fraction of a pixel.
        SDL_RendererInfo info{};
        sdl::api().GetRendererInfo(renderer_, &info);
        Zoom zoom = preScale(box_);
        if (info.max_texture_width > 0) zoom.x = std::clamp(zoom.x, 1, info.max_texture_width / pictureWidth);
        if (info.max_texture_height > 0) zoom.y = std::clamp(zoom.y, 1, info.max_texture_height / pictureHeight);
        if (zoomed_ == nullptr || !(zoom == zoom_)) {
            if (zoomed_ != nullptr) sdl::api().DestroyTexture(zoomed_);
            zoomed_ = sdl::api().CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pictureWidth * zoom.x, pictureHeight * zoom.y);
            if (zoomed_ != nullptr) sdl::api().SetTextureScaleMode(zoomed_, SDL_ScaleModeLinear);
            zoom_ = zoom;
            zoomedStale_ = wholePicture;
        }
        if (zoomed_ != nullptr) {
            if (zoomedStale_.w > 0 && sdl::api().SetRenderTarget(renderer_, zoomed_) == 0) {
                const Box& b = zoomedStale_;
                const SDL_Rect from{b.x, b.y, b.w, b.h};
                const SDL_Rect to{b.x * zoom_.x, b.y * zoom_.y, b.w * zoom_.x, b.h * zoom_.y};
                sdl::api().RenderCopy(renderer_, screenTexture_, &from, &to);
                sdl::api().SetRenderTarget(renderer_, nullptr);
                zoomedStale_ = {0, 0, 0, 0};
            }
            source = zoomed_;
        }
    }
    sdl::api().SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl::api().RenderClear(renderer_);
    const SDL_Rect destination{box_.x, box_.y, box_.w, box_.h};
    sdl::api().RenderCopy(renderer_, source, nullptr, &destination);
    // A renderer draws and sends the whole output every frame.
    outputPixelsSent_ += static_cast<std::uint64_t>(out.w) * static_cast<std::uint64_t>(out.h);
}

void WindowHost::composeX11(const Box& changed)
{
    const Size out = outputSize();
    if (!(scale_.output() == out)) {
        scale_ = SharpScale(out, options_.squarePixels);
        frameWhole_ = false;
    }
    box_ = scale_.box();
    // Nothing of the frame is kept here: a window that lost what it showed
    // is drawn again whole.
    Box send{0, 0, 0, 0};
    if (!frameWhole_ || windowStale_) {
        send = {0, 0, out.w, out.h};
        frameWhole_ = true;
        picturePixelsDrawn_ += picturePixels;
    } else if (changed.w > 0) {
        send = scale_.outputOf(changed);
        picturePixelsDrawn_ += static_cast<std::uint64_t>(changed.w) * static_cast<std::uint64_t>(changed.h);
    }
    if (send.w <= 0 || send.h <= 0) return;
    x11_->paint(scale_, pixels_, send);
    outputPixelsSent_ += static_cast<std::uint64_t>(send.w) * static_cast<std::uint64_t>(send.h);
}

void WindowHost::composeSurface(const Box& changed)
{
    if (x11_ && x11_->paints()) {
        composeX11(changed);
        return;
    }
    SDL_Surface* surface = sdl::api().GetWindowSurface(window_);
    if (surface == nullptr) {
        fail("the window can no longer be drawn");
        return;
    }
    const Size out{surface->w, surface->h};
    // Drawn straight into the window's pixels where they are 32-bit RGB, as
    // on every true-colour display: no second copy of the frame, however
    // large the window. Other formats go through a frame of our own.
    const Uint32 format = surface->format->format;
    const bool direct = (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && surface->pitch % 4 == 0;
    if (!(scale_.output() == out) || surface->pixels != drawnPixels_) {
        scale_ = SharpScale(out, options_.squarePixels);
        if (direct)
            std::vector<std::uint32_t>().swap(frame_);
        else
            frame_.assign(static_cast<std::size_t>(out.w) * static_cast<std::size_t>(out.h), 0xFF000000u);
        frameWhole_ = false;
        drawnPixels_ = surface->pixels;
    }
    box_ = scale_.box();
    if (SDL_MUSTLOCK(surface) && sdl::api().LockSurface(surface) != 0) {
        fail("the window can no longer be drawn");
        return;
    }
    const std::size_t stride = direct ? static_cast<std::size_t>(surface->pitch) / sizeof(std::uint32_t) : static_cast<std::size_t>(out.w);
    const std::span<std::uint32_t> target =
        direct ? std::span<std::uint32_t>(static_cast<std::uint32_t*>(surface->pixels), stride * static_cast<std::size_t>(out.h)) : std::span(frame_);
    Box send{0, 0, 0, 0};
    if (!frameWhole_) {
        scale_.drawAll(pixels_, target, stride);
        frameWhole_ = true;
        picturePixelsDrawn_ += picturePixels;
        send = {0, 0, out.w, out.h};
    } else if (changed.w > 0) {
        send = scale_.draw(pixels_, changed, target, stride);
        picturePixelsDrawn_ += static_cast<std::uint64_t>(changed.w) * static_cast<std::uint64_t>(changed.h);
    }
    // The window lost what it showed: the kept frame again, not enlarged again.
    if (windowStale_) send = {0, 0, out.w, out.h};
    if (send.w > 0 && send.h > 0 && !direct) {
        const auto bytesPerPixel = static_cast<std::size_t>(surface->format->BytesPerPixel);
        const std::uint32_t* from = frame_.data() + static_cast<std::size_t>(send.y) * static_cast<std::size_t>(out.w) + static_cast<std::size_t>(send.x);
        auto* to = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(send.y) * static_cast<std::size_t>(surface->pitch) +
                   static_cast<std::size_t>(send.x) * bytesPerPixel;
        sdl::api().ConvertPixels(send.w, send.h, SDL_PIXELFORMAT_ARGB8888, from, out.w * static_cast<int>(sizeof(std::uint32_t)), format, to, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) sdl::api().UnlockSurface(surface);
    if (send.w <= 0 || send.h <= 0) return;
    const SDL_Rect rect{send.x, send.y, send.w, send.h};
    sdl::api().UpdateWindowSurfaceRects(window_, &rect, 1);
    outputPixelsSent_ += static_cast<std::uint64_t>(send.w) * static_cast<std::uint64_t>(send.h);
}

std::vector<std::uint32_t> WindowHost::readBack(BlinkPhase phase)
{
    const Box changed = updatePicture(phase);
    const Size out = outputSize();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(out.w) * static_cast<std::size_t>(out.h));
    if (renderer_ != nullptr) {
        composeRenderer(changed);
        sdl::api().RenderPresent(renderer_);  // the buffer takes a new window size here
        composeRenderer({0, 0, 0, 0});
        sdl::api().RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), out.w * static_cast<int>(sizeof(std::uint32_t)));
    } else {
        // What the window's pixels hold, read back through their format.
        windowStale_ = true;
        composeSurface(changed);
        // Drawn by Xlib, what was sent (the server gives back only what is on
        // its screen); else what the window's pixels hold.
        SDL_Surface* surface = x11_ && x11_->painting() ? nullptr : sdl::api().GetWindowSurface(window_);
        if (x11_ && x11_->painting() && scale_.output() == out)
            scale_.render(pixels_, {0, 0, out.w, out.h}, pixels, static_cast<std::size_t>(out.w));
        else if (surface != nullptr && surface->w == out.w && surface->h == out.h)
            sdl::api().ConvertPixels(out.w, out.h, surface->format->format, surface->pixels, surface->pitch, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                              out.w * static_cast<int>(sizeof(std::uint32_t)));
    }
    for (std::uint32_t& p : pixels) p |= 0xFF000000u;  // a window has no transparency
    // The next frame shows the real phase again.
    pictureShown_ = false;
    windowStale_ = true;
    return pixels;
}

} // namespace acidbase::window
