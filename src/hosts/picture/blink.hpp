#pragma once
#include <cstdint>

#include "console/clock.hpp"
#include "hosts/picture/picture.hpp"

namespace acidbase::picture {

// The blink clock every host draws by: blinking glyphs and the cursor vanish
// and return together, turning every half period counted from start-up.
// The display this program was written for turned them every 16 frames of
// its 60 Hz refresh: 4/15 s, a little under twice a second.
inline constexpr Nanos blinkHalfPeriod{1'000'000'000LL * 16 / 60};

// The number of the half period `t` falls in: the picture changes when it does.
constexpr std::int64_t blinkTurn(Nanos t) { return t / blinkHalfPeriod; }

// When the half period after the one of `t` begins.
constexpr Nanos nextBlinkTurn(Nanos t) { return (blinkTurn(t) + 1) * blinkHalfPeriod; }

// What is shown at `t`: each period begins shown.
constexpr BlinkPhase blinkPhaseAt(Nanos t)
{
    const bool shown = blinkTurn(t) % 2 == 0;
    return {shown, shown};
}

} // namespace acidbase::picture
