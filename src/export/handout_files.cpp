#include "export/handout_files.hpp"

#include <memory>

#include "export/lesson_pages.hpp"
#include "export/lessons_markdown.hpp"
#include "export/self_test_sheet.hpp"
#include "shell/lessons.hpp"

namespace acidbase {

std::vector<HandoutFile> handoutFiles(ConsoleOptions options)
{
    const auto pages = std::make_shared<const std::vector<LessonPage>>(lessonPages(options));
    std::vector<HandoutFile> files;
    for (std::size_t i = 0; i < pages->size(); ++i) {
        const LessonPage& page = (*pages)[i];
        files.push_back({pictureFileName(page, false), [pages, i] { return screenImage((*pages)[i].screen); }, {}});
        files.push_back({pictureFileName(page, true), [pages, i] { return fourThirdsImage(screenImage((*pages)[i].screen)); }, {}});
    }
    files.push_back({"lessons.md", {}, [pages] { return lessonsMarkdown(*pages); }});
    // The self-test's sheet, its diagram questions' pictures beside it.
    const auto diagrams = std::make_shared<const std::vector<SheetPicture>>(selfTestPictures(options));
    for (std::size_t i = 0; i < diagrams->size(); ++i) {
        const std::size_t question = (*diagrams)[i].question;
        files.push_back({selfTestPictureName(question, false), [diagrams, i] { return screenImage((*diagrams)[i].screen); }, {}});
        files.push_back({selfTestPictureName(question, true), [diagrams, i] { return fourThirdsImage(screenImage((*diagrams)[i].screen)); }, {}});
    }
    files.push_back({"self-test.md", {}, [] { return selfTestMarkdown(menuLessonNames()); }});
    return files;
}

} // namespace acidbase
