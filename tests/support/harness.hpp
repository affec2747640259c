#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.hpp"
#include "hosts/headless/headless_host.hpp"
#include "kit/tutorial.hpp"

namespace acidbase::test {

using headless::HeadlessHost;

using namespace std::chrono_literals;

inline Nanos seconds(double s) { return Nanos(static_cast<std::int64_t>(s * 1e9)); }

// The cells as 25 lines of UTF-8, trailing blanks kept so columns line up.
std::string screenText(const Screen& screen);
std::string rowText(const Screen& screen, int row);
// Columns `from` to `to` of a row.
std::string cellsText(const Screen& screen, int row, int from, int to);
// One letter a cell for the foreground colour: 0-9 then a-f, upper case when blinking.
std::string colourRow(const Screen& screen, int row);

// A point on the graphics screen.
struct PixelPoint {
    int x, y;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};
inline PixelPoint penOf(const Screen& s) { return {s.pen().x, s.pen().y}; }

// Keys for typed text.
std::vector<Key> typed(std::string_view text);

// Stops a run from inside a wait.
struct HarnessStop {};

// A tutorial on the headless host with its key script.
struct Run {
    HeadlessHost host;
    Tutorial t{host};

    Run() { t.speaker().keepLog(true); }

    // Runs `body` until it ends or `until` holds at a wait that has no
    // deadline and nothing scripted (a continue prompt, the menu prompt).
    // Returns true if it stopped there.
    bool runUntilIdle(const std::function<void(Tutorial&)>& body, const std::function<bool(const Screen&)>& until = {});

    // The continue prompt is up.
    static bool atContinuePrompt(const Screen& s);

    // What is pressed at a wait for a key with nothing scripted: `keys`,
    // each `spacing` after the one before (the first `spacing` after the
    // wait began), then perhaps one more key `laterAfter` the wait began.
    struct Answer {
        std::vector<Key> keys;
        Nanos spacing{0};
        std::optional<Key> later{};
        Nanos laterAfter{0};
    };
    // At each such wait, keeps the screen, the time and how many items the
    // speaker has been given, then gives the next answer. Stops at the first
    // wait after the last answer.
    struct Idle {
        Screen screen;
        Nanos at;
        std::size_t sounds;
    };
    std::vector<Idle> play(const std::function<void(Tutorial&)>& body, const std::vector<Answer>& answers);
    // The same with typed answers, their keys 10 ms apart.
    std::vector<Idle> converse(const std::function<void(Tutorial&)>& body, const std::vector<std::vector<Key>>& answers);
    // The end status when `body` ended the program, else -1.
    int status = -1;
};

// The screen at the first wait for a key of `lesson` run with `options`:
// its first page at the continue prompt.
Screen firstPageOf(void (*lesson)(Tutorial&), ConsoleOptions options = {});

} // namespace acidbase::test
