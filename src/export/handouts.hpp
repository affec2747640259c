#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "export/lesson_pages.hpp"

namespace acidbase {

// The files of a page's picture: 640x350, or the 4:3 picture at 1280x960.
std::string pictureFileName(const LessonPage& page, bool fourThirds);

// lessons.md: every page's texts in order, each with its pictures linked;
// a diagram page by its captions and its labels.
std::string lessonsMarkdown(const std::vector<LessonPage>& pages);

struct ExportResult {
    bool ok = true;
    std::string error;  // one line, when not ok
};

// Runs the four lessons and writes their pictures and lessons.md into
// `dir`, made if missing. Files already there are kept and nothing is
// written unless `force`. Every file goes to a temporary name first and is
// renamed once all are written, so a failure leaves no file half-written.
ExportResult exportHandouts(const std::filesystem::path& dir, bool force, ConsoleOptions options);

} // namespace acidbase
