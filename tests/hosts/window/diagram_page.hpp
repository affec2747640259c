#pragma once
#include "console/screen.hpp"
#include "kit/diagram.hpp"
#include "kit/tutorial.hpp"

namespace acidbase::test {

// A diagram's page as a lesson opens it, ready for a traced trajectory:
// for the window's tests and its measured run.
inline void openDiagramPage(Tutorial& t)
{
    t.setMode(ScreenMode::Graphics);
    t.setColor(15, 8);
    t.clear();
    drawScreenBorder(t);
    drawDiagramFrame(t);
    t.pauseTenths = 3;
}

} // namespace acidbase::test
