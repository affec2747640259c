// The window host for real, under an X server (xvfb-run, or one of the
// test's own): what it shows against the screen model, the keys SDL gives
// it, and how it ends. The loop's timing is window_loop_test's, in virtual
// time; these wait only for what a real display does.
#include <gtest/gtest.h>

#include <SDL.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "hosts/picture/changes.hpp"
#include "hosts/window/leak_check.hpp"
#include "hosts/window/run_in_window.hpp"
#include "kit/diagram.hpp"
#include "shell/shell.hpp"
#include "support/harness.hpp"
#include "support/pages.hpp"
#include "support/shell_word.hpp"
#include "window_rig.hpp"

namespace acidbase::test {
namespace {

using namespace window;
using namespace picture;

using Clock = std::chrono::steady_clock;

class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(quietAudio);
        if (!windowDisplayAvailable()) GTEST_SKIP() << "no display can be opened: run the window tests under xvfb-run";
    }
};

// The picture must be the same whichever way the window draws: the
// program's own choice (its own painter where OpenGL would run on the
// processor, as under Xvfb) and OpenGL itself.
class WindowDrawingTest : public WindowTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped()) return;
#ifdef ACIDBASE_LEAK_CHECKED
        if (*GetParam() != '\0') GTEST_SKIP() << "drawn in software under the sanitizers";
#endif
        if (*GetParam() != '\0') env_.set("SDL_RENDER_DRIVER", GetParam());
    }
    // The host, or none when this way of drawing is not there.
    std::unique_ptr<WindowHost> open(const WindowOptions& options)
    {
        try {
            auto host = std::make_unique<WindowHost>(options, false);
            if (*GetParam() != '\0' && probe(*host).rendererName() != std::string("renderer ") + GetParam()) return nullptr;
            return host;
        } catch (const WindowError&) {
            return nullptr;
        }
    }
    Environment env_;
};

INSTANTIATE_TEST_SUITE_P(Drawing, WindowDrawingTest, testing::Values("", "opengl"),
                         [](const testing::TestParamInfo<const char*>& p) { return std::string(*p.param ? p.param : "ItsOwnChoice"); });

// Resizes the window and waits, a bounded time, for the painter to follow.
void resize(WindowHost& host, int w, int h)
{
    SDL_SetWindowSize(probe(host).window(), w, h);
    std::vector<Key> keys;
    const bool followed = eventually([&] {
        EXPECT_FALSE(host.takeKeys(keys).displayGone);
        return probe(host).outputSize() == Size{w, h};
    });
    ASSERT_TRUE(followed) << "the output stayed " << probe(host).outputSize().w << "x" << probe(host).outputSize().h << ", not " << w << "x" << h;
}

// Runs the whole tutorial in the window, pressing Space at every wait until
// the menu prompt; there it calls `atMenu`, then closes the window.
int runToMenu(WindowHost& host, Tutorial& t, const std::function<void()>& atMenu)
{
    std::optional<std::uint64_t> pressedAt;
    bool atMenuNow = false;  // `atMenu` may wait itself
    probe(host).beforeBlocking([&](WindowHost& h) {
        const Screen& s = t.screen();
        if (s.typing()) {
            if (atMenuNow) return;
            atMenuNow = true;
            atMenu();
            atMenuNow = false;
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            push(quit);
        } else if (pressedAt != s.version()) {
            pressedAt = s.version();
            pushSpace(h);
        }
    });
    const int status = runTutorial(t);
    probe(host).beforeBlocking(std::function<void(WindowHost&)>{});
    return status;
}

TEST_F(WindowTest, OpensWithAFourToThreePictureThatFitsTheDesktop)
{
    WindowHost host({}, false);
    Tutorial t(host);
    t.setColor(15, 1);
    t.clear();
    const PaintedImage first = probe(host).readBack({});
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    EXPECT_LE(probe(host).outputSize().w, usable.w);
    EXPECT_LE(probe(host).outputSize().h, usable.h);
    const Box box = probe(host).pictureRect();
    EXPECT_LE(std::abs(box.w * 3 - box.h * 4), 3) << box.w << "x" << box.h;
    EXPECT_GE(box.w, pictureWidth);

    // Resized to a square, the picture keeps its shape between black bars.
    resize(host, 1000, 1000);
    const PaintedImage square = probe(host).readBack({});
    EXPECT_EQ(probe(host).pictureRect(), (Box{0, 125, 1000, 750}));
    ASSERT_EQ(square.size, (Size{1000, 1000}));
    EXPECT_EQ(square.pixels[0], 0xFF000000u);
    EXPECT_EQ(square.pixels[static_cast<std::size_t>(500 * 1000 + 500)], 0xFF0000AAu);
}

TEST_P(WindowDrawingTest, MenuIsTheScreenModelSharplyScaledToFourToThree)
{
    const auto window = open({});
    if (!window) GTEST_SKIP() << GetParam() << " cannot draw here";
    WindowHost& host = *window;
    resize(host, 1280, 960);
    Tutorial t(host);
    bool checked = false;
    EXPECT_EQ(runToMenu(host, t, [&] {
                  const Screen& s = t.screen();
                  ASSERT_EQ(cellsText(s, 20, 21, 50), "TYPE THE NUMBER OF YOUR CHOICE");
                  for (BlinkPhase phase : {BlinkPhase{true, true}, BlinkPhase{true, false}}) {
                      const PaintedImage out = probe(host).readBack(phase);
                      EXPECT_EQ(out.picture, (Box{0, 0, 1280, 960}));
                      EXPECT_TRUE(sharpAtFourToThree(out, modelPicture(s, phase))) << "cursor " << phase.cursor;
                  }
                  checked = true;
              }),
              0);
    EXPECT_TRUE(checked);
}

TEST_P(WindowDrawingTest, SquarePixelsShowTheModelExactlyAtZoomOneAndTwo)
{
    const auto window = open({true});
    if (!window) GTEST_SKIP() << GetParam() << " cannot draw here";
    WindowHost& host = *window;
    resize(host, 640, 350);
    Tutorial t(host);
    bool checked = false;
    EXPECT_EQ(runToMenu(host, t, [&] {
                  const Screen& s = t.screen();
                  for (int zoom : {1, 2}) {
                      resize(host, 640 * zoom, 350 * zoom);
                      EXPECT_TRUE(exactAtZoom(probe(host).readBack({true, true}), zoom, modelPicture(s, {true, true}))) << "zoom " << zoom;
                  }
                  // A window between the zooms keeps the smaller one, centred.
                  resize(host, 1000, 500);
                  const PaintedImage out = probe(host).readBack({true, true});
                  EXPECT_EQ(out.picture, (Box{180, 75, 640, 350}));
                  EXPECT_TRUE(exactAtZoom(out, 1, modelPicture(s, {true, true})));
                  checked = true;
              }),
              0);
    EXPECT_TRUE(checked);
}

// A render device reset loses the renderer's textures: they are made again
// and the window shows the screen as before.
TEST_P(WindowDrawingTest, ARenderDeviceResetIsRecoveredFrom)
{
    const auto window = open({});
    if (!window) GTEST_SKIP() << GetParam() << " cannot draw here";
    WindowHost& host = *window;
    resize(host, 1280, 960);
    Tutorial t(host);
    t.setColor(14, 1);
    t.clear();
    t.printText("after the reset");
    SDL_Event reset{};
    reset.type = SDL_RENDER_DEVICE_RESET;
    push(reset);
    std::vector<Key> keys;
    EXPECT_FALSE(host.takeKeys(keys).displayGone);  // the reset taken
    EXPECT_TRUE(sharpAtFourToThree(probe(host).readBack({true, true}), modelPicture(t.screen(), {true, true})));
}

// A traced diagram page, drawn on the headless host, shown in the window.
TEST_P(WindowDrawingTest, TracedDiagramPageIsTheScreenModel)
{
    test::Run page;
    openDiagramPage(page.t);
    traceTrajectory(page.t, 1);
    const Screen& s = page.t.screen();
    const std::vector<std::uint32_t> picture = modelPicture(s, {});
    for (bool square : {true, false}) {
        const auto window = open(WindowOptions{square});
        if (!window) GTEST_SKIP() << GetParam() << " cannot draw here";
        WindowHost& host = *window;
        resize(host, square ? 640 : 1280, square ? 350 : 960);
        host.present(s);
        const PaintedImage out = probe(host).readBack({});
        if (square) {
            EXPECT_TRUE(exactAtZoom(out, 1, picture));
            // The colours the page is made of, as the display shows them.
            EXPECT_EQ(out.pixels[0], 0xFF00AA00u);                // green border
            EXPECT_EQ(out.pixels[3 * 640 + 3], 0xFF00AA00u);      // four pixels wide
            EXPECT_EQ(out.pixels[4 * 640 + 4], 0xFF000055u);      // on dark blue
            EXPECT_EQ(out.pixels[155 * 640 + 280], 0xFFFF5555u);  // the light red line's end
            EXPECT_EQ(out.pixels[70 * 640 + 80], 0xFFFFFFFFu);    // the frame
        } else {
            EXPECT_TRUE(sharpAtFourToThree(out, picture));
        }
    }
}

// At the menu only the cursor blinks: its frame sends that cell's part of
// the window, whatever the window's size (a renderer sends the whole
// window each frame; its own painters do not).
TEST_P(WindowDrawingTest, ABlinkSendsTheCursorsCellOnly)
{
    test::Run menu;
    menu.host.onIdle = [](HeadlessHost& h) { h.press(" "); };
    menu.runUntilIdle([](Tutorial& t) { runTutorial(t); }, [](const Screen& s) { return s.typing(); });
    const Screen& s = menu.t.screen();
    ASSERT_TRUE(s.typing());
    const std::vector<std::uint32_t> on = modelPicture(s, {true, true}), off = modelPicture(s, {true, false});
    const std::vector<Box> changed = changedBoxes(on, off);
    ASSERT_EQ(changed.size(), 1u);
    for (const Size size : {Size{1280, 960}, Size{640, 480}}) {
        const auto window = open({});
        if (!window) GTEST_SKIP() << GetParam() << " cannot draw here";
        WindowHost& host = *window;
        resize(host, size.w, size.h);
        Painter& painter = probe(host).painter();
        ASSERT_FALSE(painter.paint(on, std::vector<Box>{wholePicture}, true).failed);
        const Painter::Result blink = painter.paint(off, changed, false);
        ASSERT_FALSE(blink.failed);
        if (painter.name().starts_with("renderer")) continue;
        // The cell enlarged, and a pixel around it where it is smoothed.
        const Box& box = painter.pictureBox();
        const auto w = static_cast<std::uint64_t>((Screen::cellWidth + 2) * box.w / pictureWidth + 2);
        const auto h = static_cast<std::uint64_t>((Screen::cellHeight + 2) * box.h / pictureHeight + 2);
        EXPECT_GT(blink.sent, 0u) << size.w << "x" << size.h;
        EXPECT_LE(blink.sent, w * h) << size.w << "x" << size.h;
    }
}

TEST_F(WindowTest, KeysPushedThroughSdlArriveAsKeyTexts)
{
    WindowHost host({}, false);
    pushKey(host, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT);
    pushKey(host, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, "A");
    pushKey(host, SDL_SCANCODE_F1, SDLK_F1);
    pushKey(host, SDL_SCANCODE_F10, SDLK_F10);
    pushKey(host, SDL_SCANCODE_UP, SDLK_UP);
    pushKey(host, SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL);
    std::vector<Key> keys;
    EXPECT_FALSE(host.takeKeys(keys).displayGone);
    const std::vector<Key> want = {Key{}, "A", functionKey(1), Key{'\0', '\x44'}, extendedKey(scan::Up), charKey(3)};
    EXPECT_EQ(keys, want);
}

// SDL's own wait ends for an event that comes while it blocks.
TEST_F(WindowTest, AKeyEndsAWaitAtOnce)
{
    WindowHost host({}, false);
    bool pushed = false;
    probe(host).beforeBlocking([&](WindowHost& h) {
        if (pushed) return;
        pushed = true;
        pushKey(h, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT);
    });
    const auto before = Clock::now();
    EXPECT_FALSE(host.waitUntil(host.now() + 60s).displayGone);
    const auto waited = Clock::now() - before;
    probe(host).beforeBlocking(std::function<void(WindowHost&)>{});
    EXPECT_TRUE(pushed);
    EXPECT_LT(waited, 30s) << "the key ended the wait, not its deadline";
    std::vector<Key> keys;
    EXPECT_FALSE(host.takeKeys(keys).displayGone);
    EXPECT_EQ(keys, std::vector<Key>{Key{}});
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramWithStatusZero)
{
    for (bool quit : {true, false}) {
        WindowHost host({}, false);
        Tutorial t(host);
        probe(host).beforeBlocking([&](WindowHost& h) {
            SDL_Event e{};
            if (quit) {
                e.type = SDL_QUIT;
            } else {
                e.type = SDL_WINDOWEVENT;
                e.window.event = SDL_WINDOWEVENT_CLOSE;
                e.window.windowID = SDL_GetWindowID(probe(h).window());
            }
            push(e);
        });
        EXPECT_EQ(runTutorial(t), 0) << (quit ? "quit" : "close");
        // Ended in the title's five-second wait, not after it.
        EXPECT_LT(host.now(), 5s);
    }
}

TEST_F(WindowTest, RunInWindowReturnsTheStatusOfTheProgram)
{
    // With the dummy audio device, so sound starts and stops around it.
    EXPECT_EQ(runInWindow(
                  [](Host& host) {
                      Tutorial t(host);
                      return probe(dynamic_cast<WindowHost&>(host)).soundPlaying() ? 41 : 40;
                  },
                  {}),
              41);
    EXPECT_EQ(runInWindow(
                  [](Host& host) {
                      auto& window = dynamic_cast<WindowHost&>(host);
                      probe(window).beforeBlocking([](WindowHost&) {
                          SDL_Event e{};
                          e.type = SDL_QUIT;
                          SDL_PushEvent(&e);
                      });
                      return runTutorial(host);
                  },
                  {}),
              0);
}

TEST(WindowWithoutDisplay, SaysSoInOneLineAndReturnsTwo)
{
    Environment env;
    env.set("DISPLAY", nullptr);
    env.set("WAYLAND_DISPLAY", nullptr);
    env.set("SDL_VIDEODRIVER", nullptr);
    EXPECT_FALSE(windowDisplayAvailable());
    env.set("SDL_VIDEODRIVER", "x11");
    bool ran = false;
    testing::internal::CaptureStderr();
    const int status = runInWindow([&](Host&) { return ran = true, 0; }, {});
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(ran);
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_EQ(message.rfind("acidbase: ", 0), 0u) << message;
}

struct ProgramRun {
    int status = -1;
    std::string err;
    Clock::duration took{};
};

// The program itself, its input not a terminal, in the environment given
// (a name without a value is unset); bounded, so that a hang fails.
ProgramRun runProgram(const std::string& args, const std::vector<std::pair<std::string, std::optional<std::string>>>& env)
{
    std::string command = "env";
    for (const auto& [name, value] : env)
        if (!value) command += " -u " + name;
    for (const auto& [name, value] : env)
        if (value) command += " " + name + "=" + *value;
    command += " timeout 20 " + shellWord(ACIDBASE_BINARY) + " " + args + " </dev/null 2>&1 >/dev/null";
    ProgramRun r;
    const auto before = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe)) r.err += buf.data();
    const int status = pclose(pipe);
    r.took = Clock::now() - before;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A display named but not there is no display: SDL's off-screen fallback
// would run the program unseen, never to end. Refused at once, not after
// a wait for the display.
TEST(WindowWithoutDisplay, ADisplayThatDoesNotAnswerIsNone)
{
    int free = 4000;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(free))) ++free;
    const std::string display = ":" + std::to_string(free);
    const std::string runtime = testing::TempDir();
    const std::vector<std::pair<const char*, std::vector<std::pair<std::string, std::optional<std::string>>>>> cases = {
        {"x11", {{"DISPLAY", display}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}}},
        {"wayland", {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", "acidbase-none"}, {"XDG_RUNTIME_DIR", runtime}, {"SDL_VIDEODRIVER", std::nullopt}}},
    };
    for (const auto& [name, env] : cases) {
        const std::string reason = std::string(name) == "x11" ? "DISPLAY=" + display + " does not answer" : "WAYLAND_DISPLAY=acidbase-none does not answer";
        // With no arguments the terminal is used: here there is none either.
        const ProgramRun automatic = runProgram("", env);
        EXPECT_EQ(automatic.status, 2) << name << ": " << automatic.err;
        EXPECT_NE(automatic.err.find("must be a terminal"), std::string::npos) << name << ": " << automatic.err;
        EXPECT_LT(automatic.took, 10s) << name;

        const ProgramRun forced = runProgram("--window", env);
        EXPECT_EQ(forced.status, 2) << name;
        EXPECT_EQ(forced.err, "acidbase: no display to open a window on (" + reason + "); use --terminal\n") << name;
        EXPECT_LT(forced.took, 10s) << name;
    }
}

// The program's window on `display` is mapped (so drawn at once, and
// waiting at the title); what xwininfo saw when it gives up.
std::string whenViewable(const std::string& display, const std::string& window)
{
    std::string state;
    const bool viewable = eventually([&] {
        state = firstLineOf("DISPLAY=" + display + " xwininfo -id " + window + " 2>&1 | grep 'Map State'");
        return state.find("IsViewable") != std::string::npos;
    });
    return viewable ? "" : "the window is not viewable: " + state;
}

// The X server gone, or the window destroyed by another client, or that
// client's connection cut: each ends the program with one line of its own
// and the status Xlib's own end gave.
TEST(WindowDisplayLost, EndsWithOneLineOfTheProgramsOwn)
{
    if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("xwininfo")) GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo (scripts/deps --dev)";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"server", "acidbase: the display is gone (X connection to "},
        {"windowclose", "acidbase: the window was closed by another program\n"},
        {"windowkill", "acidbase: the display is gone (X connection to "},
    };
    for (const auto& [how, line] : cases) {
        PrivateXServer x;
        ASSERT_TRUE(x.ready()) << how << ": " << x.why();
        const std::string output = testing::TempDir() + "acidbase-lost-" + std::to_string(getpid()) + ".txt";
        ChildProcess program({ACIDBASE_BINARY, "--window"}, {{"DISPLAY", x.display()}, {"SDL_AUDIODRIVER", "dummy"}}, output);
        const std::string window = windowOf(program.pid(), x.display());
        ASSERT_FALSE(window.empty()) << how << ": no window: " << readFile(output);
        const std::string notYet = whenViewable(x.display(), window);
        ASSERT_EQ(notYet, "") << how;
        if (how == "server")
            x.kill();
        else
            EXPECT_EQ(std::system(("DISPLAY=" + x.display() + " xdotool " + how + " " + window).c_str()), 0) << how;
        const std::optional<int> status = program.wait(20s);
        const std::string said = readFile(output);
        EXPECT_EQ(status, 1) << how << ": "
                             << (program.endSignal() != 0 ? "ended by signal " + std::to_string(program.endSignal()) + " (" + strsignal(program.endSignal()) + ")"
                                 : status                  ? "ended with status " + std::to_string(*status)
                                                           : "still running after 20 s")
                             << "; it said: " << said;
        EXPECT_EQ(said.rfind(line, 0), 0u) << how << ": " << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << how << ": " << said;
        std::remove(output.c_str());
    }
}

// A write the program makes on a connection that was cut before it read
// the end (an unlucky moment of the cases above) must fail and reach
// Xlib's end of the connection, which says the one line; with SIGPIPE at
// its default the program would end silently instead, as it was seen to
// do once under load. So the running window ignores SIGPIPE.
TEST(WindowDisplayLost, AWriteToACutConnectionIsAnErrorNotASilentEnd)
{
    if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("xwininfo")) GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo (scripts/deps --dev)";
    PrivateXServer x;
    ASSERT_TRUE(x.ready()) << x.why();
    ChildProcess program({ACIDBASE_BINARY, "--window"}, {{"DISPLAY", x.display()}, {"SDL_AUDIODRIVER", "dummy"}});
    const std::string window = windowOf(program.pid(), x.display());
    ASSERT_FALSE(window.empty()) << "no window";
    ASSERT_EQ(whenViewable(x.display(), window), "");
    const std::string status = readFile("/proc/" + std::to_string(program.pid()) + "/status");
    const std::size_t at = status.find("\nSigIgn:");
    ASSERT_NE(at, std::string::npos) << "no SigIgn in the program's status";
    const std::string ignored = status.substr(at + 9, status.find('\n', at + 1) - at - 9);
    const unsigned long long mask = std::stoull(ignored, nullptr, 16);
    EXPECT_TRUE(mask & (1ULL << (SIGPIPE - 1))) << "SigIgn:" << ignored;
}

// Minimised (by a window manager, as a user does), the window costs
// nothing: no frame, no blink, no wake-up but the wait's own deadline; on
// restore the frame is there at once.
TEST(WindowHidden, MinimisedItDrawsNothingAndWakesOnlyForTheDeadline)
{
    if (!onPath("Xvfb") || !onPath("openbox") || !onPath("xprop")) GTEST_SKIP() << "needs Xvfb, openbox and xprop (scripts/deps --dev)";
    OnPrivateX x;
    ASSERT_TRUE(x.ready()) << x.why();
    WindowHost host({}, false);
    // The manager after the window, which it takes over as it starts: a map
    // request it takes half-started would be lost, and SDL wait for it forever.
    ChildProcess manager({"openbox"}, {{"DISPLAY", x.display()}});
    ASSERT_TRUE(eventually([&] {
        return std::system(("DISPLAY=" + x.display() + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'").c_str()) == 0;
    }, 20s)) << "openbox did not announce itself on " << x.display() << " in 20 s";
    Tutorial t(host);
    std::vector<Key> keys;
    const auto minimised = [&] {
        EXPECT_FALSE(host.takeKeys(keys).displayGone);
        return probe(host).hidden();
    };
    bool checked = false;
    EXPECT_EQ(runToMenu(host, t, [&] {
                  // Asked again until done: the manager may take the first
                  // request before the window is its own.
                  ASSERT_TRUE(eventually([&] {
                      SDL_MinimizeWindow(probe(host).window());
                      return eventually(minimised, 300ms);
                  })) << "the manager did not minimise the window in 5 s; its flags: " << SDL_GetWindowFlags(probe(host).window());
                  // Shown, the cursor's blink would draw three or four frames a
                  // second and wake for each. Minimised, a second's wait wakes
                  // at most twice, for its deadline; the manager's own events after the minimise (its state, the
                  // focus) may come late on a busy machine and wake it too, so
                  // a second without them is looked for, and no second draws.
                  const std::uint64_t frames = probe(host).frames();
                  std::vector<std::uint64_t> woken;
                  const bool quiet = eventually([&] {
                      const std::uint64_t before = probe(host).wakeups();
                      EXPECT_FALSE(host.waitUntil(host.now() + 1s).displayGone);
                      woken.push_back(probe(host).wakeups() - before);
                      return woken.back() <= 2;
                  }, 10s);
                  EXPECT_EQ(probe(host).frames(), frames) << "drawn for nobody";
                  std::string seen;
                  for (std::uint64_t w : woken) seen += " " + std::to_string(w);
                  EXPECT_TRUE(quiet) << "woken but for the deadline in every second for 10 s:" << seen;

                  SDL_RestoreWindow(probe(host).window());
                  ASSERT_TRUE(eventually([&] { return !minimised(); })) << "still minimised 5 s after the restore";
                  // Drawn in the first wait that has room for a frame.
                  EXPECT_FALSE(host.waitUntil(host.now() + 300ms).displayGone);
                  EXPECT_GT(probe(host).frames(), frames) << "drawn again at once";
                  EXPECT_EQ(probe(host).shownVersion(), t.screen().version());
                  checked = true;
              }),
              0);
    EXPECT_TRUE(checked);
}

// Wholly covered by another window (on a display that does not composite,
// where X says so), it costs nothing either; uncovered, drawn at once.
TEST(WindowHidden, CoveredItDrawsNothingAndUncoveredAtOnce)
{
    if (!onPath("Xvfb")) GTEST_SKIP() << "needs Xvfb";
    OnPrivateX x;
    ASSERT_TRUE(x.ready()) << x.why();
    WindowHost host({}, false);
    Tutorial t(host);
    std::vector<Key> keys;
    const auto hidden = [&] {
        EXPECT_FALSE(host.takeKeys(keys).displayGone);
        return probe(host).hidden();
    };
    bool checked = false;
    EXPECT_EQ(runToMenu(host, t, [&] {
                  int x0 = 0, y0 = 0, w = 0, h = 0;
                  SDL_GetWindowPosition(probe(host).window(), &x0, &y0);
                  SDL_GetWindowSize(probe(host).window(), &w, &h);
                  SDL_Window* cover = SDL_CreateWindow("cover", x0 - 10, y0 - 10, w + 20, h + 20, SDL_WINDOW_BORDERLESS);
                  ASSERT_NE(cover, nullptr) << SDL_GetError();
                  EXPECT_TRUE(eventually(hidden)) << "never covered";
                  const std::uint64_t frames = probe(host).frames(), wakeups = probe(host).wakeups();
                  EXPECT_FALSE(host.waitUntil(host.now() + 1s).displayGone);
                  EXPECT_EQ(probe(host).frames(), frames) << "drawn for nobody";
                  EXPECT_LE(probe(host).wakeups() - wakeups, 2u) << "woken but for the deadline";

                  SDL_DestroyWindow(cover);
                  EXPECT_TRUE(eventually([&] { return !hidden(); })) << "never uncovered";
                  EXPECT_FALSE(host.waitUntil(host.now() + 300ms).displayGone);
                  EXPECT_GT(probe(host).frames(), frames) << "drawn again at once";
                  EXPECT_EQ(probe(host).shownVersion(), t.screen().version());
                  checked = true;
              }),
              0);
    EXPECT_TRUE(checked);
}

// Without a window manager (a bare X server, a kiosk) Alt+Enter still
// fills the display, and gives the window back as it was.
TEST(WindowWithoutManager, AltEnterFillsTheDisplayAndGivesTheWindowBack)
{
    if (!onPath("Xvfb")) GTEST_SKIP() << "needs Xvfb";
    OnPrivateX x;
    ASSERT_TRUE(x.ready()) << x.why();
    WindowHost host({}, false);
    Tutorial t(host);
    t.setColor(15, 1);
    t.clear();
    t.printText("full screen");
    std::vector<Key> keys;
    const auto outputIs = [&](Size size) {
        return eventually([&] {
            EXPECT_FALSE(host.takeKeys(keys).displayGone);
            return probe(host).outputSize() == size;
        });
    };
    const Size window = probe(host).outputSize();
    for (int turn = 0; turn < 2; ++turn) {
        pushKey(host, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
        EXPECT_TRUE(outputIs({1280, 1024})) << probe(host).outputSize().w << "x" << probe(host).outputSize().h;
        EXPECT_TRUE(sharpAtFourToThree(probe(host).readBack({}), modelPicture(t.screen(), {})));
        pushKey(host, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
        EXPECT_TRUE(outputIs(window)) << "back to " << window.w << "x" << window.h;
    }
    EXPECT_FALSE(host.takeKeys(keys).displayGone);
    EXPECT_TRUE(keys.empty()) << "Alt+Enter is no key of the lesson's";
}

// Task bars and window lists show the project's icon, built in.
TEST(WindowIcon, IsTheProjectsOwn)
{
    if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("xprop") || !onPath("rsvg-convert"))
        GTEST_SKIP() << "needs Xvfb, xdotool, xprop, and rsvg-convert for the build";
    OnPrivateX x;
    ASSERT_TRUE(x.ready()) << x.why();
    WindowHost host({}, false);
    const std::string window = windowOf(getpid(), x.display());
    ASSERT_FALSE(window.empty()) << "xdotool found no window of this process on " << x.display() << " in 5 s";
    std::string icon;
    FILE* p = popen(("DISPLAY=" + x.display() + " xprop -id " + window + " _NET_WM_ICON 2>&1").c_str(), "r");
    std::array<char, 256> line{};
    while (std::fgets(line.data(), line.size(), p) != nullptr && icon.size() < 4096) icon += line.data();
    pclose(p);
    EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos) << icon.substr(0, 200);
}

} // namespace
} // namespace acidbase::test
