#pragma once
// What the window tests share: the environment they change, private X
// servers and a private Wayland compositor, SDL events pushed into a
// window, and the comparison of what a painter sends with the screen model.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hosts/picture/picture.hpp"
#include "hosts/window/painter.hpp"
#include "hosts/window/window_host.hpp"
#include "sdl_events.hpp"
#include "support/child_process.hpp"
#include "support/window_probe.hpp"
#include "support/x_server.hpp"

namespace acidbase::test {

using namespace std::chrono_literals;

// Sound, where a test asks for it, goes nowhere; set before any test starts.
inline const bool quietAudio = [] { return setenv("SDL_AUDIODRIVER", "dummy", 0) == 0; }();

// The environment a test changes, put back afterwards.
class Environment {
public:
    void set(const char* name, const char* value)
    {
        if (const char* old = std::getenv(name))
            saved_.emplace_back(name, std::string(old));
        else
            saved_.emplace_back(name, std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~Environment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The first line a command writes, or "" (bounded by the command itself).
inline std::string firstLineOf(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    std::array<char, 256> line{};
    if (std::fgets(line.data(), line.size(), p) != nullptr) out = std::string(line.data(), std::strcspn(line.data(), "\n"));
    pclose(p);
    return out;
}

// This process's windows on a private X server: DISPLAY set to it and
// Wayland out of the way, both put back before the server goes.
class OnPrivateX : public PrivateXServer {
public:
    explicit OnPrivateX(const std::string& screen = "1280x1024x24") : PrivateXServer(screen)
    {
        env_.set("DISPLAY", display().c_str());
        env_.set("WAYLAND_DISPLAY", nullptr);
    }

private:
    Environment env_;
};

// A program's window found on `display`, by xdotool (bounded).
inline std::string windowOf(pid_t program, const std::string& display)
{
    std::string id;
    eventually([&] {
        id = firstLineOf("DISPLAY=" + display + " xdotool search --pid " + std::to_string(program) + " 2>/dev/null");
        return !id.empty();
    });
    return id;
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
            output_ = firstLineOf("DISPLAY=" + x_.display() + " xdotool search --classname weston 2>/dev/null");
            return !output_.empty();
        });
    }
    ~PrivateWeston()
    {
        server_.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    PrivateWeston(const PrivateWeston&) = delete;
    PrivateWeston& operator=(const PrivateWeston&) = delete;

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
    std::vector<std::pair<std::string, std::string>> clientEnvironment() const
    {
        return {{"WAYLAND_DISPLAY", "acidbase"}, {"XDG_RUNTIME_DIR", dir_}};
    }
    // Keys as xdotool names them, typed into the compositor's output (which
    // has the X server's focus once clicked).
    void type(const std::string& keys) const
    {
        EXPECT_EQ(std::system(("DISPLAY=" + x_.display() + " xdotool key --delay 20 " + keys).c_str()), 0) << keys;
    }
    void click(int x, int y) const
    {
        EXPECT_EQ(std::system(("DISPLAY=" + x_.display() + " xdotool mousemove --window " + output_ + " " + std::to_string(x) + " " + std::to_string(y) +
                               " click 1").c_str()),
                  0);
    }
    // The pointer moved, without a click.
    void point(int x, int y) const
    {
        EXPECT_EQ(std::system(("DISPLAY=" + x_.display() + " xdotool mousemove --window " + output_ + " " + std::to_string(x) + " " + std::to_string(y)).c_str()), 0);
    }
    void kill() { server_.reset(); }
    // The X server weston shows on, and weston's output window there.
    const std::string& xDisplay() const { return x_.display(); }
    const std::string& output() const { return output_; }
    static constexpr int width = 1280, height = 1024;

private:
    PrivateXServer x_;
    std::string dir_;
    std::optional<ChildProcess> server_;
    std::string output_;
};

inline void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

inline void pushKey(window::WindowHost& host, SDL_Scancode code, SDL_Keycode sym, Uint16 mod = KMOD_NONE, const char* text = nullptr)
{
    const Uint32 id = SDL_GetWindowID(window::probe(host).window());
    push(keyDown(code, sym, mod, false, id));
    if (text != nullptr) push(textInput(text, id));
}

inline void pushSpace(window::WindowHost& host) { pushKey(host, SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, " "); }

inline std::vector<std::uint32_t> modelPicture(const Screen& screen, picture::BlinkPhase phase)
{
    std::vector<std::uint32_t> p(picture::picturePixels);
    picture::drawPicture(screen, phase, p);
    return p;
}

inline std::string hex(std::uint32_t c)
{
    std::ostringstream s;
    s << std::hex << c;
    return s.str();
}

// With square pixels: every pixel of the image in the picture's box is its
// picture pixel, every one outside it black.
inline ::testing::AssertionResult exactAtZoom(const window::PaintedImage& image, int zoom, const std::vector<std::uint32_t>& picture)
{
    using picture::pictureWidth, picture::pictureHeight;
    const picture::Box& box = image.picture;
    if (box.w != pictureWidth * zoom || box.h != pictureHeight * zoom) return ::testing::AssertionFailure() << "box " << box.w << "x" << box.h;
    for (int y = 0; y < image.size.h; ++y)
        for (int x = 0; x < image.size.w; ++x) {
            const bool inside = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
            const std::uint32_t want = inside ? picture[static_cast<std::size_t>(((y - box.y) / zoom) * pictureWidth + (x - box.x) / zoom)] : 0xFF000000u;
            const std::uint32_t got = image.pixels[static_cast<std::size_t>(y * image.size.w + x)];
            if (got != want) return ::testing::AssertionFailure() << "(" << x << "," << y << ") is " << hex(got) << ", want " << hex(want);
        }
    return ::testing::AssertionSuccess();
}

// At 4:3: the image pixel nearest the centre of each picture pixel shows
// that pixel's colour exactly (the edges between may be smoothed).
inline ::testing::AssertionResult sharpAtFourToThree(const window::PaintedImage& image, const std::vector<std::uint32_t>& picture)
{
    using picture::pictureWidth, picture::pictureHeight;
    const picture::Box& box = image.picture;
    if (image.size.w <= 0 || box.w <= 0) return ::testing::AssertionFailure() << "nothing painted (" << image.size.w << "x" << image.size.h << ")";
    int wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x) {
            const int ox = box.x + static_cast<int>((x + 0.5) * box.w / pictureWidth);
            const int oy = box.y + static_cast<int>((y + 0.5) * box.h / pictureHeight);
            const std::uint32_t got = image.pixels[static_cast<std::size_t>(oy * image.size.w + ox)];
            const std::uint32_t want = picture[static_cast<std::size_t>(y * pictureWidth + x)];
            if (got != want && wrong++ == 0) first << "picture (" << x << "," << y << ") shows " << hex(got) << ", want " << hex(want);
        }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels wrong; " << first.str();
}

} // namespace acidbase::test
