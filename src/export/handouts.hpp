#pragma once
#include <string>

#include "console/console.hpp"

namespace acidbase {

struct ExportResult {
    bool ok = true;
    std::string error;  // one line, when not ok
};

ExportResult exportHandouts(const std::string& dir, bool force, ConsoleOptions options);

} // namespace acidbase
