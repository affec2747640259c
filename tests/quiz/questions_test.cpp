#include <gtest/gtest.h>

#include <map>
#include <set>

#include "kit/diagram.hpp"
#include "quiz/questions.hpp"
#include "quiz/self_test.hpp"
#include "shell/lessons.hpp"
#include "support/harness.hpp"

namespace acidbase::test {
namespace {

// A lesson's pages as they stand at their continue prompts, from page 1.
const std::vector<Screen>& lessonPages(int lesson)
{
    static std::map<int, std::vector<Screen>> pages;
    if (auto found = pages.find(lesson); found != pages.end()) return found->second;
    test::Run r;
    const auto idles = r.converse(menuLessons[static_cast<std::size_t>(lesson - 1)].chapter, std::vector<std::vector<Key>>(8, {" "}));
    std::vector<Screen>& screens = pages[lesson];
    for (const auto& idle : idles) screens.push_back(idle.screen);
    return screens;
}

const Screen& citedPage(const Question& q)
{
    const std::vector<Screen>& pages = lessonPages(q.lesson);
    EXPECT_LE(q.page, static_cast<int>(pages.size()));
    return pages.at(static_cast<std::size_t>(q.page - 1));
}

int rowShowing(const Screen& s, std::string_view text)
{
    for (int r = 1; r <= Screen::rows; ++r)
        if (rowText(s, r).find(text) != std::string::npos) return r;
    return 0;
}

std::string named(std::size_t i) { return "question " + std::to_string(i + 1) + ": " + std::string(selfTestQuestions[i].text); }

// Every right answer rests on its page: what the question says the page
// shows is there, word for word, when that lesson stops at that page.
TEST(SelfTestQuestions, EachCitedPageShowsWhatTheRightAnswerRestsOn)
{
    for (std::size_t i = 0; i < selfTestQuestions.size(); ++i) {
        const Question& q = selfTestQuestions[i];
        SCOPED_TRACE(named(i));
        const Screen& page = citedPage(q);
        ASSERT_TRUE(Run::atContinuePrompt(page));
        for (std::string_view evidence : q.evidence)
            if (!evidence.empty()) {
                EXPECT_NE(rowShowing(page, evidence), 0) << "not on lesson " << q.lesson << " page " << q.page << ": " << evidence;
            }
        EXPECT_EQ(page.mode() == ScreenMode::Graphics && rowShowing(page, "plasma pH") != 0, q.diagram != QuestionDiagram::None)
            << "a diagram question cites a diagram page, and only it";
    }
}

// The diagram of a question is its page without the caption and the result
// labels: every other pixel as the lesson left it, and those cells blank.
TEST(SelfTestQuestions, DiagramIsTheLessonPageWithoutCaptionAndResultLabels)
{
    int diagrams = 0;
    for (std::size_t i = 0; i < selfTestQuestions.size(); ++i) {
        const Question& q = selfTestQuestions[i];
        if (q.diagram == QuestionDiagram::None) continue;
        ++diagrams;
        SCOPED_TRACE(named(i));
        const Screen& lesson = citedPage(q);
        test::Run r;
        drawQuestionDiagram(r.t, q);
        const Screen& drawn = r.t.screen();
        ASSERT_EQ(drawn.mode(), ScreenMode::Graphics);

        // The cells the lesson wrote its captions into, and the prompt's.
        const LessonDiagrams& captions = diagramsOf(disturbanceOf(q.lesson));
        std::set<std::pair<int, int>> left;
        const auto leave = [&](int row, int from, std::size_t length) {
            for (int c = from; c < from + static_cast<int>(length); ++c) left.insert({row, c});
        };
        if (q.diagram == QuestionDiagram::Uncompensated) {
            leave(2, 22, captions.uncompensated.size());
        } else {
            std::size_t length = 0;
            for (const CaptionPiece& piece : captions.compensation) length += piece.text.size();
            leave(2, captions.compensationColumn, length);
            for (const EndCaption& end : captions.endCaptions) leave(end.row, 40, end.text.size());
        }
        leave(25, 26, 27);

        int differing = 0;
        for (int y = 0; y < Screen::height; ++y)
            for (int x = 0; x < Screen::width; ++x) {
                const bool inLeftCell = left.contains({y / Screen::cellHeight + 1, x / Screen::cellWidth + 1});
                if (inLeftCell) {
                    if (y / Screen::cellHeight + 1 != 25) {
                        EXPECT_EQ(drawn.pixel(x, y), 0) << "caption or label drawn at " << x << "," << y;
                    }
                    differing += drawn.pixel(x, y) != lesson.pixel(x, y);
                } else if (drawn.pixel(x, y) != lesson.pixel(x, y)) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(drawn.pixel(x, y)) << ", the lesson's " << int(lesson.pixel(x, y));
                    return;
                }
            }
        EXPECT_GT(differing, 0) << "the lesson's caption is what is left out";
        EXPECT_EQ(drawn.palette(), lesson.palette());
        // The line ends where the lesson's ends, so it says what the caption did.
        EXPECT_EQ(penOf(drawn), penOf(lesson));
        EXPECT_NE(drawn.pixel(penOf(drawn).x, penOf(drawn).y), 0);
    }
    EXPECT_EQ(diagrams, 2);
}

TEST(SelfTestQuestions, ThreeALessonEachWithFourAnswersThatFitTheirPages)
{
    std::map<int, int> perLesson;
    std::map<int, int> rightAt;
    std::set<std::string_view> kinds;
    for (std::size_t i = 0; i < selfTestQuestions.size(); ++i) {
        const Question& q = selfTestQuestions[i];
        SCOPED_TRACE(named(i));
        ++perLesson[q.lesson];
        ++rightAt[q.right];
        ASSERT_GE(q.right, 1);
        ASSERT_LE(q.right, 4);
        EXPECT_EQ(std::set<std::string_view>(q.answers.begin(), q.answers.end()).size(), 4u) << "four different answers";
        // "     1. " before an answer, one line; the question and the reason
        // in the rows their pages give them.
        for (std::string_view a : q.answers) EXPECT_LE(8 + a.size(), 79u) << a;
        EXPECT_LE(wrapped(q.text, 73).size(), 4u);
        EXPECT_LE(wrapped(q.reason, 73).size(), 6u);
        if (q.diagram != QuestionDiagram::None) {
            EXPECT_LE(q.text.size() + 18, 76u) << "beside its number, on the row of the caption";
        }
        EXPECT_FALSE(q.evidence[0].empty());
    }
    EXPECT_EQ(perLesson, (std::map<int, int>{{1, 3}, {2, 3}, {3, 3}, {4, 3}}));
    // Right answers are not always in the same place.
    for (int at = 1; at <= 4; ++at) EXPECT_GE(rightAt[at], 2) << "answer " << at;
}

} // namespace
} // namespace acidbase::test
