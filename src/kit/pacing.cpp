#include "kit/pacing.hpp"

#include "kit/diagram.hpp"

namespace acidbase {

void continuePrompt(Tutorial& t)
{
    const int keptRow = t.cursorRow();
    const int keptColumn = t.cursorColumn();
    // The summary first, so that a reader hears the prompt last.
    describeDiagramSummary(t);
    t.locate(25, 26);
    t.printText("**** SPACE to continue ****");
    for (int discarded = 1; discarded <= 21; ++discarded) t.readKey();
    // Blocks on the queue rather than spinning; F10 still wakes it.
    for (Key key = t.readKey(); key.empty(); key = t.readKey()) t.awaitKey();
    t.locate(25, 26);
    t.printText("                           ");
    t.locate(keptRow, keptColumn);
}

void tenthsPause(Tutorial& t)
{
    const int limit = t.pauseTenths;
    for (int j = 1; j <= limit; ++j) t.restTwentieth();
}

} // namespace acidbase
