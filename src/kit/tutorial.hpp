#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.hpp"

namespace acidbase {

// The console together with the tutorial's globals, which live for the
// whole run and are passed to every script.
class Tutorial : public Console {
public:
    using Console::Console;

    // Cells 1 to 12 (index 0 is unused); chapter k marks cell k.
    std::array<char, 13> completionMarks{};
    std::int16_t menuChoice = 0;
    std::int16_t pauseTenths = 0;
    std::string captionText;
    // What the lines of the diagram on screen did, said again in few words
    // at its prompt for those who cannot see it.
    std::vector<std::string> diagramSummary;
};

inline constexpr char completionMark = '\x01';  // ☺

} // namespace acidbase
