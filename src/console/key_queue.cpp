/*
 * Holds keys in a ring buffer and keeps one trapped key apart from them: swallow() only notes the
 * press, and fire() runs the handler later.
 */
#include "console/key_queue.hpp"

#include <utility>

namespace acidbase {

bool KeyQueue::push(const Key& key)
{
    if (size_ == capacity) return false;
    keys_[(head_ + size_) % capacity] = key;
    ++size_;
    return true;
}

Key KeyQueue::pop()
{
    if (size_ == 0) return {};
    Key key = std::move(keys_[head_]);
    head_ = (head_ + 1) % capacity;
    --size_;
    return key;
}

void MenuKeyTrap::arm(Key key, std::function<void()> handler)
{
    key_ = std::move(key);
    handler_ = std::move(handler);
    armed_ = true;
}

bool MenuKeyTrap::swallow(const Key& key)
{
    if (!enabled_ || key != key_) return false;
    pending_ = true;
    return true;
}

void MenuKeyTrap::fire()
{
    // Suspension is tested first, so a press swallowed meanwhile stays pending until a fire()
    // after resume().
    if (suspended_ || !std::exchange(pending_, false)) return;
    suspended_ = true;
    handler_();
}

} // namespace acidbase
