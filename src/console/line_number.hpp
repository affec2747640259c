#pragma once
#include <cstdint>
#include <string_view>

namespace acidbase {

// A typed line read as a number, or why it could not be.
struct LineNumber {
    enum class Kind { Value, Overflow, TypeMismatch, Unreadable };
    Kind kind = Kind::Value;
    std::int16_t value = 0;
    friend bool operator==(const LineNumber&, const LineNumber&) = default;
};
LineNumber readLineNumber(std::string_view line);

} // namespace acidbase
