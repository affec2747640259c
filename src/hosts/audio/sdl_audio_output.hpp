#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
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

// What the sound drivers to try may be told of this machine: the
// environment's variables, whether a socket is at a path, the names in a
// folder.
struct SoundPlaces {
    std::function<const char*(const char*)> variable;
    std::function<bool(const std::string&)> socketAt;
    std::function<bool(const std::string&)> fileAt;
    std::function<std::vector<std::string>(const std::string&)> namesIn;
};
// SDL's sound drivers to try, in SDL's own order, less those of sound
// servers that do not run here: PulseAudio's client library, asked for a
// server that is not there, makes a folder and a link in the home and a
// folder in /tmp looking for one, or starts one, where the program should
// leave no file behind. Where PulseAudio is installed, ALSA (and sndio,
// which goes through it) asks PulseAudio's client whether its server runs,
// with the same folders left: left out too while no server runs. Empty for
// SDL's own choice: every server there, or the user's own list
// (SDL_AUDIODRIVER).
std::string soundDriversToTry(const SoundPlaces& here);
// This machine's.
SoundPlaces thisMachine();

// The speaker through SDL audio (initialised here on its own, so the
// terminal host can use it too). The device thread renders the schedule a
// fixed small latency behind the console clock. The device is open only
// while something sounds and a little after: an open device wakes its
// thread a hundred times a second even when it plays silence. A device
// that is not there (no sound server yet, or one gone) is looked for again
// when a sound is due, at most once every retryInterval, so that the tones
// start once there is one.
class SdlAudioOutput : public AudioOutput {
public:
    // How long the device stays open after the last sound.
    static constexpr Nanos idleHold = std::chrono::seconds(2);
    // A failed look costs the calling thread a few milliseconds.
    static constexpr Nanos retryInterval = std::chrono::seconds(3);

    SdlAudioOutput() = default;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;
    ~SdlAudioOutput() override;

    // `speaker` must outlive stop().
    bool start(Speaker& speaker, Clock::time_point zero) override;
    // The missing device was said already (the terminal says it before it
    // takes the screen): start() then says nothing of it.
    void missingDeviceSaid() { missingSaid_ = true; }
    Nanos keepUp(Nanos now, Nanos deadline) override;
    void stop() override;

    // Rendering `speaker`, from start() to stop(), with a device or not.
    bool started() const { return speaker_ != nullptr; }
    // The device is open.
    bool running() const { return device_ != 0; }
    // Times a device was looked for and not found, the first included.
    int refusals() const { return refusals_; }
    int sampleRate() const { return clock_.rate; }
    Nanos latency() const { return latency_; }

private:
    friend struct SdlAudioCallback;
    bool open(Nanos now, bool notice);
    void close();
    void fill(std::span<std::int16_t> out);

    bool missingSaid_ = false;
    Speaker* speaker_ = nullptr;
    Clock::time_point zero_;
    std::uint32_t device_ = 0;  // SDL_AudioDeviceID
    Nanos openedAt_{0};
    bool held_ = false;           // SDL's audio kept initialised between sounds
    Nanos nextLook_ = Nanos::min();  // no device: not looked for again before this
    int refusals_ = 0;
    // Touched only by the device thread while the device is open.
    SampleClock clock_;
    Nanos latency_{0};
    bool anchored_ = false;
    std::int64_t nextSample_ = 0;
};

} // namespace acidbase::audio
