#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// The line editor of the integer prompt, fed one key at a time.
class LineEditor {
public:
    static constexpr std::size_t maxLength = 255;
    enum class Result { Edited, Ignored, Bell, Done, Break };

    Result feed(const Key& key);
    const std::string& text() const { return text_; }
    std::size_t cursor() const { return cursor_; }
    bool insertMode() const { return insert_; }

private:
    bool type(char ch);
    std::string text_;
    std::size_t cursor_ = 0;
    bool insert_ = false;
};

// A typed line read as a number, or why it could not be.
struct LineNumber {
    enum class Kind { Value, Overflow, TypeMismatch, Unreadable };
    Kind kind = Kind::Value;
    std::int16_t value = 0;
    friend bool operator==(const LineNumber&, const LineNumber&) = default;
};
LineNumber readLineNumber(std::string_view line);

} // namespace acidbase
