#include "quiz/self_test.hpp"

#include <algorithm>

#include "kit/diagram.hpp"
#include "kit/pacing.hpp"

namespace acidbase {
namespace {

// The menu's prompt, asking for an answer instead of a choice: the digits
// typed appear where they do at the menu.
constexpr std::string_view answerPrompt = "                    TYPE THE NUMBER OF YOUR ANSWER  ";

// Texts start in column 4, as the lessons' explanations do, and end by
// column 76.
constexpr std::string_view indent = "   ";
constexpr std::size_t textWidth = 76;

std::string centred(std::string_view text)
{
    constexpr std::size_t width = Screen::columns;
    const std::size_t left = text.size() < width ? (width - text.size()) / 2 : 0;
    return std::string(left, ' ') + std::string(text);
}

std::string questionHeading(std::size_t index)
{
    return "QUESTION " + std::to_string(index + 1) + " OF " + std::to_string(selfTestQuestions.size());
}

// A text page: white on the lessons' black (8) or blue (1), its heading
// centred on row 1, the cursor under the blank row after it.
void openPage(Tutorial& t, int background, std::string_view heading)
{
    t.setMode(ScreenMode::Text);
    t.setColor(15, background);
    t.clear();
    t.printLine(centred(heading));
    t.printLine("");
}

// Prints `text` broken into lines from the cursor's row, each indented.
void printWrapped(Tutorial& t, std::string_view text)
{
    for (const std::string& line : wrapped(text, textWidth - indent.size())) t.printLine(std::string(indent) + line);
}

std::string pagesText(const std::vector<int>& pages)
{
    std::string s = pages.size() == 1 ? "page " : "pages ";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) s += i + 1 == pages.size() ? " and " : ", ";
        s += std::to_string(pages[i]);
    }
    return s;
}

// A diagram question's picture first, on its own page, the question where
// the lesson's caption stood; the answers follow on the text screen, where
// the number is typed as at the menu.
void diagramPage(Tutorial& t, std::size_t index)
{
    const Question& q = selfTestQuestions[index];
    drawQuestionDiagram(t, q);
    t.setColor(15);
    const std::string heading = "Question " + std::to_string(index + 1) + " of " + std::to_string(selfTestQuestions.size()) + ": " + std::string(q.text);
    t.locate(2, static_cast<int>(centred(heading).size() - heading.size()) + 1);
    t.printLine(heading);
    continuePrompt(t);
}

void questionPage(Tutorial& t, std::size_t index)
{
    const Question& q = selfTestQuestions[index];
    openPage(t, 8, questionHeading(index));
    printWrapped(t, q.text);
    t.setColor(14);
    for (std::size_t a = 0; a < q.answers.size(); ++a) {
        t.locate(8 + 2 * static_cast<int>(a), 1);
        t.printLine(std::string(indent) + "  " + std::to_string(a + 1) + ". " + std::string(q.answers[a]));
    }
    t.setColor(15);
    t.locate(20, 1);
}

} // namespace

int SelfTestResult::right() const
{
    int n = 0;
    for (std::size_t i = 0; i < answers.size() && i < selfTestQuestions.size(); ++i)
        if (answers[i] == selfTestQuestions[i].right) ++n;
    return n;
}

std::vector<SelfTestResult::Revisit> SelfTestResult::worthSeeingAgain() const
{
    std::vector<Revisit> out;
    for (int lesson = 1; lesson <= 4; ++lesson) {
        Revisit r{lesson, {}};
        for (std::size_t i = 0; i < answers.size() && i < selfTestQuestions.size(); ++i) {
            const Question& q = selfTestQuestions[i];
            if (q.lesson == lesson && answers[i] != q.right) r.pages.push_back(q.page);
        }
        if (r.pages.empty()) continue;
        std::sort(r.pages.begin(), r.pages.end());
        r.pages.erase(std::unique(r.pages.begin(), r.pages.end()), r.pages.end());
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<std::string> wrapped(std::string_view text, std::size_t width)
{
    std::vector<std::string> lines;
    std::string line;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
        if (word.empty()) continue;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(std::move(line));
            line.clear();
        }
        // A word longer than a line is cut, so no line is ever too long.
        std::string_view rest = word;
        if (!line.empty()) line += ' ';
        while (line.size() + rest.size() > width) {
            const std::size_t room = width - line.size();
            line.append(rest.substr(0, room));
            lines.push_back(std::move(line));
            line.clear();
            rest.remove_prefix(room);
        }
        line.append(rest);
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::string whereToLook(const LessonNames& names, const Question& q)
{
    return "Lesson " + std::to_string(q.lesson) + ", page " + std::to_string(q.page) + " (" +
           std::string(names[static_cast<std::size_t>(q.lesson - 1)]) + ")";
}

void drawQuestionDiagram(Tutorial& t, const Question& q)
{
    const LessonDiagrams& diagrams = diagramsOf(disturbanceOf(q.lesson));
    if (q.diagram == QuestionDiagram::Uncompensated) drawUncompensatedDiagram(t, diagrams, DiagramWords::Left);
    if (q.diagram == QuestionDiagram::Compensation) drawCompensationDiagram(t, diagrams, DiagramWords::Left);
}

void selfTestFirstPage(Tutorial& t)
{
    openPage(t, 1, "CHECK YOURSELF");
    printWrapped(t, "Twelve questions on the four lessons, three on each. Each question has four answers: type the number of "
                    "the one you think right, then press Enter.");
    t.printLine("");
    printWrapped(t, "After each answer you see the right one, why it is right, and the lesson page that shows it. At the end "
                    "you see your score and the lessons worth seeing again.");
    t.printLine("");
    t.setColor(7);
    printWrapped(t, "At any time the function key F10 brings you back to this page.");
    t.setColor(15);
    continuePrompt(t);
}

int askQuestion(Tutorial& t, std::size_t index)
{
    if (selfTestQuestions[index].diagram != QuestionDiagram::None) diagramPage(t, index);
    // Any other number shows the question again, as the menu shows itself
    // again; a line that is no number is asked again below it.
    for (;;) {
        questionPage(t, index);
        const int answer = t.inputInteger(answerPrompt);
        if (answer >= 1 && answer <= static_cast<int>(selfTestQuestions[index].answers.size())) return answer;
    }
}

void showAnswer(Tutorial& t, const LessonNames& names, std::size_t index, int answer)
{
    const Question& q = selfTestQuestions[index];
    openPage(t, 1, questionHeading(index));
    if (answer == q.right) {
        t.setColor(10);
        t.printLine(std::string(indent) + "Right.");
    } else {
        t.setColor(12);
        t.printLine(std::string(indent) + "Not right: you answered " + std::to_string(answer) + ".");
    }
    t.setColor(15);
    t.printLine("");
    t.printLine(std::string(indent) + "The right answer:");
    t.printLine(std::string(indent) + "  " + std::to_string(q.right) + ". " + std::string(q.answers[static_cast<std::size_t>(q.right - 1)]));
    t.printLine("");
    printWrapped(t, q.reason);
    t.printLine("");
    t.setColor(14);
    t.printLine(std::string(indent) + "Where to look again: " + whereToLook(names, q));
    t.setColor(15);
    continuePrompt(t);
}

void showScore(Tutorial& t, const LessonNames& names, const SelfTestResult& result, const std::function<void(int right, int total)>& scored)
{
    openPage(t, 1, "CHECK YOURSELF: YOUR SCORE");
    t.locate(5, 1);
    t.printLine(centred("You answered " + std::to_string(result.right()) + " of " + std::to_string(result.total()) + " questions right."));
    t.locate(8, 1);
    const std::vector<SelfTestResult::Revisit> again = result.worthSeeingAgain();
    if (again.empty()) {
        t.printLine(std::string(indent) + "Every answer was right.");
    } else {
        t.printLine(std::string(indent) + "Lessons worth seeing again:");
        t.printLine("");
        t.setColor(14);
        for (const SelfTestResult::Revisit& r : again)
            t.printLine(std::string(indent) + "  Lesson " + std::to_string(r.lesson) + ", " +
                        std::string(names[static_cast<std::size_t>(r.lesson - 1)]) + ": " + pagesText(r.pages));
        t.setColor(15);
    }
    if (scored) scored(result.right(), result.total());
    continuePrompt(t);
}

SelfTestResult runSelfTest(Tutorial& t, const LessonNames& names, const std::function<void(int right, int total)>& scored)
{
    selfTestFirstPage(t);
    SelfTestResult result;
    for (std::size_t i = 0; i < selfTestQuestions.size(); ++i) {
        result.answers.push_back(askQuestion(t, i));
        showAnswer(t, names, i, result.answers.back());
    }
    showScore(t, names, result, scored);
    return result;
}

} // namespace acidbase
