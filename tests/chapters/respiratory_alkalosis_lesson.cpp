/*
 * Builds the table of what the respiratory alkalosis lesson must show, sound and trace, and hands
 * it out through one accessor. Its six pages follow the lesson's own order, from the mechanism
 * through the two diagrams to the list of causes, and each page carries the text left at its
 * prompt together with its waiting time, sounds and lines. The keys that cut a wait short and the
 * menu key cases follow, and these refer to pages by number, counted from 1. Inserting or moving a
 * page therefore means renumbering those cases and checking that their delays still fall in the
 * step they are named after.
 */
#include "chapters/lesson.hpp"

namespace acidbase::test::lesson {

// The first call builds the table and later calls return the same object, so its address
// identifies the lesson and the reference stays good for the whole test program. No work is done
// for a lesson that is not asked for.
const Lesson& respiratoryAlkalosis()
{
    // This disturbance runs the other way on the diagram: the compensation line goes from {360,
    // 195} to {324, 213}, 36 pixels left and 18 down, and tones(59, 42) falls through 18 values,
    // one for each pixel row. The wiped block is spelled out as spaces since its blanks are green,
    // unlike the page's other blanks, and the small CO2 follows the blank row 16 that it is
    // written over. The key at 20.5 s comes 4.5 s after the three opening waits end, at 4 + 4 + 8
    // = 16 s.
    static const Lesson lesson{
        "RespiratoryAlkalosis",
        menuLessons[1],
        "Uncompensated Respiratory Alkalosis",
        {
            {"mechanism", false, 8, 15,
             Pieces{
                 {1, 1, "                             RESPIRATORY ALKALOSIS", 15},
                 {3, 1, "   If ventilation increases above normal, CO2 will be lost at a greater rate.", 15},
                 {5, 1, "                  Consequently the pCO2 falls in the tissues.", 15},
             } + banner() +
                 Pieces{
                     // The wiped block: green blanks, and the small CO2 on row 16.
                     {15, 1, "             ", 2},
                     {16, 1, "             ", 2},
                     {17, 1, "             ", 2},
                     {18, 1, "             ", 2},
                     {19, 1, "             ", 2},
                     {16, 1, "     CO2", 2},
                     {7, 1, "               This forces the equilibrium to shift to the left.", 15},
                     {12, 27, "<---------------------", 20},
                     {22, 1, "   Therefore [H+] decreases (pH rises....an alkalosis) and [HCO3-] decreases.", 15},
                     {20, 52, "↓                   ↓", 20},
                     {25, 26, prompt, 15},
                 },
             30},
            {"cause", false, 8, 15,
             banner() + Pieces{
                            {1, 1, "        The CAUSE of respiratory alkalosis is therefore:", 15},
                            {3, 1, " 1. A FALL IN pCO2, which leads to a shift in the bicarbonate buffer system", 12},
                            {4, 1, "    equilibrium resulting in:", 12},
                            {20, 6, "↓", 12},
                            {13, 31, "<--------------", 12},
                            {6, 1, " 2. A fall in [H+] and [HCO3-]", 5},
                            {20, 53, "↓                  ↓", 5},
                            {9, 9, " This is shown on a pH/bicarbonate diagram on the next page", 15},
                            {25, 26, prompt, 15},
                        },
             12, rests(30)},
            {"uncompensated diagram", true, 8, 15,
             diagramFrame() + Pieces{{2, 22, "Uncompensated Respiratory Alkalosis", 15}, {25, 26, prompt, 15}}, 0, tones(59, 40),
             {{normalPoint, {360, 195}, 11}}},
            {"compensation", false, 1, 15,
             Pieces{
                 {1, 1, "                       COMPENSATION for Respiratory Alkalosis", 15},
                 {3, 1, "    Faced with a rise in pH (a fall in [H+]) the KIDNEY SECRETES LESS H+.", 15},
             } + banner() +
                 Pieces{
                     {13, 68, " retained ", 15},
                     // Row 5 stays blank: the explanation did not fit after column 78.
                     {6, 1, " This tends to restore the pH towards normal, but reduced H+ secretion by the", 15},
                     {7, 1, "  kidney reduces the reabsorption and manufacture of bicarbonate. Therefore", 15},
                     {8, 1, "                           plasma HCO3- falls", 15},
                     {20, 52, "↓", 30},
                     {10, 1, " (This relationship between renal H+ secretion and plasma bicarbonate levels", 7},
                     {11, 1, " is explained more fully in the verdan tutorial).", 7},
                     {22, 1, "     On the pH/bicarbonate diagram we can now show RENAL COMPENSATION.", 15},
                     {25, 26, prompt, 15},
                 },
             26},
            {"compensation diagram", true, 8, 15,
             diagramFrame() + Pieces{{2, 18, "Renal compensation ", 10},
                                     {2, 37, "for ", 15},
                                     {2, 41, "Respiratory Alkalosis", 11},
                                     {18, 40, "pH restored", 15},
                                     {19, 40, "bicarbonate depressed further", 15},
                                     {25, 26, prompt, 15}},
             0, tones(59, 42), {{normalPoint, {360, 195}, 11}, {{360, 195}, {324, 213}, 10}}},
            {"causes", true, 1, 15,
             {
                 {5, 1, "   Respiratory Alkalosis is associated with increased ventilation:", 15},
                 {10, 1, "   Fever and damage to the pontine brainstem area ", 14},
                 {12, 1, "       Hysterical overbreathing", 14},
                 {14, 1, "          Ascent to high altitudes (10,000 ft or more) where the low pO2 drives", 14},
                 {15, 1, "          respiration via hypoxic stimuli to the peripheral chemoreceptors.", 14},
                 {16, 1, "          This leads to normal arterial pO2 but pCO2 is reduced.", 14},
                 {25, 26, prompt, 14},
             },
             16},
        },
        // Page 1 waits 4, 4 and then 8 seconds from 8 s.
        {{1.0, 3.0}, {10.0, 6.0}},
        {
            {"WhileTheCo2IsWiped", 1, 20.5, atOnce},
            {"DuringTheDashArrow", 2, 3.0, afterTheRest},
            {"DuringTheTracedCompensation", 5, 2.0, afterTheRest},
            {"InTheCausesWaits", 6, 6.0, atOnce},
            {"AtTheLastPrompt", 6, atThePrompt, atOnce},
            {"AfterACompleteRun", 6, atThePrompt, atOnce, 1},
        },
    };
    // The static object outlives the call, so the reference never dangles, and const keeps the
    // shared expectations the same for whichever test reads them next.
    return lesson;
}

} // namespace acidbase::test::lesson
