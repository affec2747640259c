#pragma once
#include <string>
#include <vector>

#include "export/lesson_pages.hpp"

namespace acidbase {

// The files of a page's picture: 640x350, or the 4:3 picture at 1280x960.
std::string pictureFileName(const LessonPage& page, bool fourThirds);

// lessons.md: every page's texts in order, each with its pictures linked;
// a diagram page by its captions and its labels.
std::string lessonsMarkdown(const std::vector<LessonPage>& pages);

} // namespace acidbase
