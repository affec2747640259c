/*
 * Holds the expected course of the lesson on metabolic alkalosis, the mirror image of the acidosis
 * table: tones rise where those fall, and lines run up and to the right where those run down and
 * to the left. Each page ties its final text to its waits, sounds and traced lines, and the
 * moments at the end refer back to pages by number. A change in a page's timing can push such a
 * moment out of the stretch it is named after, so the two have to be altered together.
 */
#include "chapters/lesson.hpp"
#include "kit/banner.hpp"

namespace acidbase::test::lesson {

// The first call builds the table and later ones hand back the same object, so callers share it
// and can only read it. Index 3 is the fourth menu entry, directly after the acidosis lesson's.
const Lesson& nonRespiratoryAlkalosis()
{
    // Later pieces cover earlier ones, so the wiped H+ and the CO2 rows must follow banner(). The
    // CO2 rose five rows, from 15-18 to 10-13, leaving its bottom row on each of rows 14 to 18.
    // Heading pieces abut: 25 characters from column 15 put "for " at 40, and its 4 put the next
    // at 44. tones(41, 60) gives 20 tones for the 20 rows from 175 up to 155, tones(41, 58) 18 for
    // those from 155 to 137. A key at 1.0 saves 6 - 1 = 5 seconds; one at 10.0, with the first
    // wait uncut, saves 14 - 10 = 4.
    static const Lesson lesson{
        "NonRespiratoryAlkalosis",
        menuLessons[3],
        "Uncompensated Non-Respiratory Alkalosis",
        {
            {"mechanism", false, 8, 15,
             Pieces{
                 {1, 1, "Any fall of [H+] other than those caused by changes in respiration are often", 15},
                 {2, 1, "  referred to as a METABOLIC ALKALOSIS, although the term NON-RESPIRATORY", 15},
                 {3, 1, "   ALKALOSIS  is better since the H+ loss is usually not associated with", 15},
                 {4, 1, "                         disturbed metabolism.", 15},
                 {6, 1, "       The problem is thus a direct fall in tissue [H+] (a rise in pH).", 15},
                 {9, 1, "               This forces the equilibrium to shift to the right...", 15},
                 {12, 27, "--------------------->", 20},
                 {13, 52, "↑", 26},
             } + banner() +
                 Pieces{
                     // The block-letter H+ is wiped; a small one stays in its
                     // middle. Below, the green blanks the dropping line left.
                     {15, 70, "        ", 2},
                     {16, 70, "        ", 2},
                     {17, 70, "   H+   ", 2},
                     {18, 70, "        ", 2},
                     {19, 70, "         ", 2},
                     {20, 70, "         ", 2},
                     {21, 70, "         ", 2},
                     {22, 70, "         ", 2},
                     {21, 1, "   .... so the initial fall in [H+] leads to an increase in [HCO3-] ", 15},
                     // The trailing blanks cover the " H+ loss" label.
                     {23, 9, " This is shown on a pH/bicarbonate diagram on the next page          ", 14},
                     {25, 26, prompt, 14},
                 },
             33},
            {"uncompensated diagram", true, 8, 15,
             diagramFrame() + Pieces{{2, 22, "Uncompensated Non-Respiratory Alkalosis", 15}, {25, 26, prompt, 15}}, 0,
             tones(41, 60), {{normalPoint, {360, 155}, 11}}},
            {"compensation", false, 1, 15,
             Pieces{
                 {1, 1, "            RESPIRATORY COMPENSATION for Non-Respiratory Alkalosis", 15},
                 {3, 1, "  A rise in pH, sensed by the peripheral chemoreceptors, causes a prompt", 15},
                 {4, 1, "  inhibition of respiration. The reduced ventilation results in retention", 15},
                 {5, 1, "  of more Carbon Dioxide,", 15},
                 {5, 27, "and the equilibrium is shifted further to the right.", 15},
                 {7, 1, "      This tends to restore the pH, building up [H+] to normal levels,", 15},
                 {8, 1, "      but [HCO3-] rises still further.", 15},
             } + banner() +
                 Pieces{
                     // The risen CO2, with its bottom row left behind on rows 14 to 18.
                     {10, 1, co2Block[0], 2},
                     {11, 1, co2Block[1], 2},
                     {12, 1, co2Block[2], 2},
                     {13, 1, co2Block[3], 2},
                     {14, 1, co2Block[3], 2},
                     {15, 1, co2Block[3], 2},
                     {16, 1, co2Block[3], 2},
                     {17, 1, co2Block[3], 2},
                     {18, 1, co2Block[3], 2},
                     {13, 30, "---------------->", 14},
                     {13, 52, "↑                   ↑", 30},
                     {20, 1, "reduced ventilation ", 15},
                     {22, 1, "   On the pH/bicarbonate diagram we can now show RESPIRATORY COMPENSATION.", 15},
                     {25, 26, prompt, 15},
                 },
             25, rests(32)},
            {"compensation diagram", true, 8, 15,
             diagramFrame() + Pieces{{2, 15, "Respiratory compensation ", 10},
                                     {2, 40, "for ", 15},
                                     {2, 44, "Non-Respiratory Alkalosis", 11},
                                     // The result labels, and the prompt after them, are light green.
                                     {7, 40, "pH restored", 10},
                                     {8, 40, "bicarbonate elevated further", 10},
                                     {25, 26, prompt, 10}},
             0, tones(41, 58), {{normalPoint, {360, 155}, 11}, {{360, 155}, {324, 137}, 10}}},
            {"causes", true, 1, 15,
             {
                 {5, 1, " Non-Respiratory Alkalosis may be caused by any factor other than respiratory", 15},
                 {6, 1, " that directly raises pH (loss of acid or gain of alkali).", 15},
                 {10, 1, "   Vomiting... loss of HCl from stomach. ", 14},
                 {12, 1, "       Excessive ingestion of bicarbonate or other antacids.", 14},
                 {25, 26, prompt, 14},
             },
             8},
        },
        // Page 1 waits 6 and then 8 seconds.
        {{1.0, 5.0}, {10.0, 4.0}},
        {
            {"FirstWait", 1, 2.0, atOnce},
            {"DroppingLine", 1, 18.5, atOnce},
            {"UncompensatedTrace", 2, 4.0, afterTheRest},
            {"RisingCO2", 3, 8.5, atOnce},
            {"DashArrow", 3, 12.5, afterTheRest},
            {"CompensationTrace", 4, 5.0, afterTheRest},
            {"FirstPrompt", 1, atThePrompt, atOnce},
            {"LastPrompt", 5, atThePrompt, atOnce},
            {"LastPromptAfterARun", 5, atThePrompt, atOnce, 1},
        },
    };
    // Static storage keeps the table alive after the return, so the reference stays valid for
    // tests that hold on to it between calls.
    return lesson;
}

} // namespace acidbase::test::lesson
