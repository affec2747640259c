#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "export/lesson_pages.hpp"
#include "export/lessons_markdown.hpp"

namespace acidbase {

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
