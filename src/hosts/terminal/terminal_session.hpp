#pragma once
#include <array>
#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <signal.h>

#include "hosts/terminal/capabilities.hpp"

namespace acidbase::terminal {

// Taking the terminal and giving it back.
//
// Every way in and out writes the same two byte strings, built once from the
// terminal's capabilities: `take` after the termios change on the way in
// (start-up, SIGCONT), `giveBack` before the termios change on the way out
// (normal end, exception, every ending signal, SIGTSTP). Modes that are
// switched on later (a keyboard protocol, say) add theirs: their take bytes
// follow the base ones (so they are sent on the alternate screen), their
// give-back bytes come first (so they are undone before it is left). A frame
// cut short by a signal may have left a control sequence or string open, or a
// chunked picture half sent: the closing bytes go first then.

// How long a signal handler may try to write to a terminal that does not read.
inline constexpr int handlerBudgetMs = 250;
// How long the normal way out may wait for it.
inline constexpr int exitBudgetMs = 1000;

// Modes switched on after the terminal is taken: what switches them on, off,
// and what ends what they may leave half sent.
struct ExtraModes {
    std::string take, giveBack, close;
};

// The bytes of the ways in and out: the terminal's own, and with the extra
// modes added.
struct ModeStrings {
    std::string take, giveBack, close;
};
ModeStrings baseModes(const Capabilities& caps);
ModeStrings withExtra(const ModeStrings& base, const ExtraModes& extra);

// A byte string the signal handlers may read: a fixed buffer, never
// allocated; what does not fit is cut.
inline constexpr std::size_t modeBytesCapacity = 512;
struct ModeBytes {
    std::array<char, modeBytesCapacity> bytes{};
    std::size_t size = 0;
    void set(std::string_view s);
    std::string_view view() const { return {bytes.data(), size}; }
};
// `bytes` after `close` when a frame was cut short; async-signal-safe.
struct ClosedBytes {
    std::array<char, 2 * modeBytesCapacity> bytes{};
    std::size_t size = 0;
    std::string_view view() const { return {bytes.data(), size}; }
};
void closeThen(const ModeBytes& close, const ModeBytes& bytes, bool cutShort, ClosedBytes& out);

// Every signal whose default action ends the process.
std::vector<int> endingSignals();

// Writes what `fd` takes within `budgetMs`; async-signal-safe. True when all
// of it went.
bool writeWithin(int fd, const char* data, std::size_t size, int budgetMs);

// What a frame writer shares with the session: where it writes, whether
// writes there are non-blocking, and the flags the signal handlers read.
struct FrameLink {
    int fd = 1;
    // Our own non-blocking description: the handlers are held back for the
    // length of each write. A blocking write must stay open to them.
    bool holdSignals = false;
    // Counts the times the terminal was taken: the rest of a frame begun
    // before is for a screen that is not there any more.
    const volatile std::sig_atomic_t* takes = nullptr;
    // Part of a frame has been written and the rest not yet.
    volatile std::sig_atomic_t* midFrame = nullptr;
};

// Holds back the session's handlers and SIGCONT for as long as it lives, so
// that no give-back or take comes inside it.
class HeldSignals {
public:
    explicit HeldSignals(bool hold);
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    bool held_;
    sigset_t old_{};
};

// The one terminal session of the process, on standard input and output:
// raw, showing our screen, and given back on every way out, signals
// included. The handlers read its state, so there is one.
namespace session {

// Takes the terminal (or, begun in the background of the terminal it
// controls, waits for SIGCONT to):
// termios raw, the take bytes written, the handlers installed. False with
// errno set when the terminal cannot be set up.
bool begin(const Capabilities& caps);
// Gives the terminal back and puts the caller's handlers back.
void end();

// Switches on modes with the terminal; they are switched off before it is
// given back, and on again each time it is taken again.
void setExtraModes(const ExtraModes& modes);

// The terminal is ours: raw and showing our screen.
bool taken();
// It is the process's controlling terminal: resizes and hang-ups come as
// signals. One the process does not control is taken through the
// descriptors it was given, and its size must be looked at.
bool controlling();
int input();
int output();
FrameLink frameLink();

// A wait polls this descriptor: a handler writes to it.
int wakeFd();
void drainWake();
// The terminal's size changed since last asked.
bool takeResized();
// The terminal was taken again: it shows nothing of ours.
bool takeRedrawAll();

} // namespace session

} // namespace acidbase::terminal
