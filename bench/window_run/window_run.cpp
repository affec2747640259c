// Lesson 1 in the window, as a student who answers every prompt at once:
// what it costs and how its timing holds. Prints the time from start to the
// first frame, the lesson's length against its length on the virtual
// clock, the traced steps' spacing, a traced trajectory's processor time,
// and the processor time and peak memory of the whole run.
//   acidbase_window_run [--opengl]   (on $DISPLAY; --opengl forces SDL's OpenGL renderer)
#include <SDL.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <ctime>
#include <string_view>
#include <vector>

#include "hosts/headless/headless_host.hpp"
#include "support/pages.hpp"
#include "support/window_probe.hpp"
#include "hosts/window/sdl_events.hpp"
#include "hosts/window/window_host.hpp"
#include "kit/diagram.hpp"
#include "kit/tutorial.hpp"
#include "shell/shell.hpp"

namespace {

using namespace acidbase;
using Clock = std::chrono::steady_clock;

double seconds(Nanos n) { return std::chrono::duration<double>(n).count(); }

// Processor time used by all threads of the process, not time elapsed; only the difference between
// two readings is of use.
Nanos processorTime()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + Nanos(ts.tv_nsec);
}

bool atContinuePrompt(const Screen& s)
{
    std::string text;
    // Columns 26 to 52 of row 25 are 27 cells, exactly the length of the prompt compared below.
    for (int c = 26; c <= 52; ++c) text.push_back(static_cast<char>(s.cell(25, c).ch));
    return text == "**** SPACE to continue ****";
}

// The lesson: from the menu's Enter to the menu again.
struct Lesson {
    // -1 means not reached yet. Both runs test start to tell the menu's first prompt, where the
    // lesson is chosen, from the second, where it has ended.
    Nanos start{-1}, end{-1};
    std::vector<SoundItem> tones;
    Nanos length() const { return end - start; }
};

// Keeps the sounding items that start between the two times, both ends included; items of
// frequency 0 are dropped.
std::vector<SoundItem> tonesOf(const std::vector<SoundItem>& log, Nanos from, Nanos to)
{
    std::vector<SoundItem> out;
    for (const SoundItem& item : log)
        if (item.frequency > 0 && startOfStep(item.start) >= from && startOfStep(item.start) <= to) out.push_back(item);
    return out;
}

// Thrown from the idle callback to unwind runTutorial once the lesson is back at the menu.
struct Stop {};

Lesson onTheVirtualClock()
{
    headless::HeadlessHost host;
    Tutorial t(host);
    // The log has to be on before the run, since the tones are picked out of it afterwards.
    t.speaker().keepLog(true);
    Lesson lesson;
    host.onIdle = [&](headless::HeadlessHost& h) {
        if (t.screen().typing()) {
            if (lesson.start >= Nanos(0)) {
                lesson.end = h.now();
                throw Stop{};
            }
            h.press("1");
            h.press("\r");
            lesson.start = h.now();
        } else {
            h.press(" ");
        }
    };
    try {
        runTutorial(t);
    } catch (const Stop&) {
    }
    lesson.tones = tonesOf(t.speaker().log(), lesson.start, lesson.end);
    return lesson;
}

// Queues what a real key press would send: a key-down and, for a key that types something, the
// text event after it. Enter passes null and sends no text. The events carry the host window's id.
void push(window::WindowHost& host, SDL_Scancode code, SDL_Keycode sym, const char* text)
{
    const Uint32 id = SDL_GetWindowID(probe(host).window());
    SDL_Event down = test::keyDown(code, sym, KMOD_NONE, false, id);
    SDL_PushEvent(&down);
    if (text != nullptr) {
        SDL_Event typed = test::textInput(text, id);
        SDL_PushEvent(&typed);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const auto began = Clock::now();
    if (argc > 1 && std::string_view(argv[1]) == "--opengl") setenv("SDL_RENDER_DRIVER", "opengl", 1);
    const Lesson virtualLesson = onTheVirtualClock();

    const auto opened = Clock::now();
    Nanos lessonProcessor{0};
    std::string drawing;
    picture::Size out{0, 0};
    Nanos firstFrame{-1};
    Lesson lesson;
    {
    window::WindowHost host({}, true);
    Tutorial t(host);
    t.speaker().keepLog(true);
    std::uint64_t pressedAt = 0;
    bool done = false;
    probe(host).beforeBlocking([&](window::WindowHost& h) {
        if (firstFrame < Nanos(0) && probe(h).frames() > 0) firstFrame = Clock::now() - opened;
        const Screen& s = t.screen();
        if (done) return;
        if (s.typing()) {
            if (lesson.start >= Nanos(0)) {
                lesson.end = h.now();
                done = true;
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
                return;
            }
            push(h, SDL_SCANCODE_1, SDLK_1, "1");
            push(h, SDL_SCANCODE_RETURN, SDLK_RETURN, nullptr);
            lesson.start = h.now();
        } else if (atContinuePrompt(s) && pressedAt != s.version()) {
            pressedAt = s.version();
            push(h, SDL_SCANCODE_SPACE, SDLK_SPACE, " ");
        }
    });
    const Nanos before = processorTime();
    runTutorial(t);
    lessonProcessor = processorTime() - before;
    drawing = probe(host).rendererName();
    out = probe(host).outputSize();
    probe(host).beforeBlocking(std::function<void(window::WindowHost&)>{});
    lesson.tones = tonesOf(t.speaker().log(), lesson.start, lesson.end);
    }

    // A traced trajectory alone, on its page, in a window of its own.
    double traceLoad = 0;
    {
        window::WindowHost traceHost({}, true);
        Tutorial trace(traceHost);
        test::openDiagramPage(trace);
        const Nanos traceBefore = processorTime();
        const Nanos traceStart = traceHost.now();
        traceTrajectory(trace, 1);
        traceLoad = seconds(processorTime() - traceBefore) / seconds(traceHost.now() - traceStart);
    }

    std::size_t same = 0, steps = 0;
    double minStep = 1e9, maxStep = 0;
    for (std::size_t i = 1; i < lesson.tones.size() && i < virtualLesson.tones.size(); ++i) {
        const std::int64_t got = lesson.tones[i].start - lesson.tones[i - 1].start;
        const std::int64_t want = virtualLesson.tones[i].start - virtualLesson.tones[i - 1].start;
        same += got == want;
        if (want == 246) {
            ++steps;
            const double ms = 1000 * seconds(startOfStep(got) - startOfStep(0));
            minStep = std::min(minStep, ms);
            maxStep = std::max(maxStep, ms);
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("drawing %s, window %dx%d\n", drawing.c_str(), out.w, out.h);
    std::printf("start to first frame: %.0f ms (the virtual run before it: %.0f ms)\n", 1000 * seconds(firstFrame), 1000 * seconds(opened - began));
    std::printf("lesson 1: %.3f s, on the virtual clock %.3f s\n", seconds(lesson.length()), seconds(virtualLesson.length()));
    std::printf("tones: %zu, on the virtual clock %zu; spacing as there: %zu of %zu\n", lesson.tones.size(), virtualLesson.tones.size(), same,
                lesson.tones.empty() ? 0 : lesson.tones.size() - 1);
    std::printf("traced steps: %zu, from %.2f to %.2f ms (422.24 wanted)\n", steps, minStep, maxStep);
    std::printf("processor: %.2f %% of a core over the lesson, %.2f %% while a trajectory is traced\n",
                100 * seconds(lessonProcessor) / seconds(lesson.length()), 100 * traceLoad);
    std::printf("peak memory: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024);
    return 0;
}
