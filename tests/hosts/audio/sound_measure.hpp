#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

namespace acidbase::test {

// Where the sound is, and how often it changes sign in there.
struct Sound {
    std::int64_t first = -1, last = -1;  // the first and last sounding sample
    int signChanges = 0;
    // The samples between one sign change and the next, the middle one of
    // them: a tone's half period, whatever gap a loaded device left in it.
    double medianHalfPeriod = 0;
    std::int64_t length() const { return first < 0 ? 0 : last - first + 1; }
    // The tone's frequency at `rate` samples a second, from its half period.
    double frequency(int rate) const { return medianHalfPeriod > 0 ? rate / (2 * medianHalfPeriod) : 0; }
};

inline Sound measure(const std::vector<std::int16_t>& s, std::int64_t from = 0, std::int64_t to = -1)
{
    if (to < 0) to = static_cast<std::int64_t>(s.size());
    Sound m;
    int sign = 0;
    std::int64_t changedAt = -1;
    std::vector<std::int64_t> halves;
    for (std::int64_t i = from; i < to; ++i) {
        const std::int16_t v = s[static_cast<std::size_t>(i)];
        if (v == 0) continue;
        if (m.first < 0) m.first = i;
        m.last = i;
        const int now = v > 0 ? 1 : -1;
        if (sign != 0 && now != sign) {
            ++m.signChanges;
            if (changedAt >= 0) halves.push_back(i - changedAt);
            changedAt = i;
        }
        sign = now;
    }
    if (!halves.empty()) {
        const auto middle = halves.begin() + static_cast<std::ptrdiff_t>(halves.size() / 2);
        std::nth_element(halves.begin(), middle, halves.end());
        m.medianHalfPeriod = static_cast<double>(*middle);
    }
    return m;
}

} // namespace acidbase::test
