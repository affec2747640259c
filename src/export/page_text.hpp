#pragma once
#include <string>
#include <vector>

#include "console/screen.hpp"

namespace acidbase {

// The texts of one row, left to right, in UTF-8: runs of words apart by two
// or more blanks. Block-letter art, box drawing and arrows or rules drawn
// with characters (a run without a letter or digit) are left out, and so is
// the continue prompt.
std::vector<std::string> rowTexts(const Screen& screen, int row);

// A page's rows in reading order, each row's texts apart by one blank; a gap
// of blank rows gives one "" (none at either end).
std::vector<std::string> pageLines(const Screen& screen);

} // namespace acidbase
