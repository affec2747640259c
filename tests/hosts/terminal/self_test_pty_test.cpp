// The self-test for real: the program with --quiz on a pseudo-terminal, from
// its first page to its score and the end.
#include <gtest/gtest.h>

#include <string>

#include "hosts/terminal/pty.hpp"
#include "quiz/questions.hpp"

namespace acidbase::terminal {
namespace {

using namespace acidbase::test;

std::string heading(std::size_t i) { return "QUESTION " + std::to_string(i + 1) + " OF 12"; }

TEST(TerminalProgram, AWholeSelfTestFromItsFirstPageToTheEnd)
{
    const std::string path = programPath();
    if (path.empty()) GTEST_SKIP() << "the acidbase program is not built beside the tests";
    Pty pty;
    pty.startProgram(path, {}, {"--quiz"});
    ASSERT_TRUE(pty.until([](const Tracker& t) { return rowHas(t, 1, "CHECK YOURSELF") && atContinuePrompt(t); })) << pty.tracker.text();
    EXPECT_FALSE(anyRowHas(pty.tracker, "VORTHALENQUIBRADISMOTE")) << "the self-test instead of the title";

    // Questions 2 and 9 answered wrong, the others right.
    for (std::size_t i = 0; i < selfTestQuestions.size(); ++i) {
        const Question& q = selfTestQuestions[i];
        SCOPED_TRACE(heading(i));
        const auto asked = [&](const Tracker& t) { return rowHas(t, 1, heading(i)) && rowHas(t, 20, "TYPE THE NUMBER OF YOUR ANSWER"); };
        if (q.diagram != QuestionDiagram::None) {
            // The lesson's diagram, traced at the lesson's own pace (some
            // eight seconds), then the question where the caption was.
            const std::string caption = "Question " + std::to_string(i + 1) + " of 12: " + std::string(q.text);
            ASSERT_TRUE(pressUntil(pty, " ", [&](const Tracker& t) { return !rowHas(t, 1, heading(i - 1)); })) << pty.tracker.text();
            ASSERT_TRUE(pty.until([&](const Tracker& t) { return rowHas(t, 2, caption) && atContinuePrompt(t); }, 60s)) << pty.tracker.text();
            ASSERT_TRUE(pressUntil(pty, " ", asked)) << pty.tracker.text();
        } else {
            ASSERT_TRUE(pressUntil(pty, " ", asked)) << pty.tracker.text();
        }
        const bool right = i != 1 && i != 8;
        pty.type(std::to_string(right ? q.right : q.right % 4 + 1) + "\r");
        ASSERT_TRUE(pty.until([&](const Tracker& t) {
            return rowHas(t, 1, heading(i)) && rowHas(t, 3, right ? "Right." : "Not right") && atContinuePrompt(t);
        })) << pty.tracker.text();
    }
    ASSERT_TRUE(pressUntil(pty, " ", [](const Tracker& t) { return rowHas(t, 1, "YOUR SCORE") && atContinuePrompt(t); })) << pty.tracker.text();
    EXPECT_TRUE(rowHas(pty.tracker, 5, "You answered 10 of 12 questions right.")) << pty.tracker.text();
    EXPECT_TRUE(anyRowHas(pty.tracker, "Lesson 2, Respiratory Alkalosis: pages 1 and 3")) << pty.tracker.text();

    // Then the end, as choice 5 ends the menu.
    ASSERT_TRUE(pressUntil(pty, " ", [](const Tracker& t) { return rowHas(t, 12, "Returning to VERDAN main menu"); })) << pty.tracker.text();
    ASSERT_NO_FATAL_FAILURE(endAtTheExitPage(pty));
}

} // namespace
} // namespace acidbase::terminal
