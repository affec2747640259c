/*
 * Keeps virtual time for the console: waitUntil moves the clock to the deadline or the next
 * scripted key, whichever is sooner, and takeKeys then hands over the keys that have come due.
 */
#include "hosts/headless/headless_host.hpp"

#include <algorithm>

namespace acidbase::headless {

HostStatus HeadlessHost::takeKeys(std::vector<Key>& into)
{
    while (!script_.empty() && script_.begin()->first <= now_) {
        into.push_back(std::move(script_.begin()->second));
        script_.erase(script_.begin());
    }
    return stuck_ ? HostStatus::gone(stuckStatus) : HostStatus{};
}

HostStatus HeadlessHost::waitUntil(Nanos deadline)
{
    // Runs before the script is read, so keys it adds are waited for.
    if (!stuck_ && script_.empty() && deadline == forever && onIdle) onIdle(*this);
    const Nanos next = script_.empty() ? forever : script_.begin()->first;
    const Nanos until = std::min(deadline, next);
    if (until > limit) stuck_ = true;
    if (stuck_) return HostStatus::gone(stuckStatus);
    now_ = std::max(now_, until);
    return {};
}

void HeadlessHost::present(const Screen& screen)
{
    ++frames_;
    if (onPresent) onPresent(screen);
}

} // namespace acidbase::headless
