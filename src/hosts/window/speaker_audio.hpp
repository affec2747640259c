#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "console/clock.hpp"
#include "console/speaker.hpp"
#include "hosts/audio_output.hpp"

namespace acidbase {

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

// The samples [first, first + out.size()) of the speaker schedule `items`:
// tones as square waves, each starting on a rising half-wave and faded in
// and out over half a millisecond, so the speaker never clicks; rests and
// gaps are silence.
void renderSpeakerSamples(std::span<const SoundItem> items, const SampleClock& clock, std::int64_t first,
                          std::span<std::int16_t> out, std::int16_t amplitude = speakerAmplitude);

// Whether an audio device can be opened; gives the one line of notice on
// stderr when not. For the terminal, which must say so before it takes the
// screen.
bool audioDeviceAvailable();

// The speaker through SDL audio (initialised here on its own, so the
// terminal host can use it too). The device thread renders the schedule a
// fixed small latency behind the console clock.
class SdlAudioOutput : public AudioOutput {
public:
    // The schedule between two speaker steps, read on the audio thread.
    using Schedule = std::function<std::vector<SoundItem>(std::int64_t fromStep, std::int64_t toStep)>;

    SdlAudioOutput() = default;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;
    ~SdlAudioOutput() override;

    // `speaker` must outlive stop().
    bool start(Speaker& speaker, std::function<Nanos()> now) override;
    bool start(Schedule schedule, std::function<Nanos()> now);
    void stop() override;

    bool running() const { return device_ != 0; }
    int sampleRate() const { return clock_.rate; }
    Nanos latency() const { return latency_; }

private:
    friend struct SdlAudioCallback;
    void fill(std::span<std::int16_t> out);

    Schedule schedule_;
    std::function<Nanos()> now_;
    std::uint32_t device_ = 0;  // SDL_AudioDeviceID
    // Touched only by the device thread once started.
    SampleClock clock_;
    Nanos latency_{0};
    bool anchored_ = false;
    std::int64_t nextSample_ = 0;
};

} // namespace acidbase
