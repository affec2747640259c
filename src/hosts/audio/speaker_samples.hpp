#pragma once
#include <cstdint>
#include <span>

#include "console/clock.hpp"
#include "console/speaker.hpp"

namespace acidbase::audio {

// Sample numbers on the console clock: sample 0 is at `zero`, and every
// position is computed from there, so rounding never adds up.
struct SampleClock {
    int rate = 48000;  // samples a second
    Nanos zero{0};

    // The first sample at or after `t`.
    std::int64_t sampleAt(Nanos t) const;
    // When `sample` is due, to the nanosecond below.
    Nanos timeOf(std::int64_t sample) const;
};

inline constexpr std::int16_t speakerAmplitude = 6000;  // of 32767: a moderate volume
inline constexpr int bellFrequency = 800;               // a bell item without a frequency of its own

// The console's bell as the window and the page sound it: a tenth of a
// second from `now`, over whatever plays.
void ringBell(Speaker& speaker, Nanos now);

// The samples [first, first + out.size()) of the speaker schedule `items`:
// tones as square waves, each starting on a rising half-wave and faded in
// and out over half a millisecond, so the speaker never clicks; rests and
// gaps are silence; items that overlap, as a bell over a tone, are mixed.
void renderSpeakerSamples(std::span<const SoundItem> items, const SampleClock& clock, std::int64_t first,
                          std::span<std::int16_t> out, std::int16_t amplitude = speakerAmplitude);

} // namespace acidbase::audio
