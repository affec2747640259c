#pragma once
#include <filesystem>

#include "console/console.hpp"
#include "export/folder_writer.hpp"

namespace acidbase {

// Runs the four lessons and writes the handouts (handout_files.hpp) into
// `dir`, the pictures as PNG, as writeFolder does.
ExportResult exportHandouts(const std::filesystem::path& dir, ConsoleOptions options, const FolderWrite& how = {});

} // namespace acidbase
