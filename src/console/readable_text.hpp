#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.hpp"

namespace acidbase {

// Box drawing, shades and blocks (codes 176-223): pictures drawn with
// characters, such as the menu's frame and the block-letter banners.
constexpr bool isDrawingCharacter(std::uint8_t code) { return code >= 176 && code <= 223; }

// The codes whose glyph is empty.
constexpr bool isBlankCharacter(std::uint8_t code) { return code == ' ' || code == 0 || code == 255; }

// A text on a row: a run of words with no gap of two blanks in it.
struct TextSpan {
    int column;
    std::string text;  // code page 437
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The texts a reader would read on a row, left to right: drawing characters
// count as blanks, and a run with no letter or digit in it (an arrow or a
// rule drawn with characters) is left out.
std::vector<TextSpan> readableSpans(const Screen& screen, int row);

// The row with only its readable texts left on it, each at its column, and
// no blanks after the last; "" when it has none.
std::string readableLine(const Screen& screen, int row);

} // namespace acidbase
