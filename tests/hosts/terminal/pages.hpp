#pragma once
// Pages the terminal tests draw.
#include "kit/diagram.hpp"
#include "kit/tutorial.hpp"

namespace acidbase::test {

// A diagram page: the kit's border and frame, a caption and a trajectory.
inline void drawDiagramPage(Tutorial& t)
{
    t.setMode(ScreenMode::Graphics);
    t.setColor(15, 8);
    t.clear();
    drawScreenBorder(t);
    drawDiagramFrame(t);
    t.locate(2, 22);
    t.printLine("Uncompensated Respiratory Acidosis");
    redrawTrajectory(t, 2);
}

} // namespace acidbase::test
