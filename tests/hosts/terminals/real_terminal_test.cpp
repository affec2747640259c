// The terminal host in real terminals under the X display: xterm as a VT340
// draws a diagram page in sixel, kitty by its graphics protocol; each is
// compared with the headless model's picture of the same page. Keys come from
// xdotool, screenshots from ImageMagick. Skipped when these are missing,
// unless ACIDBASE_REQUIRE_TERMINALS is set (as in CI).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/terminal/pixel_pictures.hpp"
#include "hosts/terminals/diagram_then_menu.hpp"
#include "support/harness.hpp"
#include "support/shell_word.hpp"

namespace acidbase::terminal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::shellWord;

bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Skips, or fails where the terminals are required, when something is missing.
#define NEED_TERMINAL(program)                                                                                       \
    do {                                                                                                             \
        std::string missing;                                                                                         \
        for (const char* p : {program, "xdotool", "import", "convert"})                                              \
            if (!onPath(p)) missing += std::string(" ") + p;                                                         \
        if (!std::getenv("DISPLAY")) missing += " DISPLAY";                                                          \
        if (!missing.empty()) {                                                                                      \
            if (std::getenv("ACIDBASE_REQUIRE_TERMINALS")) FAIL() << "missing:" << missing;                          \
            GTEST_SKIP() << "missing:" << missing;                                                                   \
        }                                                                                                            \
    } while (0)

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (const std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    std::string t = s.str();
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return t;
}

// Polls `done` until it holds or `limit` passes.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb at(int x, int y) const
    {
        const std::size_t k = (static_cast<std::size_t>(y) * width + x) * 3;
        return Rgb{rgb[k], rgb[k + 1], rgb[k + 2]};
    }
};

// The title screen or the main menu is up: most of the window is their blue
// (in whichever shade the terminal's palette gives it).
bool blueTextScreen(const Image& img)
{
    std::size_t blue = 0;
    for (std::size_t k = 0; k + 2 < img.rgb.size(); k += 3) blue += img.rgb[k] < 60 && img.rgb[k + 1] < 60 && img.rgb[k + 2] > 140;
    return !img.rgb.empty() && blue * 3 * 2 > img.rgb.size();
}

enum class Kind { Xterm, Kitty };

// A terminal emulator on the display, running a shell script.
class Terminal {
public:
    Terminal(Kind kind, const std::string& script) : kind_(kind), dir_(fs::temp_directory_path() / ("acidbase-term-" + std::to_string(::getpid())))
    {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "script.sh") << "cd '" << dir_.string() << "'\n" << script;
        // Under the leak checker, what the desktop's system libraries keep
        // to the end is theirs (the window tests do the same); ours is checked.
        std::ofstream(dir_ / "leaks.supp") << "leak:libdbus-1.so\nleak:libpulse.so\nleak:libasound.so\nleak:libX11.so\nleak:libxcb.so\n";
        title_ = "acidbase-test-" + std::to_string(::getpid());
        launch();
    }

    // Starts the emulator on the script.
    void launch()
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::setenv("LSAN_OPTIONS", ("suppressions=" + (dir_ / "leaks.supp").string()).c_str(), 1);
            const std::string sh = "bash " + (dir_ / "script.sh").string();
            if (kind_ == Kind::Xterm) {
                ::execlp("xterm", "xterm", "-ti", "vt340", "-title", title_.c_str(), "-geometry", "80x26+0+0", "-fa", "DejaVu Sans Mono", "-fs", "13",
                         "-bw", "0", "-xrm", "XTerm*internalBorder: 0", "-xrm", "XTerm*cursorBlink: false", "-e", "bash", "-c", sh.c_str(),
                         static_cast<char*>(nullptr));
            } else {
                ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
                ::execlp("kitty", "kitty", "--config", "NONE", "--title", title_.c_str(), "-o", "font_size=11", "-o", "remember_window_size=no",
                         "-o", "initial_window_width=80c", "-o", "initial_window_height=26c", "-o", "window_padding_width=0", "-o",
                         "placement_strategy=top-left", "-o", "cursor_blink_interval=0", "-o", "allow_remote_control=no", "-o",
                         "update_check_interval=0", "bash", "-c", sh.c_str(), static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
    }
    ~Terminal()
    {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        const std::string program = readFile(dir_ / "pid");
        if (!program.empty()) ::kill(std::stoi(program), SIGKILL);
        fs::remove_all(dir_);
    }

    const fs::path& dir() const { return dir_; }

    bool findWindow()
    {
        // An X server busy with many clients at once may refuse one more,
        // and the emulator then ends at once without a window: it is started
        // again, twice at the most.
        for (int start = 1;; ++start) {
            bool ended = false;
            waitFor(
                [&] {
                    window_ = run("xdotool search --name '^" + title_ + "$' 2>/dev/null | head -n 1");
                    if (!window_.empty()) return true;
                    ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
                    return ended;
                },
                30s);
            if (!window_.empty()) return true;
            if (!ended || start == 3) return false;
            launch();
        }
    }

    Image screenshot() const
    {
        Image img;
        const fs::path file = dir_ / "shot.ppm";
        run("import -silent -window " + window_ + " -depth 8 ppm:" + file.string() + " 2>&1");
        std::ifstream in(file, std::ios::binary);
        std::string magic;
        int maxval = 0;
        in >> magic >> img.width >> img.height >> maxval;
        in.get();
        if (magic != "P6" || maxval != 255) return Image{};
        img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
        in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
        return img;
    }

    // Keys by the X test extension, to the focused terminal.
    void keys(const std::string& what) const { run("xdotool windowfocus --sync " + window_ + " key --delay 30 " + what + " 2>&1"); }
    void type(const std::string& text) const { run("xdotool windowfocus --sync " + window_ + " type --delay 50 '" + text + "' 2>&1"); }

    int programPid() const
    {
        const std::string p = readFile(dir_ / "pid");
        return p.empty() ? -1 : std::stoi(p);
    }

    Kind kind() const { return kind_; }

private:
    Kind kind_;
    fs::path dir_;
    std::string title_;
    std::string window_;
    pid_t pid_ = -1;
};

// `command` in the terminal, with the terminal's state kept before and
// after. With job control on, a stopped program gives the script back: the
// helper reads the terminal's state then, and `fg` continues the program.
const std::string theProgram = shellWord(ACIDBASE_BINARY) + " --terminal";
const std::string theDiagramPage = shellWord(TERMINAL_HELPER) + " diagram";

std::string programScript(const std::string& command, bool stops)
{
    std::string s = "set -m\nstty -g > before\nsh -c " + shellWord("echo $$ > pid; exec " + command) + "\n";
    if (stops) s += shellWord(TERMINAL_HELPER) + " state stopped\nfg > /dev/null\n";
    return s + "echo $? > status\nstty -g > after\n" + shellWord(TERMINAL_HELPER) + " state state\nsleep 120\n";
}

void savePpm(const fs::path& path, int width, int height, const std::function<Rgb(int, int)>& pixel)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = pixel(x, y);
            out.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
        }
    }
}

// Keeps what was seen and what was wanted where a failure can be looked at.
void keepForLooking(const Image& shot, const Screen& model, const std::string& name)
{
    const fs::path dir = fs::temp_directory_path();
    savePpm(dir / (name + "-seen.ppm"), shot.width, shot.height, [&](int x, int y) { return shot.at(x, y); });
    savePpm(dir / (name + "-wanted.ppm"), Screen::width, Screen::height, [&](int x, int y) { return model.shownColour(model.pixel(x, y)); });
    std::printf("kept %s-seen.ppm and %s-wanted.ppm in %s\n", name.c_str(), name.c_str(), dir.c_str());
}

// Where the picture lands and how large: from the top left of the window,
// at the zoom the program picks for the window's cells.
int zoomFor(const Image& shot, Kind kind)
{
    const int cw = shot.width / 80, ch = shot.height / 26;
    // Both draw over 80x25 cells: kitty over the cell area, sixel above the
    // last of the 26 rows.
    (void)kind;
    return fitPicture(cw, ch, 80, 25).zoom;
}

// How many pixels of the picture differ from the model's by more than `tolerance` a channel.
long mismatches(const Image& shot, const Screen& model, int zoom, int tolerance)
{
    if (zoom < 1 || shot.width < Screen::width * zoom || shot.height < Screen::height * zoom) return -1;
    long bad = 0;
    for (int y = 0; y < Screen::height * zoom; ++y) {
        for (int x = 0; x < Screen::width * zoom; ++x) {
            const Rgb want = model.shownColour(model.pixel(x / zoom, y / zoom));
            const Rgb got = shot.at(x, y);
            if (std::abs(want.r - got.r) > tolerance || std::abs(want.g - got.g) > tolerance || std::abs(want.b - got.b) > tolerance) ++bad;
        }
    }
    return bad;
}

// The diagram page as the headless host draws it.
Screen diagramModel()
{
    test::Run r;
    const std::vector<test::Run::Idle> idles = r.converse([](Tutorial& t) { test::diagramThenMenu(t); }, {});
    return idles.empty() ? Screen{} : idles.back().screen;
}

// Waits for the terminal to show `model` within `tolerance` a channel.
void waitForPicture(const Terminal& term, const Screen& model, int tolerance, long& bad, int& zoom)
{
    Image shot;
    waitFor(
        [&] {
            shot = term.screenshot();
            zoom = zoomFor(shot, term.kind());
            bad = mismatches(shot, model, zoom, tolerance);
            return bad == 0;
        },
        30s);
    if (bad != 0) keepForLooking(shot, model, term.kind() == Kind::Kitty ? "acidbase-kitty" : "acidbase-xterm");
}

void expectGivenBack(const Terminal& term, bool kitty)
{
    ASSERT_TRUE(waitFor([&] { return fs::exists(term.dir() / "state"); }, 30s)) << "the program did not end";
    EXPECT_EQ(readFile(term.dir() / "before"), readFile(term.dir() / "after")) << "termios";
    // Keyboard flags back to none pushed, cursor shown, main screen.
    EXPECT_EQ(readFile(term.dir() / "state"), std::string(kitty ? "flags=0" : "flags=none") + " cursor=1 alt=2");
}

void diagramStopContinueAndChoiceFive(Kind kind, int tolerance)
{
    const Screen model = diagramModel();
    ASSERT_EQ(model.mode(), ScreenMode::Graphics);
    Terminal term(kind, programScript(theDiagramPage, true));
    ASSERT_TRUE(term.findWindow());
    long bad = -1;
    int zoom = 0;
    waitForPicture(term, model, tolerance, bad, zoom);
    ASSERT_EQ(bad, 0) << "the diagram page differs from the model at zoom " << zoom;

    // Ctrl+Z from outside, and fg.
    ASSERT_GT(term.programPid(), 0);
    ::kill(term.programPid(), SIGTSTP);
    ASSERT_TRUE(waitFor([&] { return fs::exists(term.dir() / "stopped"); }, 20s));
    EXPECT_EQ(readFile(term.dir() / "stopped"), std::string(kind == Kind::Kitty ? "flags=0" : "flags=none") + " cursor=1 alt=2");
    // Continued, it draws the page again.
    EXPECT_TRUE(waitFor([&] { return mismatches(term.screenshot(), model, zoom, tolerance) == 0; }, 20s)) << "not drawn again after fg";

    // F10, then choice 5.
    term.keys("F10");
    ASSERT_TRUE(waitFor([&] { return blueTextScreen(term.screenshot()); }, 20s)) << "no menu after F10";
    term.type("5");
    term.keys("Return");
    expectGivenBack(term, kind == Kind::Kitty);
    EXPECT_EQ(readFile(term.dir() / "status"), "0");
}

void endedBySigterm(Kind kind)
{
    Terminal term(kind, programScript(theProgram, false));
    ASSERT_TRUE(term.findWindow());
    ASSERT_TRUE(waitFor([&] { return blueTextScreen(term.screenshot()); }, 30s)) << "no title screen";
    ASSERT_GT(term.programPid(), 0);
    ::kill(term.programPid(), SIGTERM);
    expectGivenBack(term, kind == Kind::Kitty);
    EXPECT_EQ(readFile(term.dir() / "status"), std::to_string(128 + SIGTERM));
}

TEST(RealTerminal, XtermShowsTheDiagramInSixelAndIsGivenBackAfterStopAndChoiceFive)
{
    NEED_TERMINAL("xterm");
    // Sixel colours are percentages.
    diagramStopContinueAndChoiceFive(Kind::Xterm, 8);
}

TEST(RealTerminal, KittyShowsTheDiagramExactlyAndIsGivenBackAfterStopAndChoiceFive)
{
    NEED_TERMINAL("kitty");
    diagramStopContinueAndChoiceFive(Kind::Kitty, 0);
}

TEST(RealTerminal, XtermIsGivenBackAfterSigterm)
{
    NEED_TERMINAL("xterm");
    endedBySigterm(Kind::Xterm);
}

TEST(RealTerminal, KittyIsGivenBackAfterSigterm)
{
    NEED_TERMINAL("kitty");
    endedBySigterm(Kind::Kitty);
}

TEST(RealTerminal, KittyShiftAloneEndsAWaitAtOnce)
{
    NEED_TERMINAL("kitty");
    Terminal term(Kind::Kitty, shellWord(TERMINAL_HELPER) + " wait 20 waited\nsleep 120\n");
    ASSERT_TRUE(term.findWindow());
    // The wait has begun once the helper has taken the terminal and asked it.
    ASSERT_TRUE(waitFor([&] { return fs::exists(term.dir() / "waited.started"); }, 30s));
    const auto pressed = Clock::now();
    ASSERT_FALSE(fs::exists(term.dir() / "waited")) << "the wait ended before Shift went down";
    term.keys("shift");
    ASSERT_TRUE(waitFor([&] { return fs::exists(term.dir() / "waited"); }, 25s));
    const int ms = std::stoi(readFile(term.dir() / "waited"));
    // Long before its 20 s.
    const auto sinceSent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed).count();
    EXPECT_LT(ms, 5000) << "Shift did not end the wait (seen " << sinceSent << " ms after it was sent)";
}

} // namespace
} // namespace acidbase::terminal
