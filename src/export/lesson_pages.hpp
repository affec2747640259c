#pragma once
#include <string>
#include <vector>
#include <vector>

#include "console/console.hpp"
#include "console/screen.hpp"

namespace acidbase {

// One page of a lesson as it stands at its continue prompt.
struct LessonPage {
    int lesson;              // 1-4, the menu's number
    std::string lessonName;  // as the menu shows it
    int page;                // from 1
    Screen screen;
    std::vector<std::string> described;  // what the page's drawing did, in words
};

// Runs the whole program on a virtual clock, choosing each lesson in turn
// and going on at every prompt, and keeps every lesson page. Throws
// std::runtime_error if the program does not go the expected way.
std::vector<LessonPage> lessonPages(ConsoleOptions options = {});

} // namespace acidbase
