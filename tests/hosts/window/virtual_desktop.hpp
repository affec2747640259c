#pragma once
// A window system and a painter of the tests' own, on a virtual clock that
// jumps to the next deadline or the next thing the window system says, so
// that the window's loop is tested without a display and without sleeping.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "hosts/picture/picture.hpp"
#include "hosts/window/window_loop.hpp"

namespace acidbase::test {

using window::DesktopEvents;

class VirtualDesktop : public window::Desktop {
public:
    Nanos now() override { return now_; }
    // What the window system says at `when` (at the next look, if that has passed).
    void at(Nanos when, std::function<void(DesktopEvents&)> what) { script_.emplace(when, std::move(what)); }
    void poll(DesktopEvents& into) override { deliver(into); }
    void wait(Nanos until, DesktopEvents& into, Nanos /*slack*/) override
    {
        ++waits;
        const Nanos next = script_.empty() ? forever : script_.begin()->first;
        const Nanos to = std::min(until, next);
        if (to == forever) {
            // Nothing would ever come: the window closes rather than the test hangs.
            stuck = true;
            into.closed = true;
            return;
        }
        now_ = std::max(now_, to);
        deliver(into);
    }
    void toggleFullScreen() override { ++fullScreenToggles; }
    Nanos refreshInterval() override { return refresh; }
    // Time spent outside a wait, as a frame's drawing takes it.
    void spend(Nanos d) { now_ += d; }

    Nanos refresh{16'666'667};
    int fullScreenToggles = 0;
    int waits = 0;
    bool stuck = false;

private:
    void deliver(DesktopEvents& into)
    {
        while (!script_.empty() && script_.begin()->first <= now_) {
            auto what = std::move(script_.begin()->second);
            script_.erase(script_.begin());
            what(into);
        }
    }
    Nanos now_{0};
    std::multimap<Nanos, std::function<void(DesktopEvents&)>> script_;
};

// Keeps every paint, and the picture last painted; each paint costs `cost`
// of the desktop's time.
class RecordingPainter : public window::Painter {
public:
    explicit RecordingPainter(VirtualDesktop& desktop) : desktop_(desktop) {}

    struct Paint {
        Nanos at;
        std::vector<picture::Box> changed;
        bool whole;
    };
    Result paint(std::span<const std::uint32_t> picture, std::span<const picture::Box> changed, bool whole) override
    {
        paints.push_back({desktop_.now(), {changed.begin(), changed.end()}, whole});
        shown.assign(picture.begin(), picture.end());
        desktop_.spend(cost);
        if (afterPaint) afterPaint();
        return {whole ? picture::picturePixels : static_cast<std::uint64_t>(0), std::nullopt};
    }
    bool ready(bool tell) override
    {
        if (!isReady && tell) ++toldWhenReady;
        return isReady;
    }
    bool reset() override
    {
        ++resets;
        return resetWorks;
    }
    picture::Size outputSize() const override { return {1280, 960}; }
    picture::Box pictureBox() const override { return {0, 0, 1280, 960}; }
    std::string name() const override { return "recording"; }
    window::PaintedImage readBack(std::span<const std::uint32_t> picture) override
    {
        return {{picture::pictureWidth, picture::pictureHeight}, picture::wholePicture, {picture.begin(), picture.end()}};
    }

    std::vector<Paint> paints;
    std::vector<std::uint32_t> shown;
    Nanos cost{0};
    bool isReady = true;
    int toldWhenReady = 0;
    bool resetWorks = true;
    int resets = 0;
    std::function<void()> afterPaint;

private:
    VirtualDesktop& desktop_;
};

} // namespace acidbase::test
