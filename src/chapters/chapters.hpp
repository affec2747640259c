/*
 * Declares the four chapter entry points, each playing its lesson on the Tutorial passed in.
 */
#pragma once
#include "kit/tutorial.hpp"

namespace acidbase {

void respiratoryAcidosisChapter(Tutorial& t);
void respiratoryAlkalosisChapter(Tutorial& t);
void nonRespiratoryAcidosisChapter(Tutorial& t);
void nonRespiratoryAlkalosisChapter(Tutorial& t);

} // namespace acidbase
