#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/keys.hpp"

namespace acidbase {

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
    Result feedCharacter(std::uint8_t code);
    Result feedExtended(std::uint8_t scanCode);
    bool type(char ch);
    std::string text_;
    std::size_t cursor_ = 0;
    bool insert_ = false;
};

} // namespace acidbase
