#include "kit/diagram.hpp"

#include "kit/pacing.hpp"

namespace acidbase {

void drawScreenBorder(Tutorial& t)
{
    for (int i = 0; i <= 3; ++i) t.drawBox(i, i, 639 - i, 349 - i, 2);
}

void drawDiagramFrame(Tutorial& t)
{
    t.drawBox(80, 70, 560, 280, -1);
    t.drawFigure("bm75,175r5bm320,175c15urd2l2u2rc15bm320,285u5bm320,175");
    t.locate(6, 3);
    t.printLine("Plasma");
    t.locate(7, 3);
    t.printLine("bicarb.");
    t.locate(13, 2);
    t.setColor(10);
    t.printLine("24 mmol");
    t.locate(22, 25);
    t.setColor(12);
    t.printText("Acidotic");
    t.setColor(10);
    t.printText("       7.4");
    t.setColor(11);
    t.printLine("      Alkalotic");
    t.locate(23, 37);
    t.setColor(15);
    t.printLine("plasma pH");
}

void traceTrajectory(Tutorial& t, int row)
{
    const Trajectory& line = trajectory(row);
    for (int i = 1; i <= line.steps; ++i) {
        t.drawFigure(line.stepString);
        t.tone(line.firstTone + line.toneStep * i, 2);
        tenthsPause(t);
    }
}

void redrawTrajectory(Tutorial& t, int row)
{
    const Trajectory& line = trajectory(row);
    for (int i = 1; i <= line.steps; ++i) t.drawFigure(line.stepString);
}

} // namespace acidbase
