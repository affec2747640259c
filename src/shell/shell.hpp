#pragma once
#include <string_view>

#include "console/console.hpp"
#include "console/host.hpp"
#include "kit/tutorial.hpp"

namespace acidbase {

inline constexpr std::string_view programVersion = ACIDBASE_VERSION;

// Runs the tutorial on a host from start-up to its end; the exit status.
int runTutorial(Host& host, ConsoleOptions options = {});
// The same on a tutorial made by the caller, so tests can look at its state.
int runTutorial(Tutorial& t);

// The pieces, for tests that start part-way.
void startUp(Tutorial& t);
void titleScreen(Tutorial& t);
void mainMenu(Tutorial& t);
[[noreturn]] void exitToParentMenu(Tutorial& t);

} // namespace acidbase
