#include "shell/lessons.hpp"

#include "chapters/chapters.hpp"

namespace acidbase {

// Names may have at most 28 characters, the width itemLabel pads them to.
const std::array<MenuLesson, 4> menuLessons{{
    {1, "Respiratory Acidosis", respiratoryAcidosisChapter},
    {2, "Respiratory Alkalosis", respiratoryAlkalosisChapter},
    {3, "Metabolic Acidosis", nonRespiratoryAcidosisChapter},
    {4, "Metabolic Alkalosis", nonRespiratoryAlkalosisChapter},
}};

LessonNames menuLessonNames()
{
    LessonNames names;
    for (const MenuLesson& lesson : menuLessons) names[static_cast<std::size_t>(lesson.number - 1)] = lesson.menuName;
    return names;
}

} // namespace acidbase
