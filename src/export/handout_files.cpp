#include "export/handout_files.hpp"

#include <memory>

#include "export/lesson_pages.hpp"
#include "export/lessons_markdown.hpp"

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
    return files;
}

} // namespace acidbase
