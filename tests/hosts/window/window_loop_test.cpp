// The window's loop on a virtual clock, with a window system and a painter
// of the test's own: when frames are drawn, what each sends, what a blink
// and a hidden window cost, and that the scripts' timing never waits for a
// frame. Nothing here sleeps or opens a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "hosts/audio/audio_output.hpp"
#include "hosts/picture/blink.hpp"
#include "hosts/picture/changes.hpp"
#include "kit/diagram.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"
#include "support/window_probe.hpp"
#include "virtual_desktop.hpp"

namespace acidbase::test {
namespace {

using namespace window;
using namespace picture;

std::vector<std::uint32_t> modelPicture(const Screen& screen, BlinkPhase phase)
{
    std::vector<std::uint32_t> p(picturePixels);
    drawPicture(screen, phase, p);
    return p;
}

// A loop over the virtual desktop and the recording painter.
struct Rig {
    VirtualDesktop desktop;
    RecordingPainter painter{desktop};
    WindowLoop loop{desktop, painter};
    // Lets the first frames out (the whole one and the one that settles it).
    void settle() { EXPECT_FALSE(loop.waitUntil(loop.now() + 500ms).displayGone); }
    std::size_t paintsSince(std::size_t from) const { return painter.paints.size() - from; }
};

// A still page with the cursor shown in one corner and a blinking star in
// the other.
void cursorAndStar(Tutorial& t)
{
    t.setColor(15, 1);
    t.clear();
    t.locate(25, 79);
    t.setColor(30, 1);  // blinking yellow
    t.printText("*");
    t.locate(1, 1, 1, 0, 7);
}

TEST(WindowLoop, ShowsNoFasterThanTheDisplayButTheLastChangeWithinAFrame)
{
    Rig rig;
    Tutorial t(rig.loop);
    t.setColor(15, 1);
    t.clear();
    rig.settle();
    const std::size_t before = rig.painter.paints.size();
    // A change every millisecond for three seconds.
    const Nanos start = rig.loop.now();
    for (int i = 0; i < 3000; ++i) {
        t.locate(1 + i % 24, 1 + i % 80);
        t.printText("x");
        EXPECT_FALSE(rig.loop.waitUntil(rig.loop.now() + 1ms).displayGone);
    }
    const Nanos took = rig.loop.now() - start;
    const auto& paints = rig.painter.paints;
    EXPECT_LE(rig.paintsSince(before), static_cast<std::size_t>(took / rig.desktop.refresh) + 1);
    // A frame at the first wait after each refresh, while it changes.
    EXPECT_GE(rig.paintsSince(before), static_cast<std::size_t>(took / (rig.desktop.refresh + 1ms)) - 1);
    for (std::size_t i = before + 1; i < paints.size(); ++i)
        EXPECT_GE(paints[i].at - paints[i - 1].at, rig.desktop.refresh) << "paint " << i;
    // The last change is shown within a frame of the next wait.
    const Nanos last = rig.loop.now();
    EXPECT_FALSE(rig.loop.waitUntil(last + 2 * rig.desktop.refresh).displayGone);
    ASSERT_FALSE(paints.empty());
    EXPECT_LE(paints.back().at - last, rig.desktop.refresh);
    EXPECT_EQ(rig.painter.shown, modelPicture(t.screen(), blinkPhaseAt(paints.back().at)));
    EXPECT_EQ(probe(rig.loop).shownVersion(), t.screen().version());
}

// A cursor in one corner and a blinking star in the other cost their own
// cells at each turn of the blink, on the blink clock, whatever lies
// between them; and each frame shows the phase of its moment.
TEST(WindowLoop, ABlinkCostsItsCellsAndTurnsOnTheBlinkClock)
{
    Rig rig;
    Tutorial t(rig.loop);
    cursorAndStar(t);
    rig.settle();
    bool phasesRight = true;
    rig.painter.afterPaint = [&] { phasesRight = phasesRight && rig.painter.shown == modelPicture(t.screen(), blinkPhaseAt(rig.painter.paints.back().at)); };
    const std::size_t before = rig.painter.paints.size();
    const std::uint64_t wakeups = probe(rig.loop).wakeups();
    const Nanos start = rig.loop.now();
    EXPECT_FALSE(rig.loop.waitUntil(start + 3s).displayGone);
    const std::int64_t turns = blinkTurn(start + 3s) - blinkTurn(start);
    ASSERT_EQ(rig.paintsSince(before), static_cast<std::size_t>(turns));
    const long cell = Screen::cellWidth * Screen::cellHeight;
    for (std::size_t i = before; i < rig.painter.paints.size(); ++i) {
        const auto& paint = rig.painter.paints[i];
        EXPECT_EQ(paint.at % blinkHalfPeriod, Nanos(0)) << "paint " << i << " off the blink clock";
        EXPECT_FALSE(paint.whole);
        ASSERT_EQ(paint.changed.size(), 2u) << "the cursor's cell and the star's, apart";
        EXPECT_LE(coveredPixels(paint.changed), 2 * cell);
    }
    EXPECT_TRUE(phasesRight);
    EXPECT_EQ(probe(rig.loop).wakeups() - wakeups, static_cast<std::uint64_t>(turns) + 1) << "a wake a turn, and the deadline";
}

TEST(WindowLoop, AStillPageCostsNothingButTheWaitsOwnEnd)
{
    Rig rig;
    Tutorial t(rig.loop);
    t.setColor(15, 1);
    t.clear();
    t.printText("still");
    rig.settle();
    const std::size_t paints = rig.painter.paints.size();
    const std::uint64_t wakeups = probe(rig.loop).wakeups();
    EXPECT_FALSE(rig.loop.waitUntil(rig.loop.now() + 10s).displayGone);
    EXPECT_EQ(rig.painter.paints.size(), paints);
    EXPECT_EQ(probe(rig.loop).wakeups() - wakeups, 1u);
}

// Hidden (minimised, covered), or with the display still to show the last
// frame (a compositor that has not asked for the next): nothing is drawn
// and nothing wakes but the deadline; back, the window is drawn at once.
TEST(WindowLoop, UnseenItDrawsNothingAndWakesOnlyForTheDeadline)
{
    for (const bool byPainter : {false, true}) {
        SCOPED_TRACE(byPainter ? "the painter not ready" : "hidden");
        Rig rig;
        Tutorial t(rig.loop);
        cursorAndStar(t);
        rig.settle();
        const Nanos t0 = rig.loop.now();
        if (byPainter) {
            rig.painter.isReady = false;
            rig.desktop.at(t0 + 5s, [&](DesktopEvents&) { rig.painter.isReady = true; });
        } else {
            rig.desktop.at(t0, [](DesktopEvents& e) { e.hidden = true; });
            rig.desktop.at(t0 + 5s, [](DesktopEvents& e) { e.hidden = false; });
        }
        const std::size_t paints = rig.painter.paints.size();
        const std::uint64_t wakeups = probe(rig.loop).wakeups();
        EXPECT_FALSE(rig.loop.waitUntil(t0 + 3s).displayGone);
        EXPECT_EQ(rig.painter.paints.size(), paints) << "drawn for nobody";
        // A painter still to show the last frame is asked once more, at the
        // next blink, and says when it is ready; after that nothing wakes.
        EXPECT_EQ(probe(rig.loop).wakeups() - wakeups, byPainter ? 2u : 1u) << "woken but for the deadline";
        EXPECT_EQ(rig.painter.toldWhenReady, byPainter ? 1 : 0);
        EXPECT_FALSE(rig.loop.waitUntil(t0 + 10s).displayGone);
        ASSERT_GT(rig.painter.paints.size(), paints);
        const auto& back = rig.painter.paints[paints];
        EXPECT_EQ(back.at, t0 + 5s) << "drawn the moment it is seen again";
        EXPECT_EQ(rig.painter.shown.size(), picturePixels);
        if (!byPainter) {
            EXPECT_TRUE(back.whole) << "a window shown again is sent whole";
        }
    }
}

// Whatever made the window lose what it showed (exposed, resized, shown
// again, full screen, a graphics device reset), the next frame sends it
// whole, and one more settles a size the driver gives late; then frames
// send only what changed again.
TEST(WindowLoop, AWindowThatLostWhatItShowedIsSentWhole)
{
    struct Case {
        const char* name;
        std::function<void(DesktopEvents&)> event;
    };
    const std::vector<Case> cases = {
        {"lost", [](DesktopEvents& e) { e.lost = true; }},
        {"full screen", [](DesktopEvents& e) { e.fullScreenAsked = true; }},
        {"another display", [](DesktopEvents& e) { e.refreshChanged = true; }},
        {"device reset", [](DesktopEvents& e) { e.reset = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        Tutorial t(rig.loop);
        cursorAndStar(t);
        rig.settle();
        const std::size_t before = rig.painter.paints.size();
        ASSERT_FALSE(rig.painter.paints.back().whole) << "settled";
        const Nanos t0 = rig.loop.now() + 10ms;
        rig.desktop.at(t0, c.event);
        EXPECT_FALSE(rig.loop.waitUntil(t0 + 2s).displayGone);
        ASSERT_GE(rig.paintsSince(before), 3u);
        const auto& paints = rig.painter.paints;
        EXPECT_TRUE(paints[before].whole);
        EXPECT_LE(paints[before].at - t0, rig.desktop.refresh) << "at once";
        EXPECT_TRUE(paints[before + 1].whole) << "and one more";
        EXPECT_FALSE(paints[before + 2].whole) << "then only what changes";
        EXPECT_EQ(rig.desktop.fullScreenToggles, std::string(c.name) == "full screen" ? 1 : 0);
        EXPECT_EQ(rig.painter.resets, std::string(c.name) == "device reset" ? 1 : 0);
    }
}

TEST(WindowLoop, ADeviceThatCannotBeMadeAgainEndsTheProgramInOneLine)
{
    Rig rig;
    rig.painter.resetWorks = false;
    rig.desktop.at(1s, [](DesktopEvents& e) { e.reset = true; });
    testing::internal::CaptureStderr();
    const HostStatus status = rig.loop.waitUntil(5s);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(status.displayGone);
    EXPECT_EQ(status.exitStatus, 1);
    EXPECT_EQ(said, "acidbase: the window can no longer be drawn (its graphics device was lost)\n");
}

// However slow the display, the scripts' tones and rests keep their
// spacing exactly: frames are merged or put off, never waited for.
TEST(WindowLoop, ATracedStepKeepsItsSpacingHoweverSlowTheDrawing)
{
    Rig rig;
    rig.painter.cost = 20ms;
    Tutorial t(rig.loop);
    t.speaker().keepLog(true);
    openDiagramPage(t);
    const std::size_t before = rig.painter.paints.size();
    traceTrajectory(t, 1);
    std::vector<SoundItem> tones;
    for (const SoundItem& item : t.speaker().log())
        if (item.frequency > 0) tones.push_back(item);
    ASSERT_EQ(tones.size(), 20u);
    for (std::size_t i = 1; i < tones.size(); ++i) EXPECT_EQ(tones[i].start - tones[i - 1].start, 246) << "step " << i;
    EXPECT_GE(rig.paintsSince(before), 20u) << "drawn meanwhile, about once a step or more";
    EXPECT_FALSE(rig.loop.waitUntil(rig.loop.now() + 100ms).displayGone);
    EXPECT_EQ(probe(rig.loop).shownVersion(), t.screen().version());
}

// A frame is begun in a wait only where it is over before the deadline.
TEST(WindowLoop, NoFrameMakesAWaitEndLate)
{
    Rig rig;
    rig.painter.cost = 5ms;
    Tutorial t(rig.loop);
    t.setColor(15, 1);
    t.clear();
    rig.settle();
    t.printText("changed");
    const std::size_t before = rig.painter.paints.size();
    const Nanos deadline = rig.loop.now() + 3ms;
    EXPECT_FALSE(rig.loop.waitUntil(deadline).displayGone);
    EXPECT_EQ(rig.loop.now(), deadline);
    EXPECT_EQ(rig.paintsSince(before), 0u);
    EXPECT_FALSE(rig.loop.waitUntil(rig.loop.now() + 50ms).displayGone);
    EXPECT_EQ(rig.paintsSince(before), 1u);
    EXPECT_EQ(probe(rig.loop).shownVersion(), t.screen().version());
}

// A key ends a wait the moment it comes; the window closed ends the
// program with status 0, the display gone with its own status, and the
// sound stops with it.
TEST(WindowLoop, KeysAndTheWindowsEndReachTheConsoleAtOnce)
{
    struct Audio : audio::AudioOutput {
        int stops = 0;
        bool start(Speaker&, Clock::time_point) override { return true; }
        Nanos keepUp(Nanos, Nanos) override { return forever; }
        void stop() override { ++stops; }
    };
    {
        Rig rig;
        rig.desktop.at(2s, [](DesktopEvents& e) { e.keys.push_back(extendedKey(scan::Up)); });
        EXPECT_FALSE(rig.loop.waitUntil(20s).displayGone);
        EXPECT_EQ(rig.loop.now(), 2s);
        std::vector<Key> keys;
        EXPECT_FALSE(rig.loop.takeKeys(keys).displayGone);
        EXPECT_EQ(keys, std::vector<Key>{extendedKey(scan::Up)});
    }
    for (const int status : {0, 1}) {
        VirtualDesktop desktop;
        RecordingPainter painter(desktop);
        Audio audio;
        WindowLoop loop(desktop, painter, &audio);
        desktop.at(1s, [status](DesktopEvents& e) {
            if (status == 0)
                e.closed = true;
            else
                e.gone = status;
        });
        const HostStatus ended = loop.waitUntil(forever);
        EXPECT_TRUE(ended.displayGone);
        EXPECT_EQ(ended.exitStatus, status);
        EXPECT_EQ(loop.now(), 1s);
        EXPECT_EQ(audio.stops, status == 0 ? 0 : 1) << "the device closed before the program ends";
    }
}

// The bell is one more item of the speaker's schedule, which the device
// thread mixes; the window keeps no sound of its own.
TEST(WindowLoop, TheBellRingsInTheSpeakersSchedule)
{
    Rig rig;
    Tutorial t(rig.loop);
    EXPECT_FALSE(rig.loop.waitUntil(1s).displayGone);
    const std::int64_t at = stepsAt(rig.loop.now());
    rig.loop.bell();
    const auto items = t.speaker().itemsBetween(at, INT64_MAX);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].bell);
    EXPECT_GE(items[0].start, at);
    EXPECT_EQ(items[0].end - items[0].start, 58);  // a tenth of a second
    EXPECT_EQ(t.speaker().playedOutAt(at), at) << "nothing waits for a bell";
}

} // namespace
} // namespace acidbase::test
