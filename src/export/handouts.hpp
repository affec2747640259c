#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "export/lesson_pages.hpp"
#include "export/lessons_markdown.hpp"

namespace acidbase {

struct ExportResult {
    bool ok = true;
    std::string error;  // one line, when not ok; names in it as a message shows them
};

// Where an export stands, for the test seam below.
enum class ExportStep {
    Locked,   // the folder is made and locked, nothing written yet
    Written,  // temporary file `index` is written
    Placing,  // file `index` is about to be put in place
    Placed,   // every file is in place, the replaced ones not yet let go
};
// Called on the exporting thread at each step; an errno value other than 0
// makes that step fail as if the system had refused it. Tests use it to
// stop or fail an export at a known point; the program passes none.
using ExportSeam = std::function<int(ExportStep, std::size_t index)>;

// Runs the four lessons and writes their pictures and lessons.md into
// `dir`, made if missing. One export at a time writes into a folder (a
// second one fails at once). Files already there are kept and nothing is
// written unless `force`, and then either all are replaced or none is.
// Every file goes to a temporary name first and is put in place once all
// are written; a failure (a file over the size limit included), or SIGINT,
// SIGTERM, SIGHUP or SIGQUIT, leaves the folder as it was (and removes the
// folders the export made).
ExportResult exportHandouts(const std::filesystem::path& dir, bool force, ConsoleOptions options, const ExportSeam& seam = {});

} // namespace acidbase
