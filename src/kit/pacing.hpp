#pragma once
#include "kit/tutorial.hpp"

namespace acidbase {

// Closes a page: the prompt on row 25, waiting keys discarded, a fresh key
// awaited, the prompt erased and the cursor put back.
void continuePrompt(Tutorial& t);

// pauseTenths rests of a tenth of a second each.
void tenthsPause(Tutorial& t);

} // namespace acidbase
