#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "console/clock.hpp"
#include "console/speaker.hpp"
#include "hosts/audio/audio_output.hpp"
#include "hosts/audio/speaker_samples.hpp"

namespace acidbase::audio {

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

} // namespace acidbase::audio
