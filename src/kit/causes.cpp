#include "kit/causes.hpp"

#include "kit/pacing.hpp"

namespace acidbase {

void causesPage(Tutorial& t, const CausesPage& page)
{
    t.setColor(15, 1);
    t.clear();
    t.locate(5);
    for (std::string_view line : page.heading) t.printLine(line);
    t.locate(10);
    t.setColor(14);
    for (std::size_t i = 0; i < page.causes.size(); ++i) {
        t.sleepSeconds(4);
        if (i > 0) t.printLine("");
        for (std::string_view line : page.causes[i]) t.printLine(line);
    }
    if (!page.promptAtOnce) t.sleepSeconds(4);
    continuePrompt(t);
}

} // namespace acidbase
