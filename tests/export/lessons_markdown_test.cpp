#include <gtest/gtest.h>

#include <string>

#include "export/lessons_markdown.hpp"

namespace acidbase {
namespace {

// A text page's rows come out as written, with a backslash before whatever
// Markdown would take for markup: a heading, list, quote or rule at a line's
// start, emphasis, code, links and HTML anywhere.
TEST(LessonsMarkdown, TextThatLooksLikeMarkupIsEscaped)
{
    struct Case {
        const char* row;
        const char* line;
    };
    const Case cases[] = {
        {"- a fall in pH", "\\- a fall in pH"},
        {"+ 2 mmol/l", "\\+ 2 mmol/l"},
        {"# 1 heading", "\\# 1 heading"},
        {"= 40 mmHg", "\\= 40 mmHg"},
        {"> 7.45", "\\> 7.45"},
        {"1. first", "1\\. first"},
        {"12) twelfth", "12\\) twelfth"},
        {"1.5 mmol/l", "1.5 mmol/l"},
        {"7.4 - 7.3", "7.4 - 7.3"},
        {"pCO2 *high* [1] <b> `x` a_b |", "pCO2 \\*high\\* \\[1\\] \\<b\\> \\`x\\` a\\_b \\|"},
        {"a \\ b", "a \\\\ b"},
    };
    Screen screen;
    int row = 1;
    for (const Case& c : cases) {
        screen.locate(row, 1);
        screen.printText(c.row);
        row += 2;  // a blank row between, so each is a paragraph of its own
    }
    const std::string md = lessonsMarkdown({LessonPage{.lesson = 1, .lessonName = "Lesson", .page = 1, .screen = screen, .described = {}}});
    for (const Case& c : cases) EXPECT_NE(md.find("\n" + std::string(c.line) + "\n"), std::string::npos) << c.row << "\n" << md;
}

} // namespace
} // namespace acidbase
