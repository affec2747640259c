#include "hosts/audio/speaker_samples.hpp"

#include <algorithm>
#include <cstdint>

namespace acidbase::audio {
namespace {

constexpr std::int64_t nanosPerSecond = 1'000'000'000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// a * rate / b rounded up, for 0 <= a < b.
std::int64_t scaleUp(std::int64_t a, std::int64_t rate, std::int64_t b) { return (a * rate + b - 1) / b; }

} // namespace

std::int64_t SampleClock::sampleAt(Nanos t) const
{
    // Whole seconds and the rest apart, so a lesson of any length fits.
    const std::int64_t d = (t - zero).count();
    const std::int64_t seconds = floorDiv(d, nanosPerSecond);
    return seconds * rate + scaleUp(d - seconds * nanosPerSecond, rate, nanosPerSecond);
}

Nanos SampleClock::timeOf(std::int64_t sample) const
{
    const std::int64_t seconds = floorDiv(sample, rate);
    return zero + Nanos(seconds * nanosPerSecond + (sample - seconds * rate) * nanosPerSecond / rate);
}

void renderSpeakerSamples(std::span<const SoundItem> items, const SampleClock& clock, std::int64_t first,
                          std::span<std::int16_t> out, std::int16_t amplitude)
{
    std::fill(out.begin(), out.end(), std::int16_t{0});
    const std::int64_t last = first + static_cast<std::int64_t>(out.size());
    const std::int64_t ramp = std::max(1, clock.rate / 2000);
    for (const SoundItem& item : items) {
        const std::int64_t frequency = item.frequency > 0 ? item.frequency : item.bell ? bellFrequency : 0;
        if (frequency == 0) continue;
        // Both ends from the clock, never from the length, so no item
        // shifts the ones after it.
        const std::int64_t begin = clock.sampleAt(startOfStep(item.start));
        const std::int64_t end = clock.sampleAt(startOfStep(item.end));
        const std::int64_t length = end - begin;
        for (std::int64_t s = std::max(begin, first); s < std::min(end, last); ++s) {
            const std::int64_t k = s - begin;
            const bool high = (k * 2 * frequency / clock.rate) % 2 == 0;
            const std::int64_t envelope = std::min({k + 1, length - k, ramp});
            const std::int64_t level = amplitude * envelope / ramp;
            // Items that overlap (a bell over a tone) are mixed.
            std::int16_t& sample = out[static_cast<std::size_t>(s - first)];
            sample = static_cast<std::int16_t>(std::clamp<std::int64_t>(sample + (high ? level : -level), INT16_MIN, INT16_MAX));
        }
    }
}

} // namespace acidbase::audio

namespace acidbase::audio {

void ringBell(Speaker& speaker, Nanos now)
{
    // 58 speaker steps of 1.716 ms.
    speaker.ring(stepsAt(now), 58);
}

} // namespace acidbase::audio
