#include <gtest/gtest.h>

#include "console/keys.hpp"
#include "quiz/self_test.hpp"
#include "quiz/answering.hpp"
#include "shell/lessons.hpp"
#include "shell/shell.hpp"

namespace acidbase::test {
namespace {

const LessonNames names = menuLessonNames();

std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    const std::size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first);
}

bool shows(const Screen& s, std::string_view text)
{
    for (int r = 1; r <= Screen::rows; ++r)
        if (rowText(s, r).find(text) != std::string::npos) return true;
    return false;
}

// The trimmed rows of a screen from `from` on, blank rows left out.
std::vector<std::string> linesFrom(const Screen& s, int from)
{
    std::vector<std::string> out;
    for (int r = from; r <= 24; ++r)
        if (std::string line = trimmed(rowText(s, r)); !line.empty()) out.push_back(line);
    return out;
}

struct Scores {
    std::vector<std::pair<int, int>> told;
    std::vector<std::string> shownWhenTold;
};

TEST(SelfTest, ScoreAnswerPagesAndLessonsToSeeAgain)
{
    std::vector<std::string> mixed = rightAnswers();
    for (std::size_t i = 6; i < mixed.size(); ++i) mixed[i] = wrongAnswers()[i];
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        int right;
        std::vector<std::string> again;  // the score page's rows after its count
    } cases[] = {
        {"all right", rightAnswers(), 12, {"Every answer was right."}},
        {"all wrong", wrongAnswers(), 0,
         {"Lessons worth seeing again:", "Lesson 1, Respiratory Acidosis: pages 1, 4 and 6", "Lesson 2, Respiratory Alkalosis: pages 1, 3 and 4",
          "Lesson 3, Metabolic Acidosis: pages 1, 3 and 4", "Lesson 4, Metabolic Alkalosis: pages 1, 3 and 5"}},
        {"the last six wrong", mixed, 6,
         {"Lessons worth seeing again:", "Lesson 1, Respiratory Acidosis: page 6", "Lesson 2, Respiratory Alkalosis: page 3",
          "Lesson 3, Metabolic Acidosis: pages 3 and 4", "Lesson 4, Metabolic Alkalosis: pages 3 and 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Run r;
        Scores scores;
        const auto keys = selfTestKeys(c.answers);
        const auto idles = r.converse(
            [&](Tutorial& t) {
                runSelfTest(t, names, [&](int right, int total) {
                    scores.told.emplace_back(right, total);
                    scores.shownWhenTold.push_back(trimmed(rowText(t.screen(), 5)));
                });
            },
            keys);
        ASSERT_EQ(idles.size(), keys.size() + 1) << "stops at the score's prompt";
        const std::string count = "You answered " + std::to_string(c.right) + " of 12 questions right.";
        ASSERT_EQ(scores.told, (std::vector<std::pair<int, int>>{{c.right, 12}})) << "told once";
        EXPECT_EQ(scores.shownWhenTold[0], count) << "told as it is shown";

        const Screen& score = idles.back().screen;
        EXPECT_TRUE(Run::atContinuePrompt(score));
        EXPECT_EQ(trimmed(rowText(score, 1)), "CHECK YOURSELF: YOUR SCORE");
        EXPECT_EQ(trimmed(rowText(score, 5)), count);
        std::vector<std::string> again = linesFrom(score, 6);
        EXPECT_EQ(again, c.again);

        // Each answer's page: right or not, the right answer, its reason and
        // where to look again.
        std::size_t at = 1;
        for (std::size_t i = 0; i < selfTestQuestions.size(); ++i) {
            const Question& q = selfTestQuestions[i];
            if (q.diagram != QuestionDiagram::None) ++at;
            const Screen& page = idles.at(at + 1).screen;
            at += 2;
            SCOPED_TRACE("question " + std::to_string(i + 1));
            EXPECT_EQ(trimmed(rowText(page, 1)), "QUESTION " + std::to_string(i + 1) + " OF 12");
            const bool right = c.answers[i] == std::to_string(q.right);
            EXPECT_EQ(trimmed(rowText(page, 3)), right ? "Right." : "Not right: you answered " + c.answers[i] + ".");
            EXPECT_EQ(page.cell(3, 4).fg, right ? 10 : 12);
            EXPECT_EQ(trimmed(rowText(page, 6)), std::to_string(q.right) + ". " + std::string(q.answers[static_cast<std::size_t>(q.right - 1)]));
            EXPECT_TRUE(shows(page, wrapped(q.reason, 73).front()));
            EXPECT_TRUE(shows(page, "Where to look again: " + whereToLook(names, q)));
            EXPECT_TRUE(Run::atContinuePrompt(page));
        }
    }
}

TEST(SelfTest, QuestionPageShowsTheAnswersAndTakesTheNumberAsTheMenuDoes)
{
    test::Run r;
    const auto idles = r.converse([](Tutorial& t) { runSelfTest(t, names); }, {{" "}});
    ASSERT_EQ(idles.size(), 2u);
    const Screen& s = idles[1].screen;
    const Question& q = selfTestQuestions[0];
    EXPECT_EQ(trimmed(rowText(s, 1)), "QUESTION 1 OF 12");
    EXPECT_EQ(trimmed(rowText(s, 3)) + " " + trimmed(rowText(s, 4)), std::string(q.text));
    for (int a = 0; a < 4; ++a) {
        EXPECT_EQ(trimmed(rowText(s, 8 + 2 * a)), std::to_string(a + 1) + ". " + std::string(q.answers[static_cast<std::size_t>(a)]));
        EXPECT_EQ(s.cell(8 + 2 * a, 6).fg, 14);
    }
    EXPECT_EQ(rowText(s, 20).substr(0, 52), "                    TYPE THE NUMBER OF YOUR ANSWER  ");
    EXPECT_EQ(s.cursor().row, 20);
    EXPECT_EQ(s.cursor().column, 53);
    EXPECT_TRUE(s.typing());
    EXPECT_EQ(s.cell(1, 1).bg, 0) << "the lessons' black";
}

TEST(SelfTest, BadAnswersAreAskedAgain)
{
    const std::string longLine(300, '4');
    struct Step {
        std::string line;
        bool redrawn;       // the question shown again, or asked again below
        const char* below;  // what is written under a line that is no number
    } steps[] = {
        {"", true, ""}, {"0", true, ""}, {"9", true, ""}, {"-1", true, ""}, {"abc", false, "Redo from start"}, {longLine, false, "Overflow"},
    };
    std::vector<std::vector<Key>> keys{{" "}};
    for (const Step& step : steps) keys.push_back(typed(step.line + "\r"));
    keys.push_back(typed("3\r"));
    test::Run run;
    const auto seen = run.converse([&](Tutorial& t) { runSelfTest(t, names); }, keys);
    ASSERT_EQ(seen.size(), keys.size() + 1);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("typed '" + steps[i].line.substr(0, 10) + "'");
        const Screen& s = seen[i + 2].screen;
        if (steps[i].redrawn) {
            EXPECT_EQ(trimmed(rowText(s, 1)), "QUESTION 1 OF 12");
            EXPECT_EQ(s.cursor().row, 20);
            EXPECT_EQ(linesFrom(s, 21), std::vector<std::string>{});
        } else {
            EXPECT_TRUE(shows(s, steps[i].below));
            EXPECT_TRUE(shows(s, "Redo from start"));
            EXPECT_TRUE(s.typing());
        }
    }
    const Screen& answered = seen.back().screen;
    EXPECT_EQ(trimmed(rowText(answered, 3)), "Right.") << "3, taken after all that, is question 1's right answer";
}

// The whole run with --quiz: F10 anywhere in the self-test leads back to its
// first page, and what was answered before counts for nothing.
TEST(SelfTest, MenuKeyGoesBackToTheFirstPage)
{
    const Key f10 = functionKey(10);
    struct Case {
        const char* where;
        std::vector<std::vector<Key>> before;  // the keys up to F10's answer
    } cases[] = {
        {"at an answer's page", {{" "}, typed("3\r"), {f10}}},
        {"at a question's prompt, then a number", {{" "}, typed("3\r"), {" "}, {f10, charKey('2'), charKey('\r')}}},
        {"at the first page", {{f10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        test::Run r;
        Scores scores;
        LessonRecord record;
        record.selfTestScored = [&](int right, int total) { scores.told.emplace_back(right, total); };
        std::vector<std::vector<Key>> keys = c.before;
        const std::size_t back = keys.size();
        for (auto& k : selfTestKeys(rightAnswers())) keys.push_back(k);
        keys.push_back({" "});  // the score's prompt, then the exit page
        std::vector<std::string> shown;
        r.host.onPresent = [&](const Screen& s) {
            if (rowText(s, 12).find("Returning to VERDAN main menu") != std::string::npos) shown.push_back("exit page");
            if (rowText(s, 9).find("F10 will get you back") != std::string::npos) shown.push_back("title notice");
        };
        int status = -1;
        const auto idles = r.converse([&](Tutorial& t) { status = runTutorial(t, record, Start{true, false}); }, keys);
        ASSERT_GT(idles.size(), back);
        EXPECT_EQ(trimmed(rowText(idles[back].screen, 1)), "CHECK YOURSELF") << "F10 led back to the first page";
        EXPECT_EQ(scores.told, (std::vector<std::pair<int, int>>{{12, 12}}));
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), "exit page") << "ends as the menu's choice 5 does";
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "title notice"), 0) << "the first page stands for the title";
    }
}

// In the web page the lessons' menu follows the score, in the same run.
TEST(SelfTest, InThePageTheMenuFollowsTheScore)
{
    test::Run r;
    LessonRecord record;
    record.finishedBefore[2] = true;
    auto keys = selfTestKeys(wrongAnswers());
    keys.push_back({" "});
    const auto idles = r.converse([&](Tutorial& t) { runTutorial(t, record, Start{true, true}); }, keys);
    ASSERT_EQ(idles.size(), keys.size() + 1);
    const Screen& menu = idles.back().screen;
    EXPECT_EQ(trimmed(rowText(menu, 9)), "║    SELECT AN ACID/BASE DISTURBANCE.   ║");
    EXPECT_EQ(menu.cell(12, 57).ch, 1) << "the recorded lesson keeps its mark";
    EXPECT_EQ(menu.cell(11, 57).ch, ' ');
    EXPECT_EQ(r.status, -1) << "the program goes on";
}

TEST(SelfTest, Wrapping)
{
    EXPECT_EQ(wrapped("", 10), std::vector<std::string>{});
    EXPECT_EQ(wrapped("one two three four", 9), (std::vector<std::string>{"one two", "three", "four"}));
    EXPECT_EQ(wrapped("exactly10c next", 10), (std::vector<std::string>{"exactly10c", "next"}));
    EXPECT_EQ(wrapped("a  b", 10), (std::vector<std::string>{"a b"}));
    EXPECT_EQ(wrapped("abcdefghijkl", 5), (std::vector<std::string>{"abcde", "fghij", "kl"})) << "no line is ever too long";
}

} // namespace
} // namespace acidbase::test
