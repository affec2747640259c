#pragma once
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/host.hpp"
#include "console/speaker.hpp"
#include "hosts/audio/sdl_audio_output.hpp"
#include "hosts/picture/picture.hpp"
#include "hosts/picture/sharp_scale.hpp"
#include "hosts/window/key_events.hpp"
#include "hosts/window/window_options.hpp"
#include "hosts/window/x11_display.hpp"

namespace acidbase::window {

// The window could not be opened.
struct WindowError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The console in an SDL window: one 640x350 picture for both screen modes,
// keys from SDL's keyboard events, the speaker through SDL audio. Runs on
// the thread that made it, which must be the main thread.
//
// Two ways to draw, chosen by what a frame costs the processor: through an
// SDL renderer where a graphics card does the work, else straight into the
// window's own pixels, enlarged here and sent only where they changed.
class WindowHost : public Host {
public:
    // Opens the window (throws WindowError when it cannot). Without
    // `sound` the speaker is not played.
    explicit WindowHost(const WindowOptions& options, bool sound = true);
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;
    ~WindowHost() override;

    Nanos now() override;
    HostStatus takeKeys(std::vector<Key>& into) override;
    HostStatus waitUntil(Nanos deadline) override;
    void present(const Screen& screen) override;
    void bell() override;
    void attachSpeaker(Speaker& speaker) override;
    void detachSpeaker() override;

private:
    // The tests' and the measured run's view inside (tests/support/window_probe.hpp).
    friend class WindowProbe;
    // Called whenever a wait is about to block; set only by the probe.
    std::function<void(WindowHost&)> beforeBlocking_;
    // This much longer to show each frame, as on a slow display; probe only.
    Nanos slowPresent_{0};
    // Draws the last presented screen in `phase` and reads the output back
    // (0xAARRGGBB), without showing it; the next frame is drawn as usual again.
    std::vector<std::uint32_t> readBack(picture::BlinkPhase phase);
    picture::Size outputSize() const;
    // The SDL renderer's name, or "surface" for the window's own pixels.
    std::string rendererName() const;

    void openWindow(picture::Size size);
    void chooseDrawing(bool useRenderer);
    bool createRenderer();
    bool createTextures();
    void releaseDrawing();
    void release();
    void updateFrameInterval();
    void pumpEvents();
    HostStatus status() const { return closed_ ? HostStatus::gone(exitStatus_) : HostStatus{}; }
    void fail(const std::string& why);
    void handle(const SDL_Event& event);
    void windowChanged();
    void toggleFullScreen();
    // Full screen where no window manager does it: where the window was.
    std::optional<SDL_Rect> unmanagedRestore_;
    bool pictureStale(Nanos t) const;
    bool framePending(Nanos t) const { return !hidden() && (pictureStale(t) || windowStale_); }
    bool renderIfDue(Nanos t, Nanos deadline = forever);
    void render(Nanos t);
    picture::Box updatePicture(picture::BlinkPhase phase);
    void composeRenderer(const picture::Box& changed);
    void composeSurface(const picture::Box& changed);
    Nanos keepUpSound(Nanos t, Nanos deadline);

    WindowOptions options_;
    std::chrono::steady_clock::time_point start_;
    SDL_Window* window_ = nullptr;
    // Drawing through a renderer...
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* screenTexture_ = nullptr;  // the 640x350 picture
    SDL_Texture* zoomed_ = nullptr;         // the picture at an integer zoom, smoothed from there
    picture::Zoom zoom_{0, 0};
    bool targets_ = false;
    picture::Box zoomedStale_ = picture::wholePicture;  // what the zoomed picture lacks
    // ...or straight into the window's pixels (through a frame kept here
    // only where their format is not 32-bit RGB).
    picture::SharpScale scale_;
    std::vector<std::uint32_t> frame_;
    bool frameWhole_ = false;  // the window's pixels, or frame_, hold the whole picture at scale_
    const void* drawnPixels_ = nullptr;  // the window's pixels drawn in

    picture::Box box_{0, 0, 0, 0};  // where the picture was last put in the output
    Nanos frameInterval_{std::chrono::microseconds(16667)};
    // What the last frames took, decaying, and the last whole one: a frame
    // is begun in a wait only where even a whole one would be over before
    // the wait's deadline.
    Nanos frameCost_{0}, wholeFrameCost_{0};
    Nanos frameBudget() const { return std::max(frameCost_, wholeFrameCost_); }

    const Screen* screen_ = nullptr;
    std::vector<std::uint32_t> pixels_;  // the picture the display holds
    std::vector<std::uint32_t> drawn_;   // the next one, drawn here first
    bool displayHolds_ = false;          // the display holds pixels_
    const Screen* shownScreen_ = nullptr;
    std::uint64_t shownVersion_ = 0;
    bool pictureShown_ = false;    // pixels_ hold the screen at shownVersion_
    std::int64_t shownPhase_ = 0;  // ...in this blink phase
    bool animated_ = false;        // ...which changes with the phase
    bool windowStale_ = true;
    bool hidden_ = false;   // minimised or unmapped
    bool covered_ = false;  // wholly under other windows
    bool hidden() const { return hidden_ || covered_; }
    std::uint64_t wakeups_ = 0;  // waits that ended, for whatever reason
    int settleFrames_ = 0;
    Nanos lastFrame_{std::chrono::hours(-1)};
    std::uint64_t frames_ = 0, picturePixelsDrawn_ = 0, outputPixelsSent_ = 0;

    KeyTranslator translator_;
    std::vector<Key> keys_;
    bool closed_ = false;
    int exitStatus_ = 0;

    Speaker* speaker_ = nullptr;
    std::unique_ptr<audio::SdlAudioOutput> audio_;

    // The display's end in the program's own words.
    bool watchDisplay();
    void composeX11(const picture::Box& changed);
    void displayGone(const std::string& why);
    std::unique_ptr<X11Guard> x11_;
};

} // namespace acidbase::window
