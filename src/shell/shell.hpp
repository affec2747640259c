#pragma once
#include <array>
#include <functional>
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

// What the surroundings keep of the lessons from one run to the next (a
// learning platform does): the lessons finished in earlier runs are marked
// at the menu from the start, and each lesson is told as it is finished.
struct LessonRecord {
    std::array<bool, 5> finishedBefore{};  // lessons 1 to 4
    std::function<void(int lesson)> lessonFinished;
};
int runTutorial(Host& host, ConsoleOptions options, const LessonRecord& record);
int runTutorial(Tutorial& t, const LessonRecord& record);

// The pieces, for tests that start part-way.
void startUp(Tutorial& t);
void titleScreen(Tutorial& t);
void mainMenu(Tutorial& t);
[[noreturn]] void exitToParentMenu(Tutorial& t);

} // namespace acidbase
