#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/screen.hpp"
#include "quiz/self_test.hpp"

namespace acidbase {

// A diagram question's picture as the self-test shows it, without the
// question written on it: the lesson page's diagram without its caption and
// result labels.
struct SheetPicture {
    std::size_t question;  // from 1, as the self-test numbers them
    Screen screen;
};
std::vector<SheetPicture> selfTestPictures(ConsoleOptions options = {});

// The files of a question's picture, named as the lesson pages' are.
std::string selfTestPictureName(std::size_t question, bool fourThirds);

// self-test.md: the questions in the self-test's order with their answers,
// the diagram questions with their pictures, and the answer key at the end
// with the reasons and the pages cited; for a teacher to print.
std::string selfTestMarkdown(const LessonNames& names);

} // namespace acidbase
