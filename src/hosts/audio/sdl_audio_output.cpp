#include "hosts/audio/sdl_audio_output.hpp"

#include "hosts/audio/quiet_stderr.hpp"
#include "console/message.hpp"
#include "hosts/audio/sdl_library.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace acidbase::audio {
namespace {

constexpr std::int64_t nanosPerSecond = 1'000'000'000;

} // namespace

// The device thread calls in here.
struct SdlAudioCallback {
    static void SDLCALL run(void* self, Uint8* stream, int bytes)
    {
        auto* samples = reinterpret_cast<std::int16_t*>(stream);
        static_cast<SdlAudioOutput*>(self)->fill({samples, static_cast<std::size_t>(bytes) / sizeof(std::int16_t)});
    }
};

namespace {


// The one way the device is opened (SDL's audio initialised for it), and
// the one line said when there is none.
SDL_AudioDeviceID openDevice(SDL_AudioSpec want, SDL_AudioSpec* have, bool notice)
{
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioDeviceID device = 0;
    std::string why;
    const sdl::Library* sdl = sdl::load(&why);
    if (sdl != nullptr) {
        QuietStderr quiet;
        if (sdl->InitSubSystem(SDL_INIT_AUDIO) == 0) {
            device = sdl->OpenAudioDevice(nullptr, 0, &want, have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
            if (device == 0) sdl->QuitSubSystem(SDL_INIT_AUDIO);
        }
        if (device == 0) why = sdl::error();
    }
    if (device == 0 && notice) message::say("no audio device (" + why + "); the tutorial runs without sound");
    return device;
}

void closeDevice(SDL_AudioDeviceID device)
{
    sdl::api().CloseAudioDevice(device);  // waits for the device thread
    sdl::api().QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace

bool audioDeviceAvailable()
{
    const SDL_AudioDeviceID device = openDevice({}, nullptr, true);
    if (device != 0) closeDevice(device);
    return device != 0;
}

SdlAudioOutput::~SdlAudioOutput() { stop(); }

bool SdlAudioOutput::start(Speaker& speaker, Clock::time_point zero)
{
    stop();
    speaker_ = &speaker;
    zero_ = zero;
    refusals_ = 0;
    nextLook_ = Nanos::min();
    // Opened once now, so that a missing device is said at the start; it
    // closes again when nothing sounds.
    return open(Clock::now() - zero_, !missingSaid_);
}

bool SdlAudioOutput::open(Nanos now, bool notice)
{
    SDL_AudioSpec want{};
    want.callback = &SdlAudioCallback::run;
    want.userdata = this;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = openDevice(want, &have, notice);
    if (device == 0) {
        ++refusals_;
        nextLook_ = now + retryInterval;
        return false;
    }
    nextLook_ = Nanos::min();
    // SDL's audio stays initialised between sounds, so reopening is quick.
    if (!held_) held_ = sdl::api().InitSubSystem(SDL_INIT_AUDIO) == 0;
    // The device thread does not call back until the device is unpaused.
    clock_ = SampleClock{have.freq, Nanos{0}};
    // Rendering this far behind the clock, the device thread always finds
    // a tone queued when it comes to it, however its calls jitter.
    const Nanos buffer{static_cast<std::int64_t>(have.samples) * nanosPerSecond / have.freq};
    latency_ = std::max(3 * buffer, Nanos(std::chrono::milliseconds(30)));
    anchored_ = false;
    nextSample_ = 0;
    device_ = device;
    openedAt_ = now;
    sdl::api().PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioOutput::close()
{
    if (device_ == 0) return;
    closeDevice(device_);
    device_ = 0;
}

Nanos SdlAudioOutput::keepUp(Nanos now, Nanos deadline)
{
    if (!started()) return forever;
    const std::int64_t end = speaker_->lastSoundEnd();
    if (device_ == 0) {
        // Opened for a sound that is still to play. After a refusal, looked
        // for again only now and then, and only in a wait that a failed
        // look cannot make late: nothing wakes for it.
        const bool due = end > stepsAt(now);
        const bool refused = nextLook_ != Nanos::min();
        const bool roomy = deadline == forever || deadline - now >= maxCloseTime;
        if (!due || now < nextLook_ || (refused && !roomy) || !open(now, false)) return forever;
    }
    // Open until the device thread, behind the clock, has played it all.
    const Nanos lastSound = end == INT64_MIN ? openedAt_ : std::max(startOfStep(end), openedAt_);
    const Nanos closeAt = lastSound + latency_ + idleHold;
    if (now < closeAt) return closeAt;
    // Closing waits for the device thread: not where it would end a wait late.
    if (deadline != forever && deadline - now < maxCloseTime) return forever;
    close();
    return forever;
}

void SdlAudioOutput::stop()
{
    if (!started()) return;
    close();
    if (held_) sdl::api().QuitSubSystem(SDL_INIT_AUDIO);
    held_ = false;
    speaker_ = nullptr;
}

void SdlAudioOutput::fill(std::span<std::int16_t> out)
{
    const Nanos due = Nanos(Clock::now() - zero_) - latency_;
    if (!anchored_) {
        clock_.zero = due;
        nextSample_ = 0;
        anchored_ = true;
    } else {
        // The samples are counted from the anchor. Only when the device has
        // drifted, or stalled, by more than a buffer and a half is the
        // count put back on the clock; jitter of its calls is left alone.
        const Nanos drift = due - clock_.timeOf(nextSample_);
        const Nanos limit = latency_ / 2;
        if (drift > limit || drift < -limit) clock_.zero += drift;
    }
    const std::int64_t first = nextSample_;
    const std::int64_t last = first + static_cast<std::int64_t>(out.size());
    const std::vector<SoundItem> items = speaker_->itemsBetween(stepsAt(clock_.timeOf(first)) - 1, stepsAt(clock_.timeOf(last)) + 1);
    renderSpeakerSamples(items, clock_, first, out);
    nextSample_ = last;
}

} // namespace acidbase::audio
