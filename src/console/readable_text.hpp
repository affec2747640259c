#pragma once
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "console/screen.hpp"

namespace acidbase {

// A text on a row: a run of words with no gap of two blanks in it.
struct TextSpan {
    int column;
    std::string text;  // code page 437
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The texts a reader would read on a row, left to right: drawing characters
// and the arrow glyphs count as blanks, and a run with no letter or digit in
// it (an arrow or a rule drawn with characters) is left out. The completion mark is read as
// ", finished" after the text before it on the row.
std::vector<TextSpan> readableSpans(const Screen& screen, int row);

// The row with only its readable texts left on it, each at its column, and
// no blanks after the last; "" when it has none.
std::string readableLine(const Screen& screen, int row);

} // namespace acidbase
