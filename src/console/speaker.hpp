#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace acidbase {

// One item of the speaker's queue, placed on the console clock in speaker
// steps. Frequency 0 is a rest.
struct SoundItem {
    std::int64_t start = 0, end = 0;
    int frequency = 0;
    bool bell = false;
    friend bool operator==(const SoundItem&, const SoundItem&) = default;
};

// The speaker queue kept as a schedule. The scripts' waits are computed from
// it, so timing holds with or without an audio device; an audio back end on
// its own thread only reads it. It is the one structure shared across threads.
class Speaker {
public:
    // Items are kept this long after they end, for an audio thread that runs
    // a little behind the clock.
    static constexpr std::int64_t historySteps = 600;

    // When the last queued item ends (or `now` when nothing is queued).
    std::int64_t playedOutAt(std::int64_t now) const;
    // Queues after what is queued; returns the item as placed.
    SoundItem add(std::int64_t now, std::int64_t steps, int frequency);
    // Silence at once and drop what is queued.
    void silence(std::int64_t now);
    // A bell of `steps` from `now`, over whatever plays: it is not queued,
    // and what the scripts wait for does not include it.
    void ring(std::int64_t now, std::int64_t steps);

    // For audio back ends: the items that overlap [from, to), bells included.
    std::vector<SoundItem> itemsBetween(std::int64_t from, std::int64_t to) const;
    // When the last tone or bell it holds ends; none: INT64_MIN.
    std::int64_t lastSoundEnd() const;

    // Every item ever queued, for tests; off unless asked for.
    void keepLog(bool on);
    std::vector<SoundItem> log() const;

private:
    void forgetBefore(std::int64_t now);
    mutable std::mutex mutex_;
    std::deque<SoundItem> items_;
    std::deque<SoundItem> bells_;
    bool logging_ = false;
    std::vector<SoundItem> log_;
};

} // namespace acidbase
