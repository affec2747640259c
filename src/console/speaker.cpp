/*
 * Lays tones and rests end to end on one clock, so the caller knows when an item plays as soon as
 * it is queued. Bells go into a second queue that never delays the first. Each public method takes
 * the mutex itself, while forgetBefore relies on its caller holding it.
 */
#include "console/speaker.hpp"

#include <algorithm>
#include <cstdint>

namespace acidbase {

std::int64_t Speaker::playedOutAt(std::int64_t now) const
{
    std::lock_guard lock(mutex_);
    return items_.empty() ? now : std::max(now, items_.back().end);
}

SoundItem Speaker::add(std::int64_t now, std::int64_t steps, int frequency)
{
    std::lock_guard lock(mutex_);
    forgetBefore(now);
    // With the last item ending at 100, 20 steps added at 90 run from 100 to 120; added at 130
    // they run from 130 to 150.
    const std::int64_t start = items_.empty() ? now : std::max(now, items_.back().end);
    SoundItem item{start, start + steps, frequency};
    items_.push_back(item);
    if (logging_) log_.push_back(item);
    return item;
}

void Speaker::silence(std::int64_t now)
{
    std::lock_guard lock(mutex_);
    for (auto* queue : {&items_, &bells_}) {
        // A sounding item is cut at now and a finished one keeps its end; one yet to start ends up
        // with no length and is erased below.
        for (auto& item : *queue) item.end = std::min(item.end, now);
        std::erase_if(*queue, [](const SoundItem& i) { return i.end <= i.start; });
    }
    // The log keeps cancelled items, at zero length.
    if (logging_)
        for (auto& item : log_) item.end = std::max(item.start, std::min(item.end, now));
}

// Items long over are dropped as new ones come, so the queue stays small.
void Speaker::forgetBefore(std::int64_t now)
{
    while (!items_.empty() && items_.front().end + historySteps < now) items_.pop_front();
    while (!bells_.empty() && bells_.front().end + historySteps < now) bells_.pop_front();
}

void Speaker::ring(std::int64_t now, std::int64_t steps)
{
    std::lock_guard lock(mutex_);
    forgetBefore(now);
    // Frequency 0 alone would read as a rest, so lastSoundEnd also tests the bell flag.
    bells_.push_back({now, now + steps, 0, true});
}

std::int64_t Speaker::lastSoundEnd() const
{
    std::lock_guard lock(mutex_);
    std::int64_t until = INT64_MIN;
    for (const auto* queue : {&items_, &bells_})
        for (const auto& item : *queue)
            if (item.frequency > 0 || item.bell) until = std::max(until, item.end);
    return until;
}

std::vector<SoundItem> Speaker::itemsBetween(std::int64_t from, std::int64_t to) const
{
    std::lock_guard lock(mutex_);
    std::vector<SoundItem> out;
    for (const auto* queue : {&items_, &bells_})
        for (const auto& item : *queue)
            if (item.end > from && item.start < to) out.push_back(item);
    return out;
}

void Speaker::keepLog(bool on)
{
    std::lock_guard lock(mutex_);
    logging_ = on;
}

std::vector<SoundItem> Speaker::log() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

} // namespace acidbase
