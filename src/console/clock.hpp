#pragma once
#include <chrono>
#include <cstdint>

namespace acidbase {

// Console time: nanoseconds since start-up, on the host's monotonic clock.
using Nanos = std::chrono::nanoseconds;
inline constexpr Nanos forever = Nanos::max();

// The PC timer's time-of-day tick, and the speaker step of 1/32 tick.
inline constexpr std::int64_t tickNanos = 54'925'000;
inline constexpr std::int64_t stepsPerTick = 32;

constexpr std::int64_t ticksAt(Nanos t) { return t.count() / tickNanos; }
constexpr Nanos startOfTick(std::int64_t tick) { return Nanos(tick * tickNanos); }
constexpr std::int64_t stepsAt(Nanos t) { return t.count() * stepsPerTick / tickNanos; }
// The first moment at which stepsAt() reaches `step`.
constexpr Nanos startOfStep(std::int64_t step) { return Nanos((step * tickNanos + stepsPerTick - 1) / stepsPerTick); }
constexpr double stepSeconds = static_cast<double>(tickNanos) / stepsPerTick / 1e9;

// The lesson's clock: console time run `pace` times slower, so that every
// wait, rest and tone lasts pace times as long (1 is the lesson's own pace).
// Its ticks are counted from start-up like the console's, each `pace` ticks
// long, so a page that starts on one of them stretches exactly. A lesson's
// speaker steps are played by the speaker, whose schedule runs in the
// console's own steps, as `pace` steps each.
class PacedClock {
public:
    explicit constexpr PacedClock(int pace) : pace_(pace) {}
    constexpr int pace() const { return pace_; }

    // The lesson's tick at console time t, and when one of its ticks begins.
    constexpr std::int64_t ticksAt(Nanos t) const { return acidbase::ticksAt(t / pace_); }
    constexpr Nanos startOfTick(std::int64_t tick) const { return acidbase::startOfTick(tick) * pace_; }
    // A lesson's duration in the speaker's steps, and in console time.
    constexpr std::int64_t speakerSteps(std::int64_t steps) const { return steps * pace_; }
    constexpr Nanos lasting(Nanos duration) const { return duration * pace_; }

private:
    int pace_;
};

} // namespace acidbase
