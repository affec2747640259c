#include "export/self_test_sheet.hpp"

#include "export/lessons_markdown.hpp"
#include "hosts/headless/headless_host.hpp"

namespace acidbase {

std::vector<SheetPicture> selfTestPictures(ConsoleOptions options)
{
    std::vector<SheetPicture> pictures;
    for (std::size_t i = 0; i < selfTestQuestions.size(); ++i) {
        const Question& q = selfTestQuestions[i];
        if (q.diagram == QuestionDiagram::None) continue;
        headless::HeadlessHost host;
        Tutorial t(host, options);
        drawQuestionDiagram(t, q);
        pictures.push_back({i + 1, t.screen()});
    }
    return pictures;
}

std::string selfTestPictureName(std::size_t question, bool fourThirds)
{
    return pictureFileName("self-test-question" + std::to_string(question), fourThirds);
}

std::string selfTestMarkdown(const LessonNames& names)
{
    const std::size_t count = selfTestQuestions.size();
    std::string md = "# Check yourself: the self-test\n\n"
                     "The " + std::to_string(count) + " questions of the self-test (`acidbase --quiz`) in the order it asks "
                     "them, three on each lesson. Each has one right answer; the answer key, with the reasons and the "
                     "lesson pages that show them, is at the end.\n\n";
    for (std::size_t i = 0; i < count; ++i) {
        const Question& q = selfTestQuestions[i];
        md += "## Question " + std::to_string(i + 1) + "\n\n";
        if (q.diagram != QuestionDiagram::None) {
            md += "![" + markdownEscaped("The diagram of question " + std::to_string(i + 1)) + "](" + selfTestPictureName(i + 1, false) + ")\n\n";
            md += "[The picture at 1280x960](" + selfTestPictureName(i + 1, true) + ")\n\n";
        }
        md += markdownEscaped(q.text) + "\n\n";
        for (std::size_t a = 0; a < q.answers.size(); ++a) md += std::to_string(a + 1) + ". " + markdownEscaped(q.answers[a]) + "\n";
        md += "\n";
    }
    md += "## Answer key\n\n";
    for (std::size_t i = 0; i < count; ++i) {
        const Question& q = selfTestQuestions[i];
        md += "- **Question " + std::to_string(i + 1) + ": " + std::to_string(q.right) + ".** " +
              markdownEscaped(q.answers[static_cast<std::size_t>(q.right - 1)]) + ". " + markdownEscaped(q.reason) + " See " +
              markdownEscaped(whereToLook(names, q)) + ".\n";
    }
    return md;
}

} // namespace acidbase
