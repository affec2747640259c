#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/host.hpp"

namespace acidbase::headless {

// A host on a virtual clock that jumps straight to the next deadline or
// scripted key, so a lesson of minutes runs in milliseconds.
class HeadlessHost : public Host {
public:
    // A key goes down at a virtual time (at once if that time has passed).
    void pressAt(Nanos at, Key key) { script_.emplace(at, std::move(key)); }
    void pressAfter(Nanos delay, Key key) { pressAt(now_ + delay, std::move(key)); }
    void press(Key key) { pressAt(now_, std::move(key)); }

    // A wait for a key that no script will ever press, or a run past
    // `limit`, ends the program as a lost display does, with this status,
    // so a fault cannot hang a test.
    static constexpr int stuckStatus = 124;

    // Called when the console waits with no deadline and nothing scripted;
    // it may script keys. If it scripts none, the program ends stuck.
    std::function<void(HeadlessHost&)> onIdle;
    // Called after every presentation.
    std::function<void(const Screen&)> onPresent;
    Nanos limit = std::chrono::hours(24);
    bool stuck() const { return stuck_; }

    std::uint64_t frames() const { return frames_; }
    std::uint64_t bells() const { return bells_; }
    bool scriptEmpty() const { return script_.empty(); }

    Nanos now() override { return now_; }
    HostStatus takeKeys(std::vector<Key>& into) override;
    HostStatus waitUntil(Nanos deadline) override;
    void present(const Screen& screen) override;
    void bell() override { ++bells_; }
    void describe(const std::string& sentence) override { described.push_back(sentence); }

    // Every sentence described so far, in order; a reader may empty it.
    std::vector<std::string> described;

private:
    Nanos now_{0};
    std::multimap<Nanos, Key> script_;
    std::uint64_t frames_ = 0, bells_ = 0;
    bool stuck_ = false;
};

} // namespace acidbase::headless
