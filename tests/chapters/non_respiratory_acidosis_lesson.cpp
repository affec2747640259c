/*
 * Holds the expected course of the lesson on metabolic acidosis as one constant table, with no
 * checking code of its own. Five pages follow in playing order, each joining the text that should
 * stand at its prompt to its seconds of waiting, its sounds and the lines traced on it. After the
 * pages come key presses that shorten a wait, then named moments that pick a page by its number,
 * counted from 1. Adding or moving a page therefore means renumbering those moments. The alkalosis
 * lesson fills the same structure with the opposite shift.
 */
#include "chapters/lesson.hpp"
#include "kit/banner.hpp"

namespace acidbase::test::lesson {

// The table is built on the first call and every later call returns the same object. That first
// call reads menuLessons, the block letters and the diagram helpers, so they must be ready by
// then. Index 2 is the third menu entry, since the array counts from zero.
const Lesson& nonRespiratoryAcidosis()
{
    // Pieces are laid down in order, so the blinking H+ must follow banner(), whose rows 15 to 18
    // it covers. Colours of 16 and up blink: 20 is 16 + 4, blinking red. Tones and lines must
    // agree: tones(59, 40) is 20 falling tones for the 20 rows from 175 to 195, and tones(59, 42)
    // is 18 for the rows from 195 to 213. The second segment starts where the first ends. In the
    // shortened waits, a key at 1.0 saves 4 - 1 = 3 seconds, and one at 10.0 saves 12 - 10 = 2,
    // each pressed in a run of its own.
    static const Lesson lesson{
        "NonRespiratoryAcidosis",
        menuLessons[2],
        "Uncompensated Non-Respiratory Acidosis",
        {
            {"mechanism", false, 8, 15,
             Pieces{
                 {1, 1, "                  NON-RESPIRATORY (METABOLIC) ACIDOSIS", 15},
                 {3, 1, "Any addition of H+ other than by changes in respiration are often referred", 15},
                 {4, 1, "to as a METABOLIC ACIDOSIS, although the term NON-RESPIRATORY ACIDOSIS is ", 15},
                 {5, 1, "   better since the H+ may come by non-metabolic routes such as orally.", 15},
                 {7, 1, "         Thus there is a direct rise in tissue [H+] (a fall in pH).", 15},
                 {9, 1, "               This forces the equilibrium to shift to the left...", 15},
                 {12, 27, "<---------------------", 20},
                 {13, 52, "↓", 26},
             } + banner() +
                 Pieces{
                     // The climbing line's last pass leaves the banner's H+
                     // blinking red, and the blank after it on row 17; below,
                     // the green blanks it wrote on its way up.
                     {15, 70, hPlusBlock[0], 20},
                     {16, 70, hPlusBlock[1], 20},
                     {17, 70, hPlusBlock[2], 20},
                     {18, 70, hPlusBlock[3], 20},
                     {17, 78, " ", 20},
                     {19, 70, "         ", 2},
                     {20, 70, "         ", 2},
                     {21, 70, "         ", 2},
                     {22, 70, "         ", 2},
                     {21, 1, "    ... buffering the H+ to some extent, but reducing [HCO3-]. ", 15},
                     // The trailing blanks cover the "additional H+" label.
                     {23, 9, " This is shown on a pH/bicarbonate diagram on the next page          ", 14},
                     {25, 26, prompt, 14},
                 },
             39},
            {"uncompensated diagram", true, 8, 15,
             diagramFrame() + Pieces{{2, 22, "Uncompensated Non-Respiratory Acidosis", 15}, {25, 26, prompt, 15}}, 0,
             tones(59, 40), {{normalPoint, {280, 195}, 12}}},
            {"compensation", false, 1, 15,
             Pieces{
                 {1, 1, "                    COMPENSATION for Non-Respiratory Acidosis", 15},
                 {3, 1, "   A fall in pH, sensed by the peripheral chemoreceptors, is a powerful", 15},
                 {4, 1, "  stimulus to respiration. The prompt increase in ventilation 'blows off'", 15},
                 {5, 1, "      Carbon Dioxide, pulling the equilibrium further to the left.", 15},
                 {7, 1, "  This tends to restore the pH towards normal, causing both H+ and HCO3-", 15},
                 {8, 1, "  to fall together.", 15},
                 {12, 7, "↑", 30},
                 {13, 5, "lungs", 11},
                 {13, 29, "<----------------", 14},
             } + banner() +
                 Pieces{
                     {20, 52, "↓                   ↓", 30},
                     {22, 1, "   On the pH/bicarbonate diagram we can now show RESPIRATORY COMPENSATION.", 15},
                     {25, 26, prompt, 15},
                 },
             19, rests(32)},
            {"compensation diagram", true, 8, 15,
             diagramFrame() + Pieces{{2, 18, "Respiratory compensation ", 10},
                                     {2, 43, "for ", 15},
                                     {2, 47, "Non-Respiratory Acidosis", 12},
                                     {17, 40, "pH restored", 15},
                                     {18, 40, "bicarbonate depressed further", 15},
                                     {25, 26, prompt, 15}},
             0, tones(59, 42), {{normalPoint, {280, 195}, 12}, {{280, 195}, {316, 213}, 10}}},
            {"causes", true, 1, 15,
             {
                 {5, 1, " Non-Respiratory Acidosis may be caused by any factor other than respiratory", 15},
                 {6, 1, " that directly lowers pH.", 15},
                 {10, 1, "   Ingestion of acids (eg. aspirin overdose). ", 14},
                 {12, 1, "       Metabolic production of excess acids", 14},
                 {13, 1, "       eg. lactic acidosis in severe exercise or hypoxia.", 14},
                 // 80 characters: row 14 exactly, and the blank line is row 15.
                 {14, 1, "           diabetic acidosis (acetoacetic acid and hydroxybutyric acid buildup).", 14},
                 {16, 1, "          Loss of bicarbonate by the body, as when duodenal contents are", 14},
                 {17, 1, "          lost. Bicarbonate loss is equivalent to H+ gain.", 14},
                 {25, 26, prompt, 14},
             },
             16},
        },
        // Page 1 waits 4 and then 8 seconds.
        {{1.0, 3.0}, {10.0, 2.0}},
        {
            {"FirstWait", 1, 2.0, atOnce},
            {"ClimbingLine", 1, 25.5, atOnce},
            {"UncompensatedTrace", 2, 4.0, afterTheRest},
            {"DashArrow", 3, 11.0, afterTheRest},
            {"CompensationTrace", 4, 5.0, afterTheRest},
            {"CompensationTraceAfterARun", 4, 5.0, afterTheRest, 1},
            {"ThirdPrompt", 3, atThePrompt, atOnce},
            {"LastPrompt", 5, atThePrompt, atOnce},
        },
    };
    // Returning a reference is sound because the table has static storage and outlives the call; a
    // plain local would leave the caller with a dangling one.
    return lesson;
}

} // namespace acidbase::test::lesson
