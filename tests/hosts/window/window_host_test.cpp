#include <gtest/gtest.h>

#include <SDL.h>

#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/keys.hpp"
#include "hosts/window/run_in_window.hpp"
#include "support/pages.hpp"
#include "hosts/window/window_host.hpp"
#include "kit/diagram.hpp"
#include "hosts/window/leak_check.hpp"
#include "sdl_events.hpp"
#include "shell/shell.hpp"
#include "support/child_process.hpp"
#include "support/x_server.hpp"
#include "support/harness.hpp"
#include "support/shell_word.hpp"
#include "support/window_probe.hpp"

namespace acidbase::test {
namespace {

using namespace window;
using namespace picture;

using Clock = std::chrono::steady_clock;

// Sound, where a test asks for it, goes nowhere.
const bool quietAudio = [] { return setenv("SDL_AUDIODRIVER", "dummy", 0) == 0; }();

// The environment a test changes, put back afterwards.
class Environment {
public:
    void set(const char* name, const char* value)
    {
        if (const char* old = std::getenv(name)) saved_.emplace_back(name, std::string(old));
        else saved_.emplace_back(name, std::nullopt);
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~Environment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(quietAudio);
        if (!windowDisplayAvailable()) GTEST_SKIP() << "no display can be opened: run the window tests under xvfb-run";
    }
};

// The picture read back must be the same whichever way SDL draws: its
// choice (software drawing where OpenGL would run on the processor, as
// under Xvfb) and OpenGL itself.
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
    // The host, or a skip when this way of drawing is not there.
    template <class H = WindowHost>
    std::unique_ptr<H> open(const WindowOptions& options)
    {
        try {
            auto host = std::make_unique<H>(options, false);
            if (*GetParam() != '\0' && probe(*host).rendererName() != GetParam()) return nullptr;
            return host;
        } catch (const WindowError&) {
            return nullptr;
        }
    }
    Environment env_;
};

INSTANTIATE_TEST_SUITE_P(Drawing, WindowDrawingTest, testing::Values("", "opengl"),
                         [](const testing::TestParamInfo<const char*>& p) { return std::string(*p.param ? p.param : "SdlsChoice"); });

// A window host whose clock jumps to every deadline, so a traced diagram
// takes no time; it still shows, reads keys and blocks for keys as the
// real one does.
class QuickClockHost : public WindowHost {
public:
    using WindowHost::WindowHost;
    Nanos now() override { return now_; }
    HostStatus waitUntil(Nanos deadline) override
    {
        if (deadline == forever) return WindowHost::waitUntil(deadline);
        now_ = std::max(now_, deadline);
        return WindowHost::waitUntil(now_);  // shows what is due, takes events
    }

private:
    Nanos now_{0};
};

void push(SDL_Event event)
{
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void pushKey(WindowHost& host, SDL_Scancode code, SDL_Keycode sym, Uint16 mod = KMOD_NONE, const char* text = nullptr)
{
    const Uint32 id = SDL_GetWindowID(probe(host).window());
    push(keyDown(code, sym, mod, false, id));
    if (text != nullptr) push(textInput(text, id));
}

void pushSpace(WindowHost& host) { pushKey(host, SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, " "); }

// Resizes the window and waits, a bounded time, for the renderer to follow.
void resize(WindowHost& host, int w, int h)
{
    SDL_SetWindowSize(probe(host).window(), w, h);
    const auto giveUp = Clock::now() + std::chrono::seconds(3);
    std::vector<Key> keys;
    while (!(probe(host).outputSize() == Size{w, h}) && Clock::now() < giveUp) {
        EXPECT_FALSE(host.takeKeys(keys).displayGone);
        SDL_Delay(5);
    }
    ASSERT_EQ(probe(host).outputSize(), (Size{w, h}));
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
    probe(host).beforeBlocking(nullptr);
    return status;
}

std::vector<std::uint32_t> modelPicture(const Screen& screen, BlinkPhase phase)
{
    std::vector<std::uint32_t> p(picturePixels);
    drawPicture(screen, phase, p);
    return p;
}

std::string hex(std::uint32_t c)
{
    std::ostringstream s;
    s << std::hex << c;
    return s.str();
}

// With square pixels: every output pixel in the box is its picture pixel,
// every one outside it black.
::testing::AssertionResult exactAtZoom(const std::vector<std::uint32_t>& out, Size size, Box box, int zoom, const std::vector<std::uint32_t>& picture)
{
    if (box.w != pictureWidth * zoom || box.h != pictureHeight * zoom) return ::testing::AssertionFailure() << "box " << box.w << "x" << box.h;
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x) {
            const bool inside = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
            const std::uint32_t want = inside ? picture[static_cast<std::size_t>(((y - box.y) / zoom) * pictureWidth + (x - box.x) / zoom)] : 0xFF000000u;
            const std::uint32_t got = out[static_cast<std::size_t>(y * size.w + x)];
            if (got != want) return ::testing::AssertionFailure() << "output (" << x << "," << y << ") is " << hex(got) << ", want " << hex(want);
        }
    return ::testing::AssertionSuccess();
}

// At 4:3: the output pixel nearest the centre of each picture pixel shows
// that pixel's colour exactly (the edges between may be smoothed).
::testing::AssertionResult sharpAtFourToThree(const std::vector<std::uint32_t>& out, Size size, Box box, const std::vector<std::uint32_t>& picture)
{
    int wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x) {
            const int ox = box.x + static_cast<int>((x + 0.5) * box.w / pictureWidth);
            const int oy = box.y + static_cast<int>((y + 0.5) * box.h / pictureHeight);
            const std::uint32_t got = out[static_cast<std::size_t>(oy * size.w + ox)];
            const std::uint32_t want = picture[static_cast<std::size_t>(y * pictureWidth + x)];
            if (got != want && wrong++ == 0) first << "picture (" << x << "," << y << ") shows " << hex(got) << ", want " << hex(want);
        }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels wrong; " << first.str();
}

TEST_F(WindowTest, OpensWithAFourToThreePictureThatFitsTheDesktop)
{
    WindowHost host({}, false);
    Tutorial t(host);
    t.setColor(15, 1);
    t.clear();
    probe(host).readBack({});
    const Size out = probe(host).outputSize();
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    EXPECT_LE(out.w, usable.w);
    EXPECT_LE(out.h, usable.h);
    const Box box = probe(host).pictureRect();
    EXPECT_LE(std::abs(box.w * 3 - box.h * 4), 3) << box.w << "x" << box.h;
    EXPECT_GE(box.w, pictureWidth);

    // Resized to a square, the picture keeps its shape between black bars.
    resize(host, 1000, 1000);
    const std::vector<std::uint32_t> pixels = probe(host).readBack({});
    EXPECT_EQ(probe(host).pictureRect(), (Box{0, 125, 1000, 750}));
    EXPECT_EQ(pixels[0], 0xFF000000u);
    EXPECT_EQ(pixels[static_cast<std::size_t>(500 * 1000 + 500)], 0xFF0000AAu);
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
                      const std::vector<std::uint32_t> out = probe(host).readBack(phase);
                      EXPECT_EQ(probe(host).pictureRect(), (Box{0, 0, 1280, 960}));
                      EXPECT_TRUE(sharpAtFourToThree(out, probe(host).outputSize(), probe(host).pictureRect(), modelPicture(s, phase))) << "cursor " << phase.cursor;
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
                      const std::vector<std::uint32_t> out = probe(host).readBack({true, true});
                      EXPECT_TRUE(exactAtZoom(out, probe(host).outputSize(), probe(host).pictureRect(), zoom, modelPicture(s, {true, true}))) << "zoom " << zoom;
                  }
                  // A window between the zooms keeps the smaller one, centred.
                  resize(host, 1000, 500);
                  const std::vector<std::uint32_t> out = probe(host).readBack({true, true});
                  EXPECT_EQ(probe(host).pictureRect(), (Box{180, 75, 640, 350}));
                  EXPECT_TRUE(exactAtZoom(out, probe(host).outputSize(), probe(host).pictureRect(), 1, modelPicture(s, {true, true})));
                  checked = true;
              }),
              0);
    EXPECT_TRUE(checked);
}

// A render device reset loses the textures: they are made again and the
// window shows the screen as before.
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
    EXPECT_FALSE(host.waitUntil(host.now() + 100ms).displayGone);
    const std::vector<std::uint32_t> out = probe(host).readBack({true, true});
    EXPECT_TRUE(sharpAtFourToThree(out, probe(host).outputSize(), probe(host).pictureRect(), modelPicture(t.screen(), {true, true})));
}

TEST_P(WindowDrawingTest, TracedDiagramPageIsTheScreenModel)
{
    for (bool square : {true, false}) {
        const auto window = open<QuickClockHost>(WindowOptions{square});
        if (!window) GTEST_SKIP() << GetParam() << " cannot draw here";
        QuickClockHost& host = *window;
        if (square)
            resize(host, 640, 350);
        else
            resize(host, 1280, 960);
        Tutorial t(host);
        openDiagramPage(t);
        traceTrajectory(t, 1);
        const Screen& s = t.screen();
        const std::vector<std::uint32_t> out = probe(host).readBack({});
        const std::vector<std::uint32_t> picture = modelPicture(s, {});
        if (square) {
            EXPECT_TRUE(exactAtZoom(out, probe(host).outputSize(), probe(host).pictureRect(), 1, picture));
            // The colours the page is made of, as the display shows them.
            EXPECT_EQ(out[0], 0xFF00AA00u);                 // green border
            EXPECT_EQ(out[3 * 640 + 3], 0xFF00AA00u);       // four pixels wide
            EXPECT_EQ(out[4 * 640 + 4], 0xFF000055u);       // on dark blue
            EXPECT_EQ(out[155 * 640 + 280], 0xFFFF5555u);   // the light red line's end
            EXPECT_EQ(out[70 * 640 + 80], 0xFFFFFFFFu);     // the frame
        } else {
            EXPECT_TRUE(sharpAtFourToThree(out, probe(host).outputSize(), probe(host).pictureRect(), picture));
        }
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

TEST_F(WindowTest, AKeyEndsAWaitAtOnce)
{
    WindowHost host({}, false);
    const Uint32 id = SDL_GetWindowID(probe(host).window());
    // Another thread stands in for the student's hand.
    std::thread student([id] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SDL_Event e = keyDown(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, false, id);
        SDL_PushEvent(&e);
    });
    const auto before = Clock::now();
    EXPECT_FALSE(host.waitUntil(host.now() + std::chrono::seconds(20)).displayGone);
    const auto waited = Clock::now() - before;
    student.join();
    EXPECT_LT(waited, std::chrono::seconds(5));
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
        const auto before = Clock::now();
        EXPECT_EQ(runTutorial(t), 0) << (quit ? "quit" : "close");
        // At the title's five-second wait.
        EXPECT_LT(Clock::now() - before, std::chrono::seconds(4));
    }
}

// The bell is one more item of the speaker's schedule, which the device
// thread mixes; the window keeps no sound of its own.
TEST_F(WindowTest, TheBellRingsInTheSpeakersSchedule)
{
    WindowHost host({}, false);
    Tutorial t(host);
    const std::int64_t at = stepsAt(host.now());
    host.bell();
    const auto items = t.speaker().itemsBetween(at, INT64_MAX);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].bell);
    EXPECT_GE(items[0].start, at);
    EXPECT_EQ(items[0].end - items[0].start, 58);  // a tenth of a second
    EXPECT_EQ(t.speaker().playedOutAt(at), at) << "nothing waits for a bell";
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

TEST_F(WindowTest, ShowsNoFasterThanTheDisplayButTheLastChangeWithinAFrame)
{
    WindowHost host({}, false);
    Tutorial t(host);
    t.setColor(15, 1);
    t.clear();
    const std::uint64_t framesBefore = probe(host).frames();
    const auto before = Clock::now();
    for (int i = 0; i < 3000; ++i) t.locate(1 + i % 25, 1 + i % 80);
    const auto took = Clock::now() - before;
    const auto drawn = probe(host).frames() - framesBefore;
    EXPECT_LE(drawn, static_cast<std::uint64_t>(took / probe(host).frameInterval()) + 2) << "in " << std::chrono::duration<double>(took).count() << " s";
    // A wait shows what the last operation changed, within a frame.
    EXPECT_FALSE(host.waitUntil(host.now() + 3 * probe(host).frameInterval()).displayGone);
    EXPECT_EQ(probe(host).shownVersion(), t.screen().version());
}

// At the menu only the cursor blinks: each frame redraws its cell and
// sends that cell's part of the window, whatever the window's size.
TEST_P(WindowDrawingTest, WaitingAtTheMenuCostsTheCursorsCellOnly)
{
    for (const Size size : {Size{1280, 960}, Size{640, 480}}) {
        const auto window = open({});
        if (!window) GTEST_SKIP() << GetParam() << " cannot draw here";
        WindowHost& host = *window;
        resize(host, size.w, size.h);
        Tutorial t(host);
        EXPECT_EQ(runToMenu(host, t, [&] {
                      // Settled first: the menu drawn, window events taken.
                      EXPECT_FALSE(host.waitUntil(host.now() + 600ms).displayGone);
                      const std::uint64_t frames = probe(host).frames(), drawn = probe(host).picturePixelsDrawn(), sent = probe(host).outputPixelsSent();
                      EXPECT_FALSE(host.waitUntil(host.now() + 3s).displayGone);
                      const std::uint64_t blinks = probe(host).frames() - frames;
                      // 3 s is eleven or twelve turns of the cursor's blink.
                      EXPECT_GE(blinks, 10u);
                      EXPECT_LE(blinks, 13u);
                      const std::uint64_t cell = static_cast<std::uint64_t>(Screen::cellWidth * Screen::cellHeight);
                      EXPECT_LE(probe(host).picturePixelsDrawn() - drawn, blinks * cell) << size.w << "x" << size.h;
                      if (probe(host).rendererName() == "surface") {
                          // The cell enlarged, and a pixel around it where it is smoothed.
                          const Box& box = probe(host).pictureRect();
                          const std::uint64_t w = static_cast<std::uint64_t>((Screen::cellWidth + 2) * box.w / pictureWidth + 2);
                          const std::uint64_t h = static_cast<std::uint64_t>((Screen::cellHeight + 2) * box.h / pictureHeight + 2);
                          EXPECT_LE(probe(host).outputPixelsSent() - sent, blinks * w * h) << size.w << "x" << size.h;
                      }
                  }),
                  0);
    }
}

// However slow the display, the scripts' tones and rests keep their
// spacing on the clock: frames are merged or put off, never waited for.
TEST_F(WindowTest, ATracedStepKeepsItsSpacingHoweverSlowTheDrawing)
{
    WindowHost host({}, false);
    probe(host).slowPresent(20ms);
    Tutorial t(host);
    t.speaker().keepLog(true);
    openDiagramPage(t);
    const std::uint64_t frames = probe(host).frames();
    traceTrajectory(t, 1);
    std::vector<SoundItem> tones;
    for (const SoundItem& item : t.speaker().log())
        if (item.frequency > 0) tones.push_back(item);
    ASSERT_EQ(tones.size(), 20u);
    // Exact, but for steps on a loaded machine where this process is not
    // run in time (a few milliseconds): a frame waited for would put every
    // step 12 or more speaker steps late.
    int exact = 0;
    for (std::size_t i = 1; i < tones.size(); ++i) {
        const std::int64_t spacing = tones[i].start - tones[i - 1].start;
        exact += spacing == 246;
        EXPECT_GE(spacing, 246) << "step " << i;
        EXPECT_LE(spacing, 252) << "step " << i;
    }
    EXPECT_GE(exact, 10);
    // Drawn meanwhile, in the waits, about once a step or more.
    EXPECT_GE(probe(host).frames() - frames, 20u);
    EXPECT_FALSE(host.waitUntil(host.now() + 100ms).displayGone);
    EXPECT_EQ(probe(host).shownVersion(), t.screen().version());
}

TEST_F(WindowTest, RedrawsForBlinkingOnlyAndOtherwiseSleeps)
{
    WindowHost host({}, false);
    Tutorial t(host);
    t.setColor(15, 1);
    t.clear();
    t.printText("still");
    // Let the window settle: a loaded machine may bring window events (and
    // the frame each asks for) late. Bounded to two seconds.
    std::uint64_t frames = probe(host).frames();
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(host.waitUntil(host.now() + std::chrono::milliseconds(200)).displayGone);
        if (probe(host).frames() == frames) break;
        frames = probe(host).frames();
    }
    EXPECT_FALSE(host.waitUntil(host.now() + std::chrono::milliseconds(600)).displayGone);
    EXPECT_EQ(probe(host).frames(), frames) << "nothing changed, nothing drawn";

    t.setColor(30);
    t.printText("blinking");
    EXPECT_FALSE(host.waitUntil(host.now() + std::chrono::milliseconds(100)).displayGone);
    frames = probe(host).frames();
    EXPECT_FALSE(host.waitUntil(host.now() + std::chrono::milliseconds(600)).displayGone);
    // 0.6 s is two or three turns of the blink.
    EXPECT_GE(probe(host).frames() - frames, 2u);
    EXPECT_LE(probe(host).frames() - frames, 4u);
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
    command += " timeout 10 " + shellWord(ACIDBASE_BINARY) + " " + args + " </dev/null 2>&1 >/dev/null";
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
// would run the program unseen, never to end.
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
        EXPECT_LT(automatic.took, 1s) << name;

        const ProgramRun forced = runProgram("--window", env);
        EXPECT_EQ(forced.status, 2) << name;
        EXPECT_EQ(forced.err, "acidbase: no display to open a window on (" + reason + "); use --terminal\n") << name;
        EXPECT_LT(forced.took, 1s) << name;
    }
}

// This process's windows on a private X server: DISPLAY set to it and
// Wayland out of the way, both put back before the server goes.
class OnPrivateX : public PrivateXServer {
public:
    OnPrivateX()
    {
        env_.set("DISPLAY", display().c_str());
        env_.set("WAYLAND_DISPLAY", nullptr);
    }

private:
    Environment env_;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The program's window found on `display`, by xdotool (bounded).
std::string windowOf(pid_t program, const std::string& display)
{
    std::string id;
    eventually([&] {
        FILE* p = popen(("DISPLAY=" + display + " xdotool search --pid " + std::to_string(program) + " 2>/dev/null").c_str(), "r");
        std::array<char, 64> line{};
        if (std::fgets(line.data(), line.size(), p) != nullptr) id = std::string(line.data(), std::strcspn(line.data(), "\n"));
        pclose(p);
        return !id.empty();
    });
    return id;
}

// The X server gone, or the window destroyed by another client, or that
// client's connection cut: each ends the program with one line of its own
// and the status Xlib's own end gave.
TEST(WindowDisplayLost, EndsWithOneLineOfTheProgramsOwn)
{
    if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/deps --dev)";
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
        std::this_thread::sleep_for(300ms);  // drawn, waiting at the title
        if (how == "server")
            x.kill();
        else
            EXPECT_EQ(std::system(("DISPLAY=" + x.display() + " xdotool " + how + " " + window).c_str()), 0) << how;
        const std::optional<int> status = program.wait(5s);
        const std::string said = readFile(output);
        EXPECT_EQ(status, 1) << how << ": " << said;
        EXPECT_EQ(said.rfind(line, 0), 0u) << how << ": " << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << how << ": " << said;
        std::remove(output.c_str());
    }
}

// A Wayland compositor of the test's own, without X for its clients:
// weston on its X11 back end in a private X server, so that keys typed
// into its output reach the window as a user's would. Its runtime folder
// and socket are the test's.
class PrivateWeston {
public:
    PrivateWeston()
    {
        if (!x_.ready()) return;
        dir_ = testing::TempDir() + "acidbase-weston-" + std::to_string(getpid());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        {
            std::ofstream ini(dir_ + "/weston.ini");
            ini << "[core]\nidle-time=0\n[shell]\npanel-position=none\n[keyboard]\nkeymap_layout=us\n";
        }
        server_.emplace(std::vector<std::string>{"weston", "--config=" + dir_ + "/weston.ini", "--backend=x11-backend.so", "--use-pixman",
                                                 "--socket=acidbase", "--width=" + std::to_string(width), "--height=" + std::to_string(height)},
                        std::vector<std::pair<std::string, std::string>>{{"DISPLAY", x_.display()}, {"XDG_RUNTIME_DIR", dir_}}, dir_ + "/weston.log");
        if (!eventually([&] { return std::filesystem::exists(dir_ + "/acidbase"); }, 20s)) return;
        eventually([&] {
            FILE* p = popen(("DISPLAY=" + x_.display() + " xdotool search --classname weston 2>/dev/null").c_str(), "r");
            std::array<char, 64> line{};
            if (std::fgets(line.data(), line.size(), p) != nullptr) output_ = std::string(line.data(), std::strcspn(line.data(), "\n"));
            pclose(p);
            return !output_.empty();
        });
    }
    ~PrivateWeston()
    {
        server_.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    bool ready() const { return !output_.empty(); }
    // What it saw, for a test that gives up on it.
    std::string log() const
    {
        if (!x_.ready()) return "no X server for weston: " + x_.why();
        const bool listening = std::filesystem::exists(dir_ + "/acidbase");
        return std::string(listening ? "weston's output window was not found on " + x_.display() : "weston's socket did not appear in 20 s") +
               "; weston said: " + readFile(dir_ + "/weston.log");
    }
    // The environment of a client: Wayland only.
    void enter(Environment& env) const
    {
        env.set("DISPLAY", nullptr);
        env.set("WAYLAND_DISPLAY", "acidbase");
        env.set("XDG_RUNTIME_DIR", dir_.c_str());
        env.set("SDL_VIDEODRIVER", nullptr);
    }
    // Keys as xdotool names them, typed into the compositor's output (which
    // has the X server's focus once clicked).
    void type(const std::string& keys) const
    {
        EXPECT_EQ(std::system(("DISPLAY=" + x_.display() + " xdotool key " + keys).c_str()), 0) << keys;
    }
    void click(int x, int y) const
    {
        EXPECT_EQ(std::system(("DISPLAY=" + x_.display() + " xdotool mousemove --window " + output_ + " " + std::to_string(x) + " " + std::to_string(y) +
                               " click 1").c_str()),
                  0);
    }
    static constexpr int width = 1280, height = 1024;

private:
    PrivateXServer x_;
    std::string dir_;
    std::optional<ChildProcess> server_;
    std::string output_;
};

bool onScreen(const Screen& s, const std::string& text)
{
    for (int row = 1; row <= Screen::rows; ++row)
        if (cellsText(s, row, 1, Screen::columns).find(text) != std::string::npos) return true;
    return false;
}

// Under Wayland without X: the window opens and shows the model, and keys
// typed into the compositor work as under X: Space, F10, Alt+Enter (full
// screen: the compositor's whole output), and choice 5 ends with status 0.
TEST(WindowOnWayland, OpensDrawsTheModelAndTakesTheKeys)
{
    if (!onPath("weston") || !onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "needs weston, Xvfb and xdotool (scripts/deps --dev)";
#ifdef ACIDBASE_LEAK_CHECKED
    GTEST_SKIP() << "drawn through OpenGL, whose libraries keep what they allocate, under the sanitizers";
#endif
    PrivateWeston weston;
    ASSERT_TRUE(weston.ready()) << weston.log();
    Environment env;
    weston.enter(env);
    WindowHost host({}, false);
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "wayland");
    Tutorial t(host);
    // Should the keys not come, the test ends rather than hangs.
    std::atomic<bool> finished{false}, gaveUp{false};
    std::thread watchdog([&] {
        const auto giveUp = Clock::now() + 30s;
        while (!finished && Clock::now() < giveUp) std::this_thread::sleep_for(20ms);
        if (finished) return;
        gaveUp = true;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    enum class Step { Title, Page, Menu, Done } step = Step::Title;
    std::optional<std::uint64_t> typedAt;
    probe(host).beforeBlocking([&](WindowHost& h) {
        const Screen& s = t.screen();
        if (typedAt == s.version() || gaveUp) return;
        typedAt = s.version();
        switch (step) {
        case Step::Title:
            if (!onScreen(s, "A tutorial on acid-base disturbances")) return;
            EXPECT_TRUE(sharpAtFourToThree(probe(h).readBack({true, true}), probe(h).outputSize(), probe(h).pictureRect(), modelPicture(s, {true, true}))) << "the title";
            weston.click(200, 200);  // the window has the keyboard
            weston.type("space");
            step = Step::Page;
            break;
        case Step::Page:
            weston.type("F10");
            step = Step::Menu;
            break;
        case Step::Menu: {
            if (!s.typing()) return;
            weston.type("alt+Return");
            const bool full = eventually([&] {
                std::vector<Key> none;
                h.takeKeys(none);
                return probe(h).outputSize() == Size{PrivateWeston::width, PrivateWeston::height};
            });
            EXPECT_TRUE(full) << probe(h).outputSize().w << "x" << probe(h).outputSize().h;
            h.waitUntil(h.now() + 300ms);  // the compositor takes the new size
            EXPECT_TRUE(sharpAtFourToThree(probe(h).readBack({true, true}), probe(h).outputSize(), probe(h).pictureRect(), modelPicture(s, {true, true}))) << "full screen";
            weston.type("5 Return");
            step = Step::Done;
            break;
        }
        case Step::Done: break;
        }
    });
    const int status = runTutorial(t);
    finished = true;
    watchdog.join();
    probe(host).beforeBlocking(nullptr);
    EXPECT_FALSE(gaveUp) << "the keys did not come; reached step " << static_cast<int>(step);
    EXPECT_EQ(step, Step::Done);
    EXPECT_EQ(status, 0);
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
        return (SDL_GetWindowFlags(probe(host).window()) & SDL_WINDOW_MINIMIZED) != 0;
    };
    bool checked = false;
    EXPECT_EQ(runToMenu(host, t, [&] {
                  EXPECT_FALSE(host.waitUntil(host.now() + 600ms).displayGone);
                  // Asked again until done: the manager may take the first
                  // request before the window is its own.
                  ASSERT_TRUE(eventually([&] {
                      SDL_MinimizeWindow(probe(host).window());
                      return eventually(minimised, 300ms);
                  })) << "the manager did not minimise the window in 5 s; its flags: " << SDL_GetWindowFlags(probe(host).window());
                  EXPECT_FALSE(host.waitUntil(host.now() + 500ms).displayGone);  // the manager's events taken
                  const std::uint64_t frames = probe(host).frames(), wakeups = probe(host).wakeups();
                  // Without the window hidden: 11 or 12 frames, as many wake-ups.
                  EXPECT_FALSE(host.waitUntil(host.now() + 3s).displayGone);
                  EXPECT_EQ(probe(host).frames(), frames) << "drawn for nobody";
                  EXPECT_LE(probe(host).wakeups() - wakeups, 2u) << "woken but for the deadline (and a late event of the manager's)";

                  SDL_RestoreWindow(probe(host).window());
                  ASSERT_TRUE(eventually([&] { return !minimised(); })) << "still minimised 5 s after the restore";
                  const auto restored = Clock::now();
                  // Drawn in the first wait that has room for a frame.
                  EXPECT_FALSE(host.waitUntil(host.now() + 300ms).displayGone);
                  EXPECT_GT(probe(host).frames(), frames) << "drawn again at once";
                  EXPECT_EQ(probe(host).shownVersion(), t.screen().version());
                  EXPECT_LT(Clock::now() - restored, 2s);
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
            EXPECT_FALSE(host.waitUntil(host.now() + 20ms).displayGone);
            return probe(host).outputSize() == size;
        });
    };
    const Size window = probe(host).outputSize();
    for (int turn = 0; turn < 2; ++turn) {
        pushKey(host, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
        EXPECT_TRUE(outputIs({1280, 1024})) << probe(host).outputSize().w << "x" << probe(host).outputSize().h;
        EXPECT_FALSE(host.waitUntil(host.now() + 100ms).displayGone);  // the server's last moves taken
        EXPECT_TRUE(sharpAtFourToThree(probe(host).readBack({}), probe(host).outputSize(), probe(host).pictureRect(), modelPicture(t.screen(), {})));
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
    EXPECT_FALSE(host.waitUntil(host.now() + 50ms).displayGone);
    const std::string window = windowOf(getpid(), x.display());
    ASSERT_FALSE(window.empty()) << "xdotool found no window of this process on " << x.display() << " in 5 s";
    std::string icon;
    FILE* p = popen(("DISPLAY=" + x.display() + " xprop -id " + window + " _NET_WM_ICON 2>&1").c_str(), "r");
    std::array<char, 256> line{};
    while (std::fgets(line.data(), line.size(), p) != nullptr && icon.size() < 4096) icon += line.data();
    pclose(p);
    EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos) << icon.substr(0, 200);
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
                  EXPECT_FALSE(host.waitUntil(host.now() + 300ms).displayGone);
                  int x0 = 0, y0 = 0, w = 0, h = 0;
                  SDL_GetWindowPosition(probe(host).window(), &x0, &y0);
                  SDL_GetWindowSize(probe(host).window(), &w, &h);
                  SDL_Window* cover = SDL_CreateWindow("cover", x0 - 10, y0 - 10, w + 20, h + 20, SDL_WINDOW_BORDERLESS);
                  ASSERT_NE(cover, nullptr) << SDL_GetError();
                  EXPECT_TRUE(eventually(hidden, 3s)) << "covered";
                  EXPECT_FALSE(host.waitUntil(host.now() + 300ms).displayGone);
                  const std::uint64_t frames = probe(host).frames(), wakeups = probe(host).wakeups();
                  EXPECT_FALSE(host.waitUntil(host.now() + 2s).displayGone);
                  EXPECT_EQ(probe(host).frames(), frames) << "drawn for nobody";
                  EXPECT_LE(probe(host).wakeups() - wakeups, 2u) << "woken but for the deadline";

                  SDL_DestroyWindow(cover);
                  EXPECT_TRUE(eventually([&] { return !hidden(); }, 3s)) << "uncovered";
                  EXPECT_FALSE(host.waitUntil(host.now() + 300ms).displayGone);
                  EXPECT_GT(probe(host).frames(), frames) << "drawn again at once";
                  EXPECT_EQ(probe(host).shownVersion(), t.screen().version());
                  checked = true;
              }),
              0);
    EXPECT_TRUE(checked);
}

} // namespace
} // namespace acidbase::test
