#pragma once
#include <array>
#include <string_view>

#include "kit/tutorial.hpp"
#include "quiz/self_test.hpp"

namespace acidbase {

// A lesson as the main menu offers it: the number typed for it (also its
// completion mark's cell), the name the menu shows, and the chapter it runs.
struct MenuLesson {
    int number;
    std::string_view menuName;
    void (*chapter)(Tutorial&);
};

// The four, in menu order; the menu, the handouts and the tests take them
// from here.
extern const std::array<MenuLesson, 4> menuLessons;

// Their names, lessons 1 to 4, as the self-test and its sheet cite them.
LessonNames menuLessonNames();

// The menu's number that leaves the program.
inline constexpr int exitChoice = 5;

} // namespace acidbase
