#include <gtest/gtest.h>

#include <string>

#include "export/lessons_markdown.hpp"
#include "export/self_test_sheet.hpp"
#include "shell/lessons.hpp"

namespace acidbase {
namespace {

const LessonNames names = menuLessonNames();

// Where `text` stands in `md` after `from`, or fails saying what it looked for.
std::size_t after(const std::string& md, std::size_t from, const std::string& text)
{
    const std::size_t at = md.find(text, from);
    EXPECT_NE(at, std::string::npos) << "not after " << from << ": " << text;
    return at == std::string::npos ? from : at + text.size();
}

// A teacher prints it: every question in the self-test's order with its four
// answers numbered as the program numbers them, the diagram questions with
// their pictures, then the key.
TEST(SelfTestSheet, QuestionsInOrderThenTheKey)
{
    const std::string md = selfTestMarkdown(names);
    std::size_t at = 0;
    for (std::size_t i = 0; i < selfTestQuestions.size(); ++i) {
        const Question& q = selfTestQuestions[i];
        SCOPED_TRACE("question " + std::to_string(i + 1));
        at = after(md, at, "\n## Question " + std::to_string(i + 1) + "\n\n");
        if (q.diagram != QuestionDiagram::None) at = after(md, at, "](" + selfTestPictureName(i + 1, false) + ")\n\n[The picture at 1280x960](" +
                                                                       selfTestPictureName(i + 1, true) + ")\n\n");
        at = after(md, at, markdownEscaped(q.text) + "\n\n");
        for (std::size_t a = 0; a < 4; ++a) at = after(md, at, std::to_string(a + 1) + ". " + markdownEscaped(q.answers[a]) + "\n");
    }
    at = after(md, at, "\n## Answer key\n\n");
    for (std::size_t i = 0; i < selfTestQuestions.size(); ++i) {
        const Question& q = selfTestQuestions[i];
        at = after(md, at, "- **Question " + std::to_string(i + 1) + ": " + std::to_string(q.right) + ".** ");
        at = after(md, at, markdownEscaped(q.reason) + " See " + markdownEscaped(whereToLook(names, q)) + ".\n");
    }
    EXPECT_EQ(at, md.size()) << "nothing after the key";
    // The brackets of [H+] are text, not a link.
    EXPECT_NE(md.find("\\[H+\\] rises and \\[HCO3-\\] rises"), std::string::npos);
}

TEST(SelfTestSheet, APictureForEachDiagramQuestionNamedAsThePagesAre)
{
    const std::vector<SheetPicture> pictures = selfTestPictures();
    std::vector<std::size_t> numbers;
    for (const SheetPicture& p : pictures) {
        numbers.push_back(p.question);
        EXPECT_NE(selfTestQuestions.at(p.question - 1).diagram, QuestionDiagram::None);
        EXPECT_EQ(p.screen.mode(), ScreenMode::Graphics);
    }
    EXPECT_EQ(numbers, (std::vector<std::size_t>{9, 11}));
    EXPECT_EQ(selfTestPictureName(9, false), "self-test-question9-640x350.png");
    EXPECT_EQ(selfTestPictureName(11, true), "self-test-question11-1280x960.png");
}

} // namespace
} // namespace acidbase
