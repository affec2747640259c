#pragma once
#include <string>

#include "console/screen.hpp"

namespace acidbase::test {

// The pixels as colour runs, a line a pixel row: "c*n c*n ...", with the
// palette on the first line. A diagram page takes a few kilobytes.
std::string pixelRuns(const Screen& screen);

// Compares the screen's pixels with tests/golden/<name>.runs. When they
// differ, writes the actual runs and a viewable <name>.actual.ppm to the
// working directory and returns their paths in the message. With
// ACIDBASE_UPDATE_GOLDEN=1 in the environment it writes the golden file.
// ACIDBASE_UPDATE_GOLDEN=1: golden files are being rewritten on purpose.
bool updatingGolden();

struct GoldenResult {
    bool same;
    std::string message;
};
GoldenResult compareGolden(const Screen& screen, const std::string& name);

} // namespace acidbase::test
