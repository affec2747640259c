#pragma once
#include <string_view>
#include <vector>

#include "kit/tutorial.hpp"

namespace acidbase {

// The page that ends every chapter, written as text on the graphics screen
// the compensation diagram left: cleared white on blue, the heading from
// row 5, then from row 10 the causes in yellow, four seconds apart and a
// blank line between them.
struct CausesPage {
    std::vector<std::string_view> heading;
    std::vector<std::vector<std::string_view>> causes;  // each cause its lines
    // The prompt follows the last cause at once, not four seconds later.
    bool promptAtOnce = false;
};

// Closed by its continue prompt.
void causesPage(Tutorial& t, const CausesPage& page);

} // namespace acidbase
