#include "hosts/audio/sdl_audio_output.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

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

// Audio libraries write their own complaints to stderr while SDL looks for
// a device; the user gets our one line instead.
class QuietStderr {
public:
    QuietStderr() : saved_(dup(STDERR_FILENO))
    {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr()
    {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

} // namespace

bool audioDeviceAvailable()
{
    bool available = false;
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want{};
            want.freq = 48000;
            want.format = AUDIO_S16SYS;
            want.channels = 1;
            want.samples = 512;
            const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, SDL_AUDIO_ALLOW_ANY_CHANGE);
            available = device != 0;
            if (available) SDL_CloseAudioDevice(device);
        }
    }
    if (!available) std::fprintf(stderr, "acidbase: no audio device (%s); the tutorial runs without sound\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return available;
}

SdlAudioOutput::~SdlAudioOutput() { stop(); }

bool SdlAudioOutput::start(Speaker& speaker, std::function<Nanos()> now)
{
    return start([&speaker](std::int64_t from, std::int64_t to) { return speaker.itemsBetween(from, to); }, std::move(now));
}

bool SdlAudioOutput::start(Schedule schedule, std::function<Nanos()> now)
{
    stop();
    bool initialised;
    {
        QuietStderr quiet;
        initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    if (!initialised) {
        std::fprintf(stderr, "acidbase: no audio device (%s); the tutorial runs without sound\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &SdlAudioCallback::run;
    want.userdata = this;
    SDL_AudioSpec have{};
    schedule_ = std::move(schedule);
    now_ = std::move(now);
    {
        QuietStderr quiet;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    }
    if (device_ == 0) {
        std::fprintf(stderr, "acidbase: no audio device (%s); the tutorial runs without sound\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_LockAudioDevice(device_);
    clock_ = SampleClock{have.freq, Nanos{0}};
    // Rendering this far behind the clock, the device thread always finds
    // a tone queued when it comes to it, however its calls jitter.
    const Nanos buffer{static_cast<std::int64_t>(have.samples) * nanosPerSecond / have.freq};
    latency_ = std::max(3 * buffer, Nanos(std::chrono::milliseconds(30)));
    anchored_ = false;
    nextSample_ = 0;
    SDL_UnlockAudioDevice(device_);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioOutput::stop()
{
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // waits for the device thread
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    schedule_ = nullptr;
    now_ = nullptr;
}


void SdlAudioOutput::fill(std::span<std::int16_t> out)
{
    const Nanos due = now_() - latency_;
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
    const std::vector<SoundItem> items = schedule_(stepsAt(clock_.timeOf(first)) - 1, stepsAt(clock_.timeOf(last)) + 1);
    renderSpeakerSamples(items, clock_, first, out);
    nextSample_ = last;
}

} // namespace acidbase::audio
