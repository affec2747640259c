#include "chapters/chapters.hpp"

namespace acidbase {

// Not written yet: the choice comes straight back to the menu.
void nonRespiratoryAlkalosisChapter(Tutorial&) {}

} // namespace acidbase
