// The whole tutorial on the headless host with keys going down at any
// virtual times: every frame shows a sound screen, time never runs back,
// and once the keys are used up the run either ends with status 0 (the
// cursor given back) or settles into a wait for a key within a bounded
// stretch of virtual time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/keys.hpp"
#include "console/screen.hpp"
#include "hosts/headless/headless_host.hpp"
#include "kit/tutorial.hpp"
#include "shell/shell.hpp"

namespace {

using namespace std::chrono_literals;
using acidbase::Key;
using acidbase::Nanos;
using acidbase::Screen;
using acidbase::ScreenMode;
using acidbase::headless::HeadlessHost;

// After its last key a run must end or wait for the next key within this:
// far longer than any page takes on its own.
constexpr Nanos settleBound = std::chrono::minutes(10);

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void check(bool ok, const char* what)
{
    if (!ok) fail(what);
}

// The keys a student may press: the control bytes stand for the keys that
// drive the tutorial (Enter and F10 often, the editing keys, modifiers
// alone, Ctrl+C and Ctrl+Break), every other byte for its character.
Key keyOf(std::uint8_t b)
{
    using namespace acidbase;
    static const Key keys[32] = {
        charKey(13), charKey(13), charKey(13), functionKey(10), functionKey(10), charKey(27), charKey(8), charKey(9),
        charKey(3), ctrlBreakKey, Key(), extendedKey(scan::Up), extendedKey(scan::Down), extendedKey(scan::Left),
        extendedKey(scan::Right), extendedKey(scan::Home), extendedKey(scan::End), extendedKey(scan::Insert),
        extendedKey(scan::Delete), extendedKey(scan::CtrlLeft), extendedKey(scan::CtrlRight), extendedKey(scan::CtrlEnd),
        functionKey(1), functionKey(9), functionKey(11), functionKey(12), extendedKey(letterScanCode('x')),
        extendedKey(scan::PageUp), charKey(1), charKey(26), charKey(13), charKey(' '),
    };
    return b < 32 ? keys[b] : charKey(b);
}

// A delay before a key: steps of 20 ms up to 2.5 s, or whole seconds up
// to two minutes; 255 holds the key until the program next waits for one.
constexpr std::uint8_t untilWaiting = 255;
Nanos delayOf(std::uint8_t d) { return d < 128 ? Nanos(d * 20ms) : Nanos(std::chrono::seconds(d - 128)); }

struct Press {
    bool afterWait;
    Nanos delay;
    Key key;
};

// The state every operation must leave the screen in.
void checkScreen(const Screen& s)
{
    check(s.mode() == ScreenMode::Text || s.mode() == ScreenMode::Graphics, "an unknown mode");
    const acidbase::Cursor& c = s.cursor();
    check(c.row >= 1 && c.row <= Screen::rows && c.column >= 1 && c.column <= Screen::columns + 1, "the cursor is off the grid");
    check(c.start >= 0 && c.start <= 31 && c.stop >= 0 && c.stop <= 31, "a cursor shape out of range");
    const bool text = s.mode() == ScreenMode::Text;
    check(s.foreground() >= 0 && s.foreground() <= (text ? 31 : 15), "a foreground out of range");
    check(s.background() >= 0 && s.background() <= (text ? 15 : 63), "a background out of range");
    check(s.pen().colour >= 0 && s.pen().colour <= 15, "a drawing colour out of range");
    check(!s.cursorShown() || text, "a cursor drawn on the graphics screen");
}

// The whole screen, at the moments the program rests. Left out of the
// coverage count and the sanitizers: a loop over every pixel tells the
// fuzzer nothing, and it reads only what the screen owns.
__attribute__((no_sanitize("coverage", "address", "undefined"))) void checkContents(const Screen& s)
{
    for (int r = 1; r <= Screen::rows; ++r)
        for (int col = 1; col <= Screen::columns; ++col) {
            const acidbase::TextCell& cell = s.cell(r, col);
            check(cell.fg <= 15 && cell.bg <= 7, "a cell colour out of range");
        }
    for (std::uint8_t display : s.palette()) check(display <= 63, "a palette entry out of range");
    const std::uint8_t* pixel = s.pixels().data();
    unsigned bits = 0;
    for (std::size_t i = 0, n = s.pixels().size(); i < n; ++i) bits |= pixel[i];
    check(bits <= 15, "a pixel colour out of range");
}

struct Waits {};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1024) return 0;
    std::vector<Press> presses;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const bool afterWait = data[i] == untilWaiting;
        presses.push_back({afterWait, afterWait ? Nanos(10ms) : delayOf(data[i]), keyOf(data[i + 1])});
    }

    HeadlessHost host;
    acidbase::Tutorial t{host};
    std::size_t next = 0;
    // Presses up to the next one held for a wait, from `from` on.
    auto schedule = [&](Nanos from) {
        Nanos at = from;
        do {
            at += presses[next].delay;
            host.pressAt(at, presses[next].key);
            ++next;
        } while (next < presses.size() && !presses[next].afterWait);
        host.limit = at + settleBound;
    };
    if (!presses.empty() && !presses[0].afterWait) {
        schedule(Nanos(0));
    } else {
        host.limit = settleBound;
    }
    host.onIdle = [&](HeadlessHost& h) {
        checkContents(t.screen());
        if (next == presses.size()) throw Waits{};
        schedule(h.now());
    };
    Nanos last{0};
    host.onPresent = [&](const Screen& s) {
        check(host.now() >= last, "time ran back");
        last = host.now();
        checkScreen(s);
    };

    try {
        const int status = acidbase::runTutorial(t);
        // A wait past the limit, or for a key none is asked for, ends it stuck.
        check(!host.stuck(), "the run neither ended nor settled into a wait in time");
        check(status == 0, "the program ended with a status other than 0");
        check(t.screen().cursor().visible, "the cursor was not given back");
        checkContents(t.screen());
    } catch (const Waits&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("an error ended the run");
    }
    return 0;
}
