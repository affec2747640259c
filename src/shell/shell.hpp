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
    // The self-test's score, told as it is shown.
    std::function<void(int right, int total)> selfTestScored;
};

// Where a run begins: the title and the lessons' menu, or the self-test,
// after whose score the program ends as the menu's choice 5 ends it, or the
// lessons' menu follows (the web page, which stays open).
struct Start {
    bool selfTest = false;
    bool menuAfterSelfTest = false;
};
int runTutorial(Host& host, ConsoleOptions options, const LessonRecord& record, Start start = {});
int runTutorial(Tutorial& t, const LessonRecord& record, Start start = {});

// The pieces, for tests that start part-way.
void startUp(Tutorial& t);
void titleScreen(Tutorial& t);
void mainMenu(Tutorial& t);
[[noreturn]] void exitToParentMenu(Tutorial& t);

} // namespace acidbase
