#include "chapters/chapters.hpp"

namespace acidbase {

// Not written yet: the choice comes straight back to the menu.
void respiratoryAlkalosisChapter(Tutorial&) {}

} // namespace acidbase
