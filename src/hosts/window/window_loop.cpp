#include "hosts/window/window_loop.hpp"

#include <algorithm>

#include "console/message.hpp"
#include "console/screen.hpp"
#include "hosts/audio/speaker_samples.hpp"
#include "hosts/picture/blink.hpp"
#include "hosts/picture/changes.hpp"

namespace acidbase::window {

using namespace picture;

namespace {

// A frame is begun in a wait only when it ends this long before its deadline.
constexpr Nanos frameMargin = std::chrono::milliseconds(1);

} // namespace

WindowLoop::WindowLoop(Desktop& desktop, Painter& painter, audio::AudioOutput* audio, std::chrono::steady_clock::time_point zero)
    : desktop_(desktop), painter_(painter), audio_(audio), zero_(zero), pixels_(picturePixels, 0xFF000000u), drawn_(picturePixels),
      frameInterval_(desktop.refreshInterval())
{
}

void WindowLoop::attachSpeaker(Speaker& speaker)
{
    speaker_ = &speaker;
    // Without a device the notice is given, and one is looked for again
    // when a sound is due.
    if (audio_ != nullptr) audio_->start(speaker, zero_);
}

void WindowLoop::detachSpeaker()
{
    if (audio_ != nullptr) audio_->stop();
    speaker_ = nullptr;
}

void WindowLoop::bell()
{
    // Mixed by the device thread over what plays.
    if (speaker_ != nullptr) audio::ringBell(*speaker_, now());
}

void WindowLoop::present(const Screen& screen)
{
    screen_ = &screen;
    const Nanos t = now();
    keepUpSound(t, t);  // opens for a sound; never closes here
    if (closed_) return;
    // Drawn in the wait that follows, where it cannot hold up the script.
    pump();
}

HostStatus WindowLoop::takeKeys(std::vector<Key>& into)
{
    pump();
    into.insert(into.end(), keys_.begin(), keys_.end());
    keys_.clear();
    return status();
}

HostStatus WindowLoop::waitUntil(Nanos deadline)
{
    for (;;) {
        pump();
        if (closed_ || !keys_.empty()) return status();
        Nanos t = now();
        if (t >= deadline) return status();
        if (renderIfDue(t, deadline)) {
            pump();
            if (closed_ || !keys_.empty()) return status();
            t = now();
            if (t >= deadline) return status();
        }
        // Wake for the deadline, the sound's device to close, and a frame
        // held back or the next blink where it is over before the deadline.
        // Nothing wakes a window nobody sees, nor one whose painter is to
        // say when it is ready.
        // A frame or a blink may come a little late, as the deadline and the
        // sound may not; within the margin it still ends before the
        // deadline.
        const Nanos exact = std::min(deadline, keepUpSound(t, deadline));
        Nanos wake = exact;
        const auto fits = [&](Nanos at) { return deadline == forever || at + frameBudget() + frameMargin <= deadline; };
        const Nanos nextFrame = std::max(t, lastFrame_ + frameInterval_);
        if (frameWanted(t) && !held_ && fits(nextFrame)) wake = std::min(wake, nextFrame);
        const Nanos nextBlink = std::max(nextBlinkTurn(t), nextFrame);
        if (animated_ && !hidden_ && !held_ && fits(nextBlink)) wake = std::min(wake, nextBlink);
        if (beforeBlocking_) beforeBlocking_();
        DesktopEvents events;
        desktop_.wait(wake, events, wake < exact ? std::min(frameMargin, exact - wake) : Nanos(0));
        ++counts_.wakeups;
        take(events);
    }
}

void WindowLoop::pump()
{
    DesktopEvents events;
    desktop_.poll(events);
    take(events);
}

void WindowLoop::take(const DesktopEvents& events)
{
    keys_.insert(keys_.end(), events.keys.begin(), events.keys.end());
    if (events.gone && !closed_) {
        closed_ = true;
        exitStatus_ = *events.gone;
        if (audio_ != nullptr) audio_->stop();
    }
    if (events.closed) closed_ = true;
    if (events.hidden) {
        // Hidden, it is drawn for nobody: no frame, no blink, until it is
        // back, and then at once.
        if (hidden_ && !*events.hidden) windowChanged();
        hidden_ = *events.hidden;
    }
    if (events.refreshChanged) {
        frameInterval_ = desktop_.refreshInterval();
        windowChanged();
    }
    if (events.lost) windowChanged();
    if (events.fullScreenAsked) {
        desktop_.toggleFullScreen();
        windowChanged();
    }
    if (events.reset) {
        // The painter's textures are gone with the device: made again, or
        // the window can no longer show anything and the program ends.
        if (!painter_.reset()) fail("the window can no longer be drawn (its graphics device was lost)");
        windowChanged();
    }
}

void WindowLoop::fail(const std::string& why)
{
    if (closed_) return;
    message::say(why);
    closed_ = true;
    exitStatus_ = 1;
}

void WindowLoop::windowChanged()
{
    // Some drivers give the window's buffer its new size only when a frame
    // is shown, so the first frame after a change may be cut: a second one
    // follows it.
    windowStale_ = true;
    settleFrames_ = 1;
}

bool WindowLoop::pictureStale(Nanos t) const
{
    if (screen_ == nullptr) return false;
    return !pictureShown_ || shownScreen_ != screen_ || screen_->version() != shownVersion_ || (animated_ && blinkTurn(t) != shownPhase_);
}

bool WindowLoop::renderIfDue(Nanos t, Nanos deadline)
{
    // At most one frame a refresh, and none that would end the wait late;
    // what is held back goes out once the refresh has passed.
    if (held_ && painter_.ready(false)) held_ = false;
    if (!frameWanted(t) || t - lastFrame_ < frameInterval_) return false;
    if (deadline != forever && t + frameBudget() + frameMargin > deadline) return false;
    if (!painter_.ready(true)) {
        held_ = true;
        return false;
    }
    render(t);
    return true;
}

void WindowLoop::render(Nanos t)
{
    const Nanos began = now();
    std::vector<Box> changed;
    if (pictureStale(t)) {
        changed = updatePicture(blinkPhaseAt(t));
        shownPhase_ = blinkTurn(t);
    }
    const bool whole = windowStale_;
    const Painter::Result result = painter_.paint(pixels_, changed, whole);
    if (result.failed) fail(*result.failed);
    counts_.picturePixelsDrawn += static_cast<std::uint64_t>(coveredPixels(changed));
    counts_.outputPixelsSent += result.sent;
    lastFrame_ = t;
    windowStale_ = settleFrames_ > 0;
    if (settleFrames_ > 0) --settleFrames_;
    ++counts_.frames;
    const Nanos cost = now() - began;
    frameCost_ = std::max(cost, frameCost_ - frameCost_ / 8);
    if (whole || (!changed.empty() && changed.front() == wholePicture)) wholeFrameCost_ = cost;
}

std::vector<Box> WindowLoop::updatePicture(BlinkPhase phase)
{
    if (screen_ == nullptr) return {};
    animated_ = drawPicture(*screen_, phase, drawn_).animated;
    std::vector<Box> changed = painted_ ? changedBoxes(pixels_, drawn_) : std::vector<Box>{wholePicture};
    if (!changed.empty()) {
        pixels_.swap(drawn_);
        painted_ = true;
    }
    shownScreen_ = screen_;
    shownVersion_ = screen_->version();
    pictureShown_ = true;
    return changed;
}

} // namespace acidbase::window
