#pragma once
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/tutorial.hpp"
#include "quiz/questions.hpp"

namespace acidbase {

// The lessons' names as the menu shows them, lessons 1 to 4.
using LessonNames = std::array<std::string_view, 4>;

// How a self-test went: what was answered to each question, in order.
struct SelfTestResult {
    std::vector<int> answers;  // 1-4, one a question

    int right() const;
    int total() const { return static_cast<int>(answers.size()); }
    // The lessons with a wrong answer, each with the pages those answers
    // cite, in lesson and page order.
    struct Revisit {
        int lesson;
        std::vector<int> pages;
    };
    std::vector<Revisit> worthSeeingAgain() const;
};

// The self-test on the console, in the lessons' colours: its first page,
// each question with its page and its answer, then the score, closed by the
// continue prompt. `scored` is told the score as it is shown. The menu key
// unwinds it like a lesson; whoever catches it starts it again from its
// first page.
SelfTestResult runSelfTest(Tutorial& t, const LessonNames& names, const std::function<void(int right, int total)>& scored = {});

// The pieces, for tests that start part-way. askQuestion takes answers until
// one is 1 to 4.
void selfTestFirstPage(Tutorial& t);
int askQuestion(Tutorial& t, std::size_t index);
void showAnswer(Tutorial& t, const LessonNames& names, std::size_t index, int answer);
void showScore(Tutorial& t, const LessonNames& names, const SelfTestResult& result,
               const std::function<void(int right, int total)>& scored = {});

// "Lesson 1, page 4 (Respiratory Acidosis)": where a question's answer is
// shown.
std::string whereToLook(const LessonNames& names, const Question& q);

// `text` in lines of at most `width` characters, broken at blanks.
std::vector<std::string> wrapped(std::string_view text, std::size_t width);

// The diagram of a question, drawn as its lesson draws it on that page but
// without the caption and the result labels; nothing for a text question.
void drawQuestionDiagram(Tutorial& t, const Question& q);

} // namespace acidbase
