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

} // namespace acidbase
