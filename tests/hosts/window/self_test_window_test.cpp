// The self-test in the window, from its first page to the end, its keys
// typed through SDL as a user's would arrive.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "hosts/window/run_in_window.hpp"
#include "hosts/window/window_host.hpp"
#include "quiz/questions.hpp"
#include "sdl_events.hpp"
#include "shell/shell.hpp"
#include "support/harness.hpp"
#include "support/window_probe.hpp"

namespace acidbase::test {
namespace {

using namespace window;

// The window on a clock that jumps to every deadline, so the diagrams'
// traces take no time; it shows, reads keys and blocks for them as ever.
class QuickClockHost : public WindowHost {
public:
    using WindowHost::WindowHost;
    Nanos now() override { return now_; }
    HostStatus waitUntil(Nanos deadline) override
    {
        if (deadline == forever) return WindowHost::waitUntil(deadline);
        now_ = std::max(now_, deadline);
        return WindowHost::waitUntil(now_);
    }

private:
    Nanos now_{0};
};

void pushKey(WindowHost& host, SDL_Scancode code, SDL_Keycode sym, const char* text)
{
    const Uint32 id = SDL_GetWindowID(probe(host).window());
    SDL_Event down = keyDown(code, sym, KMOD_NONE, false, id);
    ASSERT_EQ(SDL_PushEvent(&down), 1) << SDL_GetError();
    if (text == nullptr) return;
    SDL_Event typed = textInput(text, id);
    ASSERT_EQ(SDL_PushEvent(&typed), 1) << SDL_GetError();
}

// The output's pixels as the probe reads them back, whether it gives them
// alone or with the output's size and the picture's place.
const std::vector<std::uint32_t>& pixelsOf(const std::vector<std::uint32_t>& pixels) { return pixels; }
template <class Painted>
const std::vector<std::uint32_t>& pixelsOf(const Painted& painted)
{
    return painted.pixels;
}

// Where the window shows the picture at a whole zoom, each picture pixel's
// colour; the first that differs from the model, or -1.
long firstDifference(WindowHost& host, const Screen& screen)
{
    const auto painted = probe(host).readBack({true, true});
    const std::vector<std::uint32_t>& out = pixelsOf(painted);
    const picture::Box box = probe(host).pictureRect();
    const picture::Size size = probe(host).outputSize();
    std::vector<std::uint32_t> model(picture::picturePixels);
    picture::drawPicture(screen, {true, true}, model);
    const int zoom = box.w / picture::pictureWidth;
    for (int y = 0; y < picture::pictureHeight; ++y)
        for (int x = 0; x < picture::pictureWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>((box.y + y * zoom) * size.w + box.x + x * zoom);
            if (zoom < 1 || out.at(at) != model[static_cast<std::size_t>(y * picture::pictureWidth + x)]) return y * picture::pictureWidth + x;
        }
    return -1;
}

TEST(WindowSelfTest, AWholeSelfTestFromItsFirstPageToTheEnd)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!windowDisplayAvailable()) GTEST_SKIP() << "no display can be opened: run the window tests under xvfb-run";
    QuickClockHost host(WindowOptions{true}, false);
    Tutorial t(host);
    LessonRecord record;
    std::vector<std::pair<int, int>> told;
    record.selfTestScored = [&](int right, int total) { told.emplace_back(right, total); };

    // At each screen that waits: Space at a prompt, the answer where one is
    // typed (question 5 wrong, the others right); the score is looked at.
    std::optional<std::uint64_t> answered;
    std::vector<std::string> seen;
    long scoreDiffers = -2;
    probe(host).beforeBlocking([&](WindowHost& h) {
        const Screen& s = t.screen();
        if (answered == s.version()) return;
        answered = s.version();
        const std::string top = rowText(s, 1);
        if (s.typing()) {
            const std::size_t n = static_cast<std::size_t>(std::atoi(top.substr(top.find("QUESTION ") + 9).c_str()));
            const Question& q = selfTestQuestions.at(n - 1);
            const int answer = n == 5 ? q.right % 4 + 1 : q.right;
            const std::string digit = std::to_string(answer);
            pushKey(h, static_cast<SDL_Scancode>(SDL_SCANCODE_1 + answer - 1), SDLK_0 + answer, digit.c_str());
            pushKey(h, SDL_SCANCODE_RETURN, SDLK_RETURN, nullptr);
            seen.push_back("asked " + std::to_string(n));
            return;
        }
        if (top.find("YOUR SCORE") != std::string::npos) {
            scoreDiffers = firstDifference(h, s);
            seen.push_back(rowText(s, 5));
        }
        pushKey(h, SDL_SCANCODE_SPACE, SDLK_SPACE, " ");
    });
    const int status = runTutorial(t, record, Start{true, false});
    probe(host).beforeBlocking(std::function<void(WindowHost&)>{});

    EXPECT_EQ(status, 0);
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{11, 12}}));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& s) { return s.starts_with("asked "); }), 12);
    EXPECT_NE(seen.back().find("You answered 11 of 12 questions right."), std::string::npos) << seen.back();
    EXPECT_EQ(scoreDiffers, -1) << "the score as the window shows it is the screen model's picture";
}

} // namespace
} // namespace acidbase::test
