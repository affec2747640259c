#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/host.hpp"
#include "hosts/audio/audio_output.hpp"
#include "hosts/picture/picture.hpp"
#include "hosts/window/painter.hpp"

namespace acidbase::window {

// What the window system has to say at a look (Desktop::poll, ::wait).
struct DesktopEvents {
    std::vector<Key> keys;
    bool closed = false;            // closed by the student: the program ends with status 0
    std::optional<int> gone;        // the display is gone (said already): ends with this status
    std::optional<bool> hidden;     // minimised, unmapped or wholly covered; or shown again
    bool lost = false;              // what the window showed is lost, or its size changed: sent whole again
    bool refreshChanged = false;    // on another display: its refresh asked again
    bool fullScreenAsked = false;   // Alt+Enter
    bool reset = false;             // the painter's resources are gone with a graphics device
};

// The window system under the loop: SDL's window and its events, or a
// test's, whose clock is its own.
class Desktop {
public:
    virtual ~Desktop() = default;
    // The console's time since start-up.
    virtual Nanos now() = 0;
    // What has happened, without blocking.
    virtual void poll(DesktopEvents& into) = 0;
    // Blocks until something happens or now() reaches `until` (forever:
    // no limit), then takes what happened. It may end up to `slack` later
    // than `until`, where that saves waking twice.
    virtual void wait(Nanos until, DesktopEvents& into, Nanos slack) = 0;
    // Into full screen, or back to the window as it was.
    virtual void toggleFullScreen() = 0;
    // One refresh of the display the window is on.
    virtual Nanos refreshInterval() = 0;
};

// The console in a window: when to draw, what changed, what a blink
// costs, and how the waits block; the desktop and the painter do the rest.
// Frames follow change and the display's refresh, merged when they come
// faster and never waited for by the scripts: a frame is drawn in a wait
// only where it is over before the wait's deadline.
class WindowLoop : public Host {
public:
    // `audio` (may be null) plays the speaker on a device thread that
    // reads the steady clock from `zero`, the desktop's start-up.
    WindowLoop(Desktop& desktop, Painter& painter, audio::AudioOutput* audio = nullptr,
               std::chrono::steady_clock::time_point zero = std::chrono::steady_clock::now());
    WindowLoop(const WindowLoop&) = delete;
    WindowLoop& operator=(const WindowLoop&) = delete;

    Nanos now() override { return desktop_.now(); }
    HostStatus takeKeys(std::vector<Key>& into) override;
    HostStatus waitUntil(Nanos deadline) override;
    void present(const Screen& screen) override;
    void bell() override;
    void attachSpeaker(Speaker& speaker) override;
    void detachSpeaker() override;

    // What the frames have cost since the window opened.
    struct Counts {
        std::uint64_t frames = 0;
        std::uint64_t wakeups = 0;              // blocking waits that ended, whatever ended them
        std::uint64_t picturePixelsDrawn = 0;   // picture pixels that changed and were sent on
        std::uint64_t outputPixelsSent = 0;     // as the painter counts them
    };
    const Counts& counts() const { return counts_; }

private:
    friend class WindowProbe;

    HostStatus status() const { return closed_ ? HostStatus::gone(exitStatus_) : HostStatus{}; }
    void pump();
    void take(const DesktopEvents& events);
    void fail(const std::string& why);
    void windowChanged();
    bool pictureStale(Nanos t) const;
    // A frame is to be drawn for someone to see, the painter ready or not.
    bool frameWanted(Nanos t) const { return !hidden_ && (pictureStale(t) || windowStale_); }
    bool renderIfDue(Nanos t, Nanos deadline);
    void render(Nanos t);
    std::vector<picture::Box> updatePicture(picture::BlinkPhase phase);
    Nanos keepUpSound(Nanos t, Nanos deadline) { return audio_ != nullptr ? audio_->keepUp(t, deadline) : forever; }
    Nanos frameBudget() const { return std::max(frameCost_, wholeFrameCost_); }

    Desktop& desktop_;
    Painter& painter_;
    audio::AudioOutput* audio_;
    std::chrono::steady_clock::time_point zero_;
    Speaker* speaker_ = nullptr;

    const Screen* screen_ = nullptr;
    std::vector<std::uint32_t> pixels_;  // the picture the painter was given last
    std::vector<std::uint32_t> drawn_;   // the next one, drawn here first
    bool painted_ = false;               // the painter was given pixels_
    const Screen* shownScreen_ = nullptr;
    std::uint64_t shownVersion_ = 0;
    bool pictureShown_ = false;    // pixels_ hold the screen at shownVersion_...
    std::int64_t shownPhase_ = 0;  // ...in this blink phase
    bool animated_ = false;        // ...which changes with the phase

    bool windowStale_ = true;  // the output is to be sent whole
    int settleFrames_ = 0;
    bool hidden_ = false;
    bool held_ = false;  // a frame waits for the painter, which ends a wait when it is ready
    Nanos frameInterval_;
    Nanos lastFrame_{std::chrono::hours(-1)};
    // What the last frames took, decaying, and the last whole one: a frame
    // is begun in a wait only where even a whole one would be over before
    // the wait's deadline.
    Nanos frameCost_{0}, wholeFrameCost_{0};

    std::vector<Key> keys_;
    bool closed_ = false;
    int exitStatus_ = 0;
    Counts counts_;
    // Called whenever a wait is about to block; set only by the tests' probe.
    std::function<void()> beforeBlocking_;
};

} // namespace acidbase::window
