#include <gtest/gtest.h>

#include "console/cp437.hpp"
#include "console/readable_text.hpp"

namespace acidbase {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextSpan, outside the test namespace.
void PrintTo(const TextSpan& span, std::ostream* out) { *out << span.column << ":\"" << cp437ToUtf8(span.text) << '"'; }

namespace test {
namespace {

// One row written at a column, read back as a reader would read it.
struct Case {
    const char* name;
    int column;
    std::string written;  // UTF-8
    // Columns count from 1 on the screen, not from the start of `written`: text written at 10 can
    // have its first span at 15.
    std::vector<TextSpan> spans;
};

TEST(ReadableText, DrawingCharactersAndLetterlessRunsAreLeftOut)
{
    const Case table[] = {
        {"a frame's rule", 20, "╟───────────────────┬───╢", {}},
        {"a finished menu item: its mark in words", 20, "║   1.  Respiratory Acidosis        │ ☺ ║", {{24, "1."}, {28, "Respiratory Acidosis, finished"}}},
        {"an unfinished menu item: no mark, no word", 20, "║   1.  Respiratory Acidosis        │   ║", {{24, "1."}, {28, "Respiratory Acidosis"}}},
        {"a mark alone on its row", 57, "☺", {{57, "finished"}}},
        {"block letters", 2, "█▀▀▀ █▀▀█          █  █    █▀▀█", {}},
        {"shades and half blocks", 1, "░▒▓ ▌▐▄", {}},
        {"arrows drawn with characters", 27, "--------------------->     ↑   ↑", {}},
        {"an arrow beside a word is not read with it", 68, " excreted ↓", {{69, "excreted"}}},
        {"art beside words keeps the words", 10, "█▀▀█ + H2O  ◄──  reduced ventilation", {{15, "+ H2O"}, {27, "reduced ventilation"}}},
        {"a gap of one blank stays inside a text", 5, "[H+] increases (pH falls....an acidosis)", {{5, "[H+] increases (pH falls....an acidosis)"}}},
        {"a digit alone is text", 53, "47", {{53, "47"}}},
        {"the prompt is text", 27, "**** SPACE to continue ****", {{27, "**** SPACE to continue ****"}}},
        {"codes above the drawings stay in a text", 1, "pCO2 ≥ 45 ±5° α", {{1, "pCO2 ≥ 45 ±5° α"}}},
    };
    for (const Case& c : table) {
        Screen screen;
        screen.locate(7, c.column);
        screen.printText(utf8ToCp437(c.written));
        std::vector<TextSpan> spans = readableSpans(screen, 7);
        for (TextSpan& s : spans) s.text = cp437ToUtf8(s.text);
        EXPECT_EQ(spans, c.spans) << c.name;

        std::string line;
        for (const TextSpan& s : c.spans) {
            line.resize(static_cast<std::size_t>(s.column - 1), ' ');
            line += s.text;
        }
        EXPECT_EQ(cp437ToUtf8(readableLine(screen, 7)), line) << c.name;
        EXPECT_TRUE(readableSpans(screen, 8).empty());
    }
}

TEST(ReadableText, AMarksWordNeverCutsTheTextAfterIt)
{
    Screen screen;
    screen.locate(4, 1);
    screen.printText(utf8ToCp437("Done ☺  Next"));
    EXPECT_EQ(readableSpans(screen, 4), (std::vector<TextSpan>{{1, "Done, finished"}, {9, "Next"}}));
    EXPECT_EQ(readableLine(screen, 4), "Done, finished  Next");
}

TEST(ReadableText, EveryEmptyGlyphIsABlank)
{
    Screen screen;
    screen.locate(3, 1);
    // The literal is split because \xff would otherwise take the c and d as further hex digits.
    // The two blank glyphs fill columns 3 and 4 and, unlike a single blank, end the span.
    screen.printText(std::string("ab\xff\xff" "cd", 6));
    screen.locate(3, 10);
    // The explicit length is needed: a plain C string would stop at the first zero byte.
    screen.printText(std::string("e\0\0f", 4));
    EXPECT_EQ(readableSpans(screen, 3), (std::vector<TextSpan>{{1, "ab"}, {5, "cd"}, {10, "e"}, {13, "f"}}));
}

} // namespace
} // namespace test
} // namespace acidbase
