#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "kit/tutorial.hpp"

namespace acidbase {

// One line of a pH/bicarbonate diagram: a step string drawn `steps` times.
// Traced, each step is followed by a tone of firstTone + toneStep * i Hz for
// 2 clock ticks and tenthsPause; a quick redraw draws the steps only.
struct Trajectory {
    std::string_view stepString;
    int steps;
    int firstTone;  // the tone of step i is firstTone + toneStep * i
    int toneStep;
};

// Rows 1 to 12, three a disturbance: its line traced, the same line redrawn,
// then its compensation traced.
inline constexpr std::array<Trajectory, 12> trajectories = {{
    {"c12h1l1", 20, 40, +1},
    {"c12h1l1", 20, 0, 0},
    {"c10e1r1", 18, 40, +1},
    {"c11f1r1", 20, 60, -1},
    {"c11f1r1", 20, 0, 0},
    {"c10g1l1", 18, 60, -1},
    {"c12g1l1", 20, 60, -1},
    {"c12g1l1", 20, 0, 0},
    {"c10f1r1", 18, 60, -1},
    {"c11e1r1", 20, 40, +1},
    {"c11e1r1", 20, 0, 0},
    {"c10h1l1", 18, 40, +1},
}};

// A chapter's two diagram pages: their captions, the lines they draw (rows
// of the table) and the colours around their words, in the order of the
// pages' steps.
struct CaptionPiece {
    int colour;
    std::string_view text;
};
struct EndCaption {
    int row;
    std::string_view text;  // at column 40
};
struct LessonDiagrams {
    // The uncompensated page: captionText at row 2, column 22, white, then
    // its line traced from the normal point.
    std::string_view uncompensated;
    int uncompensatedLine;
    // The compensation page: a caption in three colours on row 2 (printText,
    // printText, printLine), the uncompensated line again at once, its
    // compensation traced from that line's end, then the two end captions.
    int compensationColumn;
    std::array<CaptionPiece, 3> compensation;
    std::optional<int> colourAfterCompensation;  // none: the caption's last colour stays
    int redrawnLine;
    int compensationLine;
    std::optional<int> endCaptionColour;  // none: the colour in force
    std::array<EndCaption, 2> endCaptions;
};

enum class Disturbance { RespiratoryAcidosis, RespiratoryAlkalosis, NonRespiratoryAcidosis, NonRespiratoryAlkalosis };

inline constexpr std::array<LessonDiagrams, 4> lessonDiagrams = {{
    {"Uncompensated Respiratory Acidosis", 1,
     18, {{{10, "Renal compensation "}, {15, "for "}, {12, "Respiratory Acidosis"}}}, 15, 2, 3,
     std::nullopt, {{{7, "pH restored"}, {8, "bicarbonate elevated further"}}}},
    {"Uncompensated Respiratory Alkalosis", 4,
     18, {{{10, "Renal compensation "}, {15, "for "}, {11, "Respiratory Alkalosis"}}}, 15, 5, 6,
     std::nullopt, {{{18, "pH restored"}, {19, "bicarbonate depressed further"}}}},
    {"Uncompensated Non-Respiratory Acidosis", 7,
     18, {{{10, "Respiratory compensation "}, {15, "for "}, {12, "Non-Respiratory Acidosis"}}}, 15, 8, 9,
     std::nullopt, {{{17, "pH restored"}, {18, "bicarbonate depressed further"}}}},
    // Its caption's cyan stays through the lines, and its end captions are
    // light green, like its compensation.
    {"Uncompensated Non-Respiratory Alkalosis", 10,
     15, {{{10, "Respiratory compensation "}, {15, "for "}, {11, "Non-Respiratory Alkalosis"}}}, std::nullopt, 11, 12,
     10, {{{7, "pH restored"}, {8, "bicarbonate elevated further"}}}},
}};

inline const LessonDiagrams& diagramsOf(Disturbance d) { return lessonDiagrams[static_cast<std::size_t>(d)]; }
inline const Trajectory& trajectory(int row) { return trajectories[static_cast<std::size_t>(row - 1)]; }

// Whether a diagram page writes its own words (its caption, and on the
// compensation page the end captions) or shows the picture alone, as a
// question about it does; the frame's labels are drawn either way.
enum class DiagramWords { Written, Left };

// Green band four pixels wide along the edges of the graphics screen.
void drawScreenBorder(Tutorial& t);
// Frame, ticks, normal point and axis labels; leaves colour 15 and the pen
// at the normal point.
void drawDiagramFrame(Tutorial& t);
// The opening of every diagram page: the graphics screen, white on dark
// blue, cleared, the border and the frame.
void openDiagram(Tutorial& t);

// The two diagram pages as a chapter shows them, each closed by its
// continue prompt.
void uncompensatedDiagramPage(Tutorial& t, const LessonDiagrams& d);
void compensationDiagramPage(Tutorial& t, const LessonDiagrams& d);
// Their pictures, from the opening up to the prompt: the same steps, with
// or without the page's own words.
void drawUncompensatedDiagram(Tutorial& t, const LessonDiagrams& d, DiagramWords words);
void drawCompensationDiagram(Tutorial& t, const LessonDiagrams& d, DiagramWords words);

// Draws the trajectory of the table's `row` in its form, from the pen; each
// first says in words what the line does (Console::describe).
void traceTrajectory(Tutorial& t, int row);
void redrawTrajectory(Tutorial& t, int row);

// The diagram in words, from its own geometry: pH along, bicarbonate up, the
// normal point at pH 7.4 and 24 mmol. A line of the table drawn from the
// pen at (x, y): where it goes and where it ends, and its tones if traced.
std::string describeTrajectory(int row, int x, int y, bool traced);
// Where it ends, for the page's summary at its prompt.
std::string describeTrajectoryEnd(int row, int x, int y);
// Says the page's summary, if its lines said anything, and forgets it.
void describeDiagramSummary(Tutorial& t);

} // namespace acidbase
