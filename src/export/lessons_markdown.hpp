#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "export/lesson_pages.hpp"

namespace acidbase {

// The files of a page's picture: 640x350, or the 4:3 picture at 1280x960.
std::string pictureFileName(const LessonPage& page, bool fourThirds);
// The same for any picture of the handouts, by the name's first part.
std::string pictureFileName(std::string_view stem, bool fourThirds);

// A text of the lessons as Markdown shows it, nothing in it read as markup.
std::string markdownEscaped(std::string_view text);

// lessons.md: every page's texts in order, each with its pictures linked;
// a diagram page by its captions and its labels.
std::string lessonsMarkdown(const std::vector<LessonPage>& pages);

} // namespace acidbase
