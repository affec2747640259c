#pragma once
#include <string>
#include <vector>

#include "console/screen.hpp"

namespace acidbase {

// A text on a page: a run of words with no gap of two blanks in it.
struct TextRun {
    int row, column;
    std::string text;  // UTF-8
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// A page's texts in reading order, top to bottom and left to right.
// Block-letter art, box drawing and arrows or rules drawn with characters (a
// run without a letter or digit) are left out, and so is the continue prompt.
std::vector<TextRun> textRuns(const Screen& screen);

// A page's rows, each row's texts apart by one blank; a gap of blank rows
// gives one "" (none at either end).
std::vector<std::string> pageLines(const std::vector<TextRun>& runs);

} // namespace acidbase
