#pragma once
// A lesson as it should play, written from its layout: every page as it
// stands at its continue prompt, what it gives the speaker, how long it waits,
// and the moments the menu key is tried at. One file of data a lesson.
#include <cstdint>
#include <string_view>
#include <vector>

#include "shell/lessons.hpp"
#include "support/harness.hpp"

namespace acidbase::test::lesson {

// A text as it stands on the screen, UTF-8; later pieces cover earlier ones.
// The colour is the number the script set: on the text screen 16 and up is
// the colour less 16, blinking.
struct Piece {
    int row, column;
    std::string_view text;
    int colour;
};
using Pieces = std::vector<Piece>;
Pieces operator+(Pieces a, const Pieces& b);

// A line on a diagram: a staircase of slope one half from `from` to `to`.
struct Trace {
    PixelPoint from, to;
    int colour;
};

// What the speaker is given, item by item: a frequency (0: a rest) and a
// length in speaker steps.
struct Sound {
    int frequency;
    std::int64_t steps;
    friend bool operator==(const Sound&, const Sound&) = default;
};
using Sounds = std::vector<Sound>;
Sounds operator+(Sounds a, const Sounds& b);
// `count` rests of a tenth of a second.
Sounds rests(int count);
// A traced line: tones of 2 clock ticks from `first` to `last` Hz a step
// apart, each followed by three rests.
Sounds tones(int first, int last);

struct Page {
    std::string_view name;
    bool graphics;
    int background;  // the number the script set: text, the cells' background; graphics, what colour 0 shows
    int blankColour; // the foreground the clear gave the blank cells
    Pieces pieces;
    int wholeSeconds; // its whole-second waits, beside the sounds
    Sounds sounds = {};
    std::vector<Trace> traces = {};
};

// A key that is not a prompt's answer, `at` seconds into the lesson: it
// ends the wait it falls in, and page 1 reaches its prompt `saves` seconds
// sooner.
struct Hurry {
    double at, saves;
};

// The menu key (F10) `after` seconds into a page, or at its prompt, perhaps
// after complete runs that set the mark; the menu is back within `within`
// seconds of it.
struct MenuKey {
    std::string_view where;
    int page;
    double after;
    double within;
    int runsBefore = 0;
};
inline constexpr double atThePrompt = -1;
inline constexpr double atOnce = 0;
// After the rest, or the tone and the rest, in progress.
inline constexpr double afterTheRest = 0.25;

struct Lesson {
    std::string_view name;
    const MenuLesson& menu;  // its number (and mark cell), menu name and chapter
    std::string_view caption;  // the uncompensated diagram's, kept for later pages
    std::vector<Page> pages;
    std::vector<Hurry> hurries;
    std::vector<MenuKey> menuKeys;
};

const Lesson& respiratoryAcidosis();
const Lesson& respiratoryAlkalosis();
const Lesson& nonRespiratoryAcidosis();
const Lesson& nonRespiratoryAlkalosis();
// The four, in menu order.
const std::vector<const Lesson*>& lessons();

// Pieces that stand on several pages.
inline constexpr std::string_view prompt = "**** SPACE to continue ****";
// The equation across rows 15 to 18, green.
Pieces banner();
// The labels of the pH/bicarbonate diagram's frame.
Pieces diagramFrame();
// The normal point the diagrams start from.
inline constexpr PixelPoint normalPoint{320, 175};

} // namespace acidbase::test::lesson
