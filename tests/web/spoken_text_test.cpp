// What the page announces of the screen: each text once, when it first
// stands on the screen; nothing again for text moved or redrawn in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "hosts/web/spoken_text.hpp"

namespace acidbase::web {
namespace {

using Lines = std::vector<std::string>;

struct Write {
    int row, column;
    std::string text;  // UTF-8; blanks wipe
};
// One frame: what was written since the last, whether the screen was
// cleared first, and what is to be said. A write with no row is a sentence
// describing the picture, said after what came before it.
struct Frame {
    bool clear;
    std::vector<Write> writes;
    Lines said;
};

TEST(SpokenText, EachTextOnceAFrameAtATime)
{
    const struct {
        const char* name;
        std::vector<Frame> frames;
    } table[] = {
        {"new rows top to bottom, the frame's drawing left out",
         {{true, {{1, 30, "RESPIRATORY ACIDOSIS"}, {3, 6, "Respiratory failure means"}, {15, 2, "█▀▀▀ █▀▀█"}},
           {"RESPIRATORY ACIDOSIS", "Respiratory failure means"}}}},
        {"a frame with nothing new says nothing",
         {{true, {{1, 1, "Title"}}, {"Title"}}, {false, {}, {}}}},
        {"a text climbing a row a frame, its old copy wiped, once",
         {{true, {{22, 70, "H+ H+ H+"}}, {"H+ H+ H+"}},
          {false, {{22, 70, "         "}, {21, 70, "H+ H+ H+"}}, {}},
          {false, {{21, 70, "         "}, {20, 70, "H+ H+ H+"}}, {}}}},
        {"redrawn in place after a wipe: not again",
         {{true, {{25, 26, "**** SPACE to continue ****"}}, {"**** SPACE to continue ****"}},
          {false, {{25, 26, "                           "}}, {}},
          {false, {{25, 26, "**** SPACE to continue ****"}}, {}}}},
        {"only the new text of a row: the digits typed after the prompt",
         {{true, {{20, 21, "TYPE THE NUMBER OF YOUR CHOICE"}}, {"TYPE THE NUMBER OF YOUR CHOICE"}},
          {false, {{20, 53, "1"}}, {"1"}},
          {false, {{20, 53, "12"}}, {"12"}}}},
        {"a second copy while the first stands is said: the prompt asked again",
         {{true, {{20, 1, "CHOICE"}}, {"CHOICE"}},
          {false, {{21, 1, "Redo from start"}, {22, 1, "CHOICE"}}, {"Redo from start", "CHOICE"}}}},
        {"two new texts on a row, one line",
         {{true, {{22, 1, "1.  Respiratory Acidosis"}}, {"1.  Respiratory Acidosis"}}}},
        {"the finished mark is new words on its row",
         {{true, {{11, 23, "1.  Respiratory Acidosis         ☺"}}, {"1.  Respiratory Acidosis, finished"}}}},
        {"sentences and texts in the order they came",
         {{true, {{20, 1, "excreted"}, {0, 0, "A down arrow under H+."}, {25, 26, "**** SPACE to continue ****"}, {0, 0, "The diagram: a line."}},
           {"excreted", "A down arrow under H+.", "**** SPACE to continue ****", "The diagram: a line."}}}},
        {"a sentence with no text on the screen yet",
         {{true, {{0, 0, "A red line is traced."}}, {"A red line is traced."}}}},
        {"a cleared screen says it all again",
         {{true, {{1, 1, "Title"}, {25, 26, "**** SPACE to continue ****"}}, {"Title", "**** SPACE to continue ****"}},
          {true, {{1, 1, "Title"}, {25, 26, "**** SPACE to continue ****"}}, {"Title", "**** SPACE to continue ****"}}}},
    };
    for (const auto& c : table) {
        Screen screen;
        SpokenText spoken;
        int n = 0;
        for (const Frame& f : c.frames) {
            if (f.clear) {
                screen.clear();
                spoken.clear();
            }
            for (const Write& w : f.writes) {
                if (w.row == 0) {
                    spoken.describe(screen, w.text);
                    continue;
                }
                screen.locate(w.row, w.column);
                screen.printText(utf8ToCp437(w.text));
            }
            EXPECT_EQ(spoken.frame(screen), f.said) << c.name << ", frame " << n;
            ++n;
        }
    }
}

TEST(SpokenText, WhatItRemembersIsBounded)
{
    // More texts than it keeps, each shown and wiped: the first is
    // forgotten, so shown again it is said again, as a new one is.
    Screen screen;
    SpokenText spoken;
    const auto show = [&](const std::string& text) {
        screen.locate(1, 1);
        screen.printText(std::string(20, ' '));
        screen.locate(1, 1);
        screen.printText(text);
        return spoken.frame(screen);
    };
    EXPECT_EQ(show("text 0"), Lines{"text 0"});
    EXPECT_EQ(show("text 1"), Lines{"text 1"});
    EXPECT_EQ(show("text 0"), Lines{}) << "remembered";
    for (std::size_t i = 1; i <= SpokenText::remembered; ++i) show("other " + std::to_string(i));
    EXPECT_EQ(show("text 0"), Lines{"text 0"}) << "forgotten";
}

TEST(SpokenText, WhatAClearedScreenHadNotSaidIsDropped)
{
    // Printed and cleared with no frame between: never shown, never said.
    Screen screen;
    SpokenText spoken;
    screen.printText("Gone before it was shown");
    spoken.describe(screen, "A sentence of that screen.");
    screen.clear();
    spoken.clear();
    screen.printText("Shown");
    EXPECT_EQ(spoken.frame(screen), Lines{"Shown"});
    EXPECT_EQ(spoken.frame(screen), Lines{}) << "nothing twice";
}

TEST(SpokenText, ABlankScreenIsOneWithNoGlyphAnywhere)
{
    Screen screen;
    EXPECT_TRUE(blankScreen(screen));
    screen.locate(25, 80);
    screen.printText("\xDB");  // a block, not text, still not blank
    EXPECT_FALSE(blankScreen(screen));
    screen.clear();
    EXPECT_TRUE(blankScreen(screen));
}

} // namespace
} // namespace acidbase::web
