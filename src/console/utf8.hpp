#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace acidbase {

// Takes one character off the front of `text`; nullopt at the end or on a
// broken sequence, with `text` left where the fault is.
std::optional<char32_t> decodeUtf8(std::string_view& text);

void appendUtf8(std::string& out, char32_t c);

} // namespace acidbase
