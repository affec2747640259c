#pragma once
#include <array>
#include <cstddef>
#include <functional>

#include "console/keys.hpp"

namespace acidbase {

// Keys in the order they went down. A PC keeps 15; we keep more so that the
// continue prompt's 21 discarding reads can all find something. Keys beyond
// the capacity are dropped, as a full PC buffer drops them.
class KeyQueue {
public:
    static constexpr std::size_t capacity = 64;

    bool push(const Key& key);  // false when full and the key was dropped
    Key pop();                  // "" when empty
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    void clear() { head_ = size_ = 0; }

private:
    std::array<Key, capacity> keys_;
    std::size_t head_ = 0, size_ = 0;
};

// F10, bound to the menu key handler: swallowed as it goes down once
// enabled, acted on by the poll.
class MenuKeyTrap {
public:
    void arm(Key key, std::function<void()> handler);
    void enable() { enabled_ = armed_; }
    void disable() { enabled_ = false; }
    bool enabled() const { return enabled_; }
    // Key capture: true when the key is the trapped one and was swallowed.
    bool swallow(const Key& key);
    bool pending() const { return pending_; }
    bool suspended() const { return suspended_; }
    // The poll: takes pending and runs the handler.
    void fire();
    // The handler has brought the menu back.
    void resume() { suspended_ = false; }

private:
    Key key_;
    std::function<void()> handler_;
    bool armed_ = false, enabled_ = false, suspended_ = false;
    bool pending_ = false;
};

} // namespace acidbase
