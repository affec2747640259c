#pragma once
#include <csignal>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/clock.hpp"
#include "hosts/terminal/terminal_session.hpp"

namespace acidbase::terminal {

// Frames on their way to the terminal. What the terminal does not take at
// once is kept and sent as it can take it, so the painter's copy always
// matches what the terminal will show; newer frames wait for it (and are
// merged into one) rather than making the program wait. The rest of a frame
// begun before the terminal was taken again is dropped: the redraw that
// follows replaces it.
class FrameWriter {
public:
    explicit FrameWriter(FrameLink link) : link_(link) {}

    // Hands over bytes; false when the terminal has refused them for good.
    bool write(std::string_view bytes);
    // Bells that would sound over each other are one: a bell rung less than
    // this after the last (a key refused again and again, a pasted line too
    // long) is that bell, whether or not the terminal reads. About as long as
    // the window's bell sounds.
    static constexpr Nanos bellLength = std::chrono::milliseconds(100);
    // Hands over a bell rung at `now`, unless it is the last one again or one
    // already waits: a terminal that does not read gets one bell for however
    // many rang meanwhile.
    bool ring(Nanos now);
    // Sends what it can without waiting; false on an error other than
    // "would block".
    bool flush();
    // Sends the rest, waiting at most `budgetMs`.
    void drain(int budgetMs);
    // Something waits for the terminal to take it.
    bool busy() const { return done_ < pending_.size(); }
    // Drops what waits.
    void discard();

private:
    bool takenAgain() const { return takes_ != *link_.takes; }

    FrameLink link_;
    std::string pending_;
    std::size_t done_ = 0;
    std::size_t bellAt_ = std::string::npos;  // where in pending_ the last bell is
    std::optional<Nanos> lastRung_;
    std::sig_atomic_t takes_ = 0;  // *link_.takes when the frame began
};

} // namespace acidbase::terminal
