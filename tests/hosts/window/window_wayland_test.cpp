// The window under Wayland, without X for the program: weston on its X11
// back end in a private X server, the program's window on it, keys typed
// into the compositor's output, and what the compositor shows read back
// from that output.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hosts/window/leak_check.hpp"
#include "shell/shell.hpp"
#include "support/harness.hpp"
#include "window_rig.hpp"

// Last: it brings Xlib, whose macros (None, Bool) would rename words of the headers above.
#include "server_image.hpp"

namespace acidbase::test {
namespace {

using namespace window;
using namespace picture;

using Clock = std::chrono::steady_clock;

bool onScreen(const Screen& s, const std::string& text)
{
    for (int row = 1; row <= Screen::rows; ++row)
        if (cellsText(s, row, 1, Screen::columns).find(text) != std::string::npos) return true;
    return false;
}

class WindowOnWayland : public testing::Test {
protected:
    void SetUp() override
    {
        if (!onPath("weston") || !onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "needs weston, Xvfb and xdotool (scripts/deps --dev)";
        ASSERT_TRUE(quietAudio);
        weston_.emplace();
        ASSERT_TRUE(weston_->ready()) << weston_->log();
    }
    std::optional<PrivateWeston> weston_;
};

// The window opens on Wayland and the compositor shows the screen model;
// keys typed into the compositor work as under X: Space, F10, Alt+Enter
// (full screen: the compositor's whole output), and choice 5 ends with
// status 0.
TEST_F(WindowOnWayland, OpensDrawsTheModelAndTakesTheKeys)
{
    PrivateWeston& weston = *weston_;
    Environment env;
    weston.enter(env);
    WindowHost host({}, false);
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "wayland");
    EXPECT_EQ(probe(host).rendererName(), "wayland");
    Tutorial t(host);
    enum class Step { Title, Page, Menu, FullScreen, Done } step = Step::Title;
    std::string saw;
    std::optional<std::uint64_t> typedAt;
    // Should the keys not come, the test ends rather than hangs: a quit
    // pushed once a minute has passed without the program's end.
    std::atomic<bool> gaveUp{false};
    std::mutex ending;
    std::condition_variable ended;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(ending);
        if (ended.wait_for(lock, 60s, [&] { return finished; })) return;
        gaveUp = true;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    bool inside = false;
    probe(host).beforeBlocking([&](WindowHost& h) {
        if (inside) return;  // a wait of the step's own
        inside = true;
        struct Leave {
            bool& inside;
            ~Leave() { inside = false; }
        } leave{inside};
        const Screen& s = t.screen();
        // Each key once, and the next only once the screen has taken it
        // (full screen changes the window, not the screen).
        if (gaveUp || (step != Step::FullScreen && typedAt == s.version())) return;
        switch (step) {
        case Step::Title:
            if (!onScreen(s, "A tutorial on acid-base disturbances")) return;
            EXPECT_TRUE(sharpAtFourToThree(probe(h).readBack({true, true}), modelPicture(s, {true, true}))) << "the title";
            weston.click(200, 200);  // the window has the keyboard
            weston.type("space");
            break;
        case Step::Page:
            if (onScreen(s, "A tutorial on acid-base disturbances")) return;
            weston.type("F10");
            break;
        case Step::Menu:
            if (!s.typing()) return;
            weston.type("alt+Return");
            break;
        case Step::FullScreen: {
            if (!(probe(h).outputSize() == Size{PrivateWeston::width, PrivateWeston::height})) return;
            // What the compositor shows once it has taken the frame, its
            // pointer out of the way in the black above the picture.
            weston.point(PrivateWeston::width - 8, 4);
            PaintedImage shown;
            const Box box = pictureBox(PrivateWeston::width, PrivateWeston::height, false);
            const auto model = modelPicture(s, {true, true});
            const bool good = eventually([&] {
                    h.waitUntil(h.now() + 250ms);
                    shown = fromServer(weston.xDisplay(), std::stoul(weston.output()));
                    shown.picture = box;
                    return shown.size.w > 0 && sharpAtFourToThree(shown, model);
                });
            if (!good) {
                ADD_FAILURE() << "full screen, the compositor shows: " << sharpAtFourToThree(shown, model).message();
            }
            weston.type("5 Return");
            break;
        }
        case Step::Done: return;
        }
        typedAt = s.version();
        step = static_cast<Step>(static_cast<int>(step) + 1);
    });
    const int status = runTutorial(t);
    {
        std::lock_guard lock(ending);
        finished = true;
    }
    ended.notify_one();
    watchdog.join();
    probe(host).beforeBlocking(std::function<void(WindowHost&)>{});
    EXPECT_FALSE(gaveUp) << "the keys did not come; reached step " << static_cast<int>(step) << "; " << weston.log();
    EXPECT_EQ(step, Step::Done);
    EXPECT_EQ(status, 0);
}

// Minimised, the compositor asks for no frame, and nothing is drawn; no
// wake-up but the wait's own deadline.
TEST_F(WindowOnWayland, MinimisedItDrawsNothing)
{
    Environment env;
    weston_->enter(env);
    WindowHost host({}, false);
    Tutorial t(host);
    t.setColor(15, 1);
    t.clear();
    t.locate(10, 10, 1, 0, 7);  // a blinking cursor
    std::vector<Key> keys;
    ASSERT_TRUE(eventually([&] {
        EXPECT_FALSE(host.waitUntil(host.now() + 250ms).displayGone);
        return probe(host).frames() > 2;
    })) << "never drawn";
    SDL_MinimizeWindow(probe(host).window());
    // The last frame asked for before it was minimised may still come.
    std::uint64_t frames = probe(host).frames();
    ASSERT_TRUE(eventually([&] {
        const std::uint64_t before = frames;
        EXPECT_FALSE(host.waitUntil(host.now() + 600ms).displayGone);
        frames = probe(host).frames();
        return frames == before;
    })) << "still drawn";
    const std::uint64_t wakeups = probe(host).wakeups();
    EXPECT_FALSE(host.waitUntil(host.now() + 1s).displayGone);
    EXPECT_EQ(probe(host).frames(), frames) << "drawn for nobody";
    EXPECT_LE(probe(host).wakeups() - wakeups, 2u) << "woken but for the deadline (and a late event of the compositor's)";
}

// The compositor killed ends the program with one line and status 1, as
// a lost X display does.
TEST_F(WindowOnWayland, ACompositorThatGoesAwayEndsTheProgramInOneLine)
{
    const std::string output = testing::TempDir() + "acidbase-wayland-lost-" + std::to_string(getpid()) + ".txt";
    auto env = weston_->clientEnvironment();
    env.emplace_back("SDL_AUDIODRIVER", "dummy");
    ChildProcess program({"env", "-u", "DISPLAY", ACIDBASE_BINARY, "--window"}, env, output);
    // Up once the compositor shows the title's blue.
    const bool shown = eventually(
        [&] {
            const PaintedImage seen = fromServer(weston_->xDisplay(), std::stoul(weston_->output()));
            return std::count(seen.pixels.begin(), seen.pixels.end(), 0xFF0000AAu) > 10000;
        },
        20s);
    ASSERT_TRUE(shown) << "the window never showed: " << readFile(output);
    weston_->kill();
    const std::optional<int> status = program.wait(20s);
    const std::string said = readFile(output);
    EXPECT_EQ(status, 1) << said;
    EXPECT_EQ(said, "acidbase: the display is gone (Wayland connection to acidbase lost)\n");
    std::remove(output.c_str());
}

} // namespace
} // namespace acidbase::test
