#pragma once
// Pages the tests draw without running a lesson.
#include "console/screen.hpp"
#include "kit/diagram.hpp"
#include "kit/tutorial.hpp"

namespace acidbase::test {

// A diagram's page as a lesson opens it, ready for a traced trajectory,
// with the rests of the lessons' traced diagram pages.
inline void openDiagramPage(Tutorial& t)
{
    openDiagram(t);
    t.pauseTenths = 3;
}

// An opened diagram page with a caption and a redrawn trajectory.
inline void drawDiagramPage(Tutorial& t)
{
    openDiagramPage(t);
    t.locate(2, 22);
    t.printLine("Uncompensated Respiratory Acidosis");
    redrawTrajectory(t, 2);
}

} // namespace acidbase::test
