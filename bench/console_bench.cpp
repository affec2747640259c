#include <benchmark/benchmark.h>

#include "console/cp437.hpp"
#include "console/screen.hpp"
#include "hosts/headless/headless_host.hpp"
#include "shell/shell.hpp"

namespace acidbase {
namespace {

void TrajectoryStep(benchmark::State& state)
{
    Screen s;
    s.setMode(ScreenMode::Graphics);
    for (auto _ : state) {
        s.drawFigure("c12h1l1");
        if (s.pen().y < 20) s.clear();
        benchmark::DoNotOptimize(s.pixels().data());
    }
}
BENCHMARK(TrajectoryStep);

void GraphicsTextRow(benchmark::State& state)
{
    Screen s;
    s.setMode(ScreenMode::Graphics);
    const std::string row = utf8ToCp437(std::string(80, 'W'));
    for (auto _ : state) {
        s.locate(12, 1);
        s.printText(row);
        benchmark::DoNotOptimize(s.pixels().data());
    }
}
BENCHMARK(GraphicsTextRow);

// The headless host from start-up to the drawn menu, the title passed.
void StartUpToMenu(benchmark::State& state)
{
    for (auto _ : state) {
        headless::HeadlessHost host;
        int idles = 0;
        host.onIdle = [&](headless::HeadlessHost& h) {
            if (++idles == 2) throw ProgramEnd{0};
            h.press(" ");
        };
        benchmark::DoNotOptimize(runTutorial(host));
    }
}
BENCHMARK(StartUpToMenu)->Unit(benchmark::kMicrosecond);

// All four lessons end to end, every prompt answered at once, then choice 5.
void AllFourLessons(benchmark::State& state)
{
    for (auto _ : state) {
        headless::HeadlessHost host;
        int lesson = 0;
        Tutorial t(host);
        // At the menu prompt the line editor waits; at a continue prompt it does not.
        host.onIdle = [&](headless::HeadlessHost& h) {
            if (t.screen().typing()) {
                h.press(std::string(1, static_cast<char>('1' + std::min(lesson, 4))));
                h.press("\r");
                ++lesson;
            } else {
                h.press(" ");
            }
        };
        benchmark::DoNotOptimize(runTutorial(t));
        state.counters["virtual_s"] = std::chrono::duration<double>(host.now()).count();
    }
}
BENCHMARK(AllFourLessons)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace acidbase

BENCHMARK_MAIN();
