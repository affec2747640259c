#include "hosts/window/display_choice.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/message.hpp"
#include "hosts/audio/quiet_stderr.hpp"
#include "hosts/audio/sdl_library.hpp"
#include "hosts/window/run_in_window.hpp"
#include "hosts/window/x11_display.hpp"

namespace acidbase::window {

using namespace picture;

namespace {

using namespace std::chrono_literals;

// A renderer whose whole frame takes the processor longer than this leaves
// it to the program's own painters (OpenGL done on the processor, as in a
// virtual machine, over a remote desktop or on a test server).
constexpr Nanos processorFrameLimit = 3ms;

const char* setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string noDisplay(const std::string& why) { return "no display to open a window on (" + why + ")"; }

// Why the display named in the environment is none.
std::string noAnswer()
{
    if (const char* display = setting("DISPLAY")) return "DISPLAY=" + message::outside(display) + " does not answer";
    if (const char* wayland = setting("WAYLAND_DISPLAY")) return "WAYLAND_DISPLAY=" + message::outside(wayland) + " does not answer";
    return "DISPLAY is not set";
}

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

// SDL's input methods reach for the desktop's message bus; with none
// running, D-Bus starts one of its own for the display (a daemon, and a
// file of its address in the home). SDL has no way to say no: where no bus
// runs, the bus's own way of saying there is none, before SDL or the
// renderer's probe looks.
void noBusStartedForUs()
{
    if (setting("DBUS_SESSION_BUS_ADDRESS")) return;
    struct stat bus {};
    const char* runtime = setting("XDG_RUNTIME_DIR");
    if (runtime == nullptr || stat((std::string(runtime) + "/bus").c_str(), &bus) != 0) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// SDL's video, the complaints of the window systems it tries kept off the
// terminal: a window system that is not there is said in our one line.
// An X server left by its last client starts over, and refuses
// connections meanwhile: one that listens here is asked again, briefly.
bool initVideo()
{
    [[maybe_unused]] const audio::QuietStderr quiet;
    noBusStartedForUs();
    const sdl::Library& sdl = sdl::api();
    for (int attempt = 1;; ++attempt) {
        const bool up = sdl.InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (up && !notADisplay()) return true;
        if (attempt == 10 || !localServerListens()) return up;
        if (up) sdl.QuitSubSystem(SDL_INIT_VIDEO);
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
    static constexpr std::int64_t noRenderer = -1, onWayland = -2;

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
        std::int64_t cost = noRenderer;
        pollfd ready{answer[0], POLLIN, 0};
        if (child_ > 0 && poll(&ready, 1, 3000) == 1 && read(answer[0], &cost, sizeof cost) == static_cast<ssize_t>(sizeof cost)) {
            measured_.wayland = cost == onWayland;
            if (cost >= 0) measured_.cost = Nanos(cost);
        } else if (child_ > 0) {
            kill(child_, SIGKILL);  // a display that does not answer in time
        }
        close(answer[0]);
    }
    ~RendererProbe() { release(); }
    RendererProbe(const RendererProbe&) = delete;
    RendererProbe& operator=(const RendererProbe&) = delete;

    const RendererCost& measured() const { return measured_; }
    void release()
    {
        if (hold_ >= 0) close(hold_);
        hold_ = -1;
        if (child_ > 0) waitpid(child_, nullptr, 0);
        child_ = -1;
    }

private:
    // In the child: three frames as a new page gives them; the first, which
    // sets the renderer up, is not counted.
    static std::int64_t measure(bool squarePixels)
    {
        const sdl::Library& sdl = sdl::api();
        if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) return noRenderer;
        const char* driver = sdl.GetCurrentVideoDriver();
        if (driver != nullptr && std::string_view(driver) == "wayland") return onWayland;
        SDL_Rect usable{0, 0, 1024, 768};
        sdl.GetDisplayUsableBounds(0, &usable);
        const Size size = defaultWindowSize(usable.w, usable.h, squarePixels);
        SDL_Window* window = sdl.CreateWindow("", 0, 0, size.w, size.h, SDL_WINDOW_HIDDEN);
        SDL_Renderer* renderer = window != nullptr ? sdl.CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        SDL_Texture* texture =
            renderer != nullptr ? sdl.CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pictureWidth, pictureHeight) : nullptr;
        if (texture == nullptr) return noRenderer;
        sdl.SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        const std::vector<std::uint32_t> picture(picturePixels, 0xFF0000AAu);
        Nanos spent{0};
        for (int i = 0; i < 3; ++i) {
            const Nanos before = processorTime();
            sdl.UpdateTexture(texture, nullptr, picture.data(), pictureWidth * static_cast<int>(sizeof(std::uint32_t)));
            sdl.RenderClear(renderer);
            sdl.RenderCopy(renderer, texture, nullptr, nullptr);
            sdl.RenderPresent(renderer);
            std::uint32_t pixel = 0;
            const SDL_Rect one{0, 0, 1, 1};
            sdl.RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);  // waits for the drawing
            if (i > 0) spent += processorTime() - before;
        }
        return (spent / 2).count();
    }

    pid_t child_ = -1;
    int hold_ = -1;
    RendererCost measured_;
};

} // namespace

Drawing chooseDrawing(std::string_view namedRenderer, const RendererCost& measured)
{
    if (namedRenderer == "software") return Drawing::OwnPixels;
    if (!namedRenderer.empty()) return Drawing::Renderer;
    if (measured.wayland) return Drawing::OwnPixels;
    return measured.cost && *measured.cost <= processorFrameLimit ? Drawing::Renderer : Drawing::OwnPixels;
}

BrokenPipesIgnored::BrokenPipesIgnored()
{
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved_);
}

BrokenPipesIgnored::~BrokenPipesIgnored() { sigaction(SIGPIPE, &saved_, nullptr); }

bool windowDisplayAvailable(std::string* why)
{
    const BrokenPipesIgnored whileConnected;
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

Video::Video(const WindowOptions& options)
{
    std::string noLibrary;
    if (sdl::load(&noLibrary) == nullptr) throw WindowError("cannot open a window (" + noLibrary + ")");
    const sdl::Library& sdl = sdl::api();
    sdl.SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Mesa's OpenGL on the processor (no graphics card, as in a virtual
    // machine) wakes a thread a core for each draw: a blinking cursor cost
    // 500 wake-ups a second. One thread draws these frames well. Unless
    // the user says otherwise.
    setenv("LP_NUM_THREADS", "0", 0);
    noBusStartedForUs();
    sdl.SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    const char* named = sdl.GetHint(SDL_HINT_RENDER_DRIVER);
    const std::string_view namedRenderer = named != nullptr ? named : "";
    // Measured once a process, and only before its display connection is
    // open: a child would share it. Not where only Wayland is named: the
    // renderer is not used there.
    static std::optional<RendererCost> measured;
    std::optional<RendererProbe> probe;
    const bool onlyWayland = !setting("DISPLAY") && setting("WAYLAND_DISPLAY") && !setting("SDL_VIDEODRIVER");
    if (namedRenderer.empty() && !measured && onlyWayland) measured = RendererCost{true, std::nullopt};
    if (namedRenderer.empty() && !measured && sdl.WasInit(SDL_INIT_VIDEO) == 0) {
        probe.emplace(options.squarePixels);
        measured = probe->measured();
    }
    drawing_ = chooseDrawing(namedRenderer, measured.value_or(RendererCost{}));
    x11_ = std::make_unique<X11Guard>();
    const bool videoUp = initVideo();
    if (probe) probe->release();
    if (!videoUp) throw WindowError(noDisplay(setting("SDL_VIDEODRIVER") ? sdl::error() : noAnswer()));
    if (const auto refusal = notADisplay()) {
        sdl.QuitSubSystem(SDL_INIT_VIDEO);
        throw WindowError(noDisplay(*refusal));
    }
    const char* driver = sdl.GetCurrentVideoDriver();
    wayland_ = driver != nullptr && std::string_view(driver) == "wayland";
    if (wayland_ && namedRenderer.empty()) drawing_ = Drawing::OwnPixels;
    SDL_Rect usable{0, 0, 0, 0};
    if (sdl.GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 1024, 768};
    firstSize_ = defaultWindowSize(usable.w, usable.h, options.squarePixels);
}

Video::~Video()
{
    sdl::api().QuitSubSystem(SDL_INIT_VIDEO);
    // Only now: a window already gone from the server is refused up to the
    // display's closing.
    x11_.reset();
}

X11Guard* Video::x11() const { return x11_ && x11_->active() ? x11_.get() : nullptr; }

} // namespace acidbase::window
