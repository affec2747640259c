#pragma once
#include <array>
#include <string_view>

#include "kit/diagram.hpp"

namespace acidbase {

// What a question shows beside its text: nothing, or the lesson's own
// diagram page as it stands at its prompt, its caption and result labels
// left out (they would give the answer away).
enum class QuestionDiagram { None, Uncompensated, Compensation };

// One question of the self-test. Everything its right answer rests on is on
// the lesson page it cites, and `evidence` is what that page says of it,
// word for word as the page shows it (the diagram's own caption, for a
// diagram question); a second piece may be empty.
struct Question {
    int lesson;  // the menu's number, 1-4
    int page;    // of that lesson, from 1
    QuestionDiagram diagram;
    std::string_view text;
    std::array<std::string_view, 4> answers;
    int right;  // 1-4
    std::string_view reason;
    std::array<std::string_view, 2> evidence;
};

// The lesson whose diagram a question shows is drawn as its disturbance.
constexpr Disturbance disturbanceOf(int lesson) { return static_cast<Disturbance>(lesson - 1); }

// Three a lesson, in a fixed order that mixes the lessons, so that a run can
// be repeated and no question's place gives its answer away.
extern const std::array<Question, 12> selfTestQuestions;

} // namespace acidbase
