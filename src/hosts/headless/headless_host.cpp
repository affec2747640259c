#include "hosts/headless/headless_host.hpp"

#include <algorithm>

namespace acidbase::headless {

HostStatus HeadlessHost::takeKeys(std::vector<Key>& into)
{
    while (!script_.empty() && script_.begin()->first <= now_) {
        into.push_back(std::move(script_.begin()->second));
        script_.erase(script_.begin());
    }
    return {};
}

HostStatus HeadlessHost::waitUntil(Nanos deadline)
{
    if (script_.empty() && deadline == forever && onIdle) onIdle(*this);
    if (script_.empty() && deadline == forever) throw HeadlessStall();
    const Nanos next = script_.empty() ? forever : script_.begin()->first;
    now_ = std::max(now_, std::min(deadline, next));
    if (now_ > limit) throw std::runtime_error("virtual time limit passed");
    return {};
}

void HeadlessHost::present(const Screen& screen)
{
    ++frames_;
    if (onPresent) onPresent(screen);
}

} // namespace acidbase::headless
