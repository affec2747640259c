#include "kit/diagram.hpp"

#include <cstdlib>

#include "console/figure.hpp"
#include "kit/pacing.hpp"

namespace acidbase {
namespace {

// The frame's normal point and the pixels that are "about" it.
constexpr int normalX = 320, normalY = 175, near = 4;

const char* colourName(int colour)
{
    switch (colour) {
    case 10: return "green";
    case 11: return "cyan";
    case 12: return "red";
    default: return "white";
    }
}

struct Course {
    int colour = 15;
    int dx = 0, dy = 0;  // over the whole line, in pixels; y grows downwards
};

// Adds up the moves of one step and multiplies them by the number of steps. Row 1, h1l1 drawn 20
// times, goes 2 left and 1 up a step, so dx is -40 and dy -20. If a string set several colours the
// last would count.
Course courseOf(const Trajectory& line)
{
    Course c;
    for (const FigureCommand& cmd : readFigure(line.stepString).commands) {
        if (cmd.kind == FigureCommand::Kind::Colour) c.colour = cmd.n;
        if (cmd.kind == FigureCommand::Kind::Move) {
            c.dx += cmd.dx * cmd.n * line.steps;
            c.dy += cmd.dy * cmd.n * line.steps;
        }
    }
    return c;
}

std::string way(int d, const char* up, const char* down)
{
    return d > 0 ? up : d < 0 ? down : "stays";
}

// The limits themselves still count as close. Row 1 takes x from 320 to 280, and row 3 brings it
// back by 36 to 316, which is normalX - near and so reads as close to 7.4.
std::string phAt(int x)
{
    if (x < normalX - near) return "pH below 7.4 (acidotic)";
    if (x > normalX + near) return "pH above 7.4 (alkalotic)";
    return "pH close to 7.4";
}

// The comparisons run opposite to phAt's, because a smaller y is higher on the screen and means
// more bicarbonate.
std::string bicarbonateAt(int y)
{
    if (y < normalY - near) return "bicarbonate above 24 mmol";
    if (y > normalY + near) return "bicarbonate below 24 mmol";
    return "bicarbonate close to 24 mmol";
}

} // namespace

std::string describeTrajectoryEnd(int row, int x, int y)
{
    const Course c = courseOf(trajectory(row));
    return phAt(x + c.dx) + " and " + bicarbonateAt(y + c.dy);
}

std::string describeTrajectory(int row, int x, int y, bool traced)
{
    const Trajectory& line = trajectory(row);
    const Course c = courseOf(line);
    // Both coordinates must be near the normal point. Row 3 starts at (280, 155) after row 1, so
    // it is said to go on from the last line's end.
    const bool fromNormal = std::abs(x - normalX) <= near && std::abs(y - normalY) <= near;
    std::string s = std::string("A ") + colourName(c.colour) + " line " + (traced ? "is traced" : "is drawn again") +
                    (fromNormal ? " from the normal point" : " from where the last line ended") + ": pH " +
                    way(c.dx, "rises", "falls") + " and bicarbonate " + way(-c.dy, "rises", "falls") + ", ending at " +
                    describeTrajectoryEnd(row, x, y);
    if (traced && line.toneStep != 0) s += line.toneStep > 0 ? "; rising tones" : "; falling tones";
    return s + ".";
}

void describeDiagramSummary(Tutorial& t)
{
    // Prompts on pages without a described line stay silent here.
    if (t.diagramSummary.empty()) return;
    std::string s = "The diagram:";
    for (std::size_t i = 0; i < t.diagramSummary.size(); ++i) s += (i == 0 ? " " : "; then ") + t.diagramSummary[i];
    t.describe(s + ".");
    t.diagramSummary.clear();
}


void drawScreenBorder(Tutorial& t)
{
    for (int i = 0; i <= 3; ++i) t.drawBox(i, i, 639 - i, 349 - i, 2);
}

void drawDiagramFrame(Tutorial& t)
{
    // Drops the ends of an earlier diagram whose page was left before its prompt, which would
    // otherwise be said with this one.
    t.diagramSummary.clear();
    t.drawBox(80, 70, 560, 280, -1);
    // The ticks run from x 75 to 80 and from y 285 to 280, just meeting the box. The last move
    // takes the pen back to the centre, where the first line begins.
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

void openDiagram(Tutorial& t)
{
    t.setMode(ScreenMode::Graphics);
    t.setColor(15, 8);
    t.clear();
    drawScreenBorder(t);
    drawDiagramFrame(t);
}

namespace {

// Says what the line from the pen will do, and keeps its end for the summary.
void describeLine(Tutorial& t, int row, bool traced)
{
    const Pen& pen = t.screen().pen();
    t.describe(describeTrajectory(row, pen.x, pen.y, traced));
    t.diagramSummary.push_back(std::string(traced ? "a line to " : "the line to ") + describeTrajectoryEnd(row, pen.x, pen.y));
}

} // namespace

void traceTrajectory(Tutorial& t, int row)
{
    const Trajectory& line = trajectory(row);
    // Has to come before the drawing, which moves the pen that the description takes as its start.
    describeLine(t, row, true);
    for (int i = 1; i <= line.steps; ++i) {
        t.drawFigure(line.stepString);
        // Counting from 1, row 1 sounds 41 up to 60 Hz and row 4 sounds 59 down to 40.
        t.tone(line.firstTone + line.toneStep * i, 2);
        tenthsPause(t);
    }
}

void redrawTrajectory(Tutorial& t, int row)
{
    const Trajectory& line = trajectory(row);
    describeLine(t, row, false);
    for (int i = 1; i <= line.steps; ++i) t.drawFigure(line.stepString);
}

void drawUncompensatedDiagram(Tutorial& t, const LessonDiagrams& d, DiagramWords words)
{
    openDiagram(t);
    if (words == DiagramWords::Written) {
        t.captionText = d.uncompensated;
        t.locate(2, 22);
        t.printLine(t.captionText);
    }
    t.pauseTenths = 3;
    traceTrajectory(t, d.uncompensatedLine);
}

void drawCompensationDiagram(Tutorial& t, const LessonDiagrams& d, DiagramWords words)
{
    openDiagram(t);
    if (words == DiagramWords::Written) {
        t.locate(2, d.compensationColumn);
        t.setColor(d.compensation[0].colour);
        t.printText(d.compensation[0].text);
        t.setColor(d.compensation[1].colour);
        t.printText(d.compensation[1].text);
        t.setColor(d.compensation[2].colour);
        t.printLine(d.compensation[2].text);
        if (d.colourAfterCompensation) t.setColor(*d.colourAfterCompensation);
    }
    redrawTrajectory(t, d.redrawnLine);
    t.pauseTenths = 3;
    traceTrajectory(t, d.compensationLine);
    if (words == DiagramWords::Written) {
        if (d.endCaptionColour) t.setColor(*d.endCaptionColour);
        for (const EndCaption& end : d.endCaptions) {
            t.locate(end.row, 40);
            t.printLine(end.text);
        }
    }
}

void uncompensatedDiagramPage(Tutorial& t, const LessonDiagrams& d)
{
    drawUncompensatedDiagram(t, d, DiagramWords::Written);
    continuePrompt(t);
}

void compensationDiagramPage(Tutorial& t, const LessonDiagrams& d)
{
    drawCompensationDiagram(t, d, DiagramWords::Written);
    continuePrompt(t);
}

} // namespace acidbase
