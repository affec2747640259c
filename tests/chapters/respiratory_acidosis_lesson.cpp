/*
 * Builds the table of what the respiratory acidosis lesson must show, sound and trace, page by
 * page, and hands it out through one accessor. The six pages stand in the order the lesson plays
 * them, and each gives its mode and colours, the pieces of text left at its prompt, its whole
 * seconds of waiting and, where it has them, sounds and lines. After the pages come the keys that
 * cut a wait short, then the places where the menu key interrupts a run. The table holds data
 * alone, so a change to the lesson's layout or timing has to be matched here by hand.
 */
#include "chapters/lesson.hpp"

namespace acidbase::test::lesson {

// The table is made on the first call and the same object is returned from then on. Callers may
// therefore keep the reference or compare lessons by address, and building it inside the function
// avoids depending on the order in which other source files set up their globals.
const Lesson& respiratoryAcidosis()
{
    // A page's sounds and its newest line go together. The compensation line runs from {280, 155}
    // to {316, 137}, 36 pixels across and 18 up, and tones(41, 58) spans 18 values, one for each
    // pixel row climbed. The disturbance line stands first on that page again, because the second
    // line starts at its far end. In the cut waits, a key at 1.0 s leaves 3.0 of the first 4
    // seconds unused, and one at 10.0 s leaves 6.0 of the wait that runs from 8 to 16 s.
    static const Lesson lesson{
        "RespiratoryAcidosis",
        menuLessons[0],
        "Uncompensated Respiratory Acidosis",
        {
            {"mechanism", false, 8, 15,
             Pieces{
                 {1, 1, "                             RESPIRATORY ACIDOSIS", 15},
                 {3, 1, "     Respiratory failure means that Carbon Dioxide elimination is reduced.", 15},
                 {5, 1, "                  Consequently the pCO2 rises in the tissues.", 15},
             } + banner() +
                 Pieces{
                     {20, 1, "reduced ventilation", 15},
                     // Every row the block climbed through keeps its bottom row.
                     {14, 1, " █▄▄▄ █▄▄█ █▄", 2},
                     {15, 1, " █▄▄▄ █▄▄█ █▄", 2},
                     {16, 1, " █▄▄▄ █▄▄█ █▄", 2},
                     {17, 1, " █▄▄▄ █▄▄█ █▄", 2},
                     {18, 1, " █▄▄▄ █▄▄█ █▄", 2},
                     {10, 1, " █▀▀▀ █▀▀█   ", 20},
                     {11, 1, " █    █  █ ▄▄", 20},
                     {12, 1, " █    █  █ ▄█", 20},
                     {13, 1, " █▄▄▄ █▄▄█ █▄", 20},
                     {7, 1, "               This forces the equilibrium to shift to the right.", 15},
                     {12, 27, "--------------------->", 20},
                     {22, 1, "   Therefore [H+] increases (pH falls....an acidosis) and [HCO3-] increases.", 15},
                     {13, 52, "↑                   ↑", 20},
                     {25, 26, prompt, 15},
                 },
             35},
            {"cause", false, 8, 15,
             banner() + Pieces{
                            {1, 1, "        The CAUSE of respiratory acidosis is therefore:", 15},
                            {3, 1, " 1. A RISE IN pCO2, which leads to a shift in the bicarbonate buffer system", 12},
                            {4, 1, "    equilibrium resulting in:", 12},
                            {13, 6, "↑", 12},
                            {13, 30, "---------------->", 12},
                            {6, 1, " 2. A rise in [H+] and [HCO3-]", 5},
                            {13, 53, "↑                   ↑", 5},
                            {9, 9, " This is shown on a pH/bicarbonate diagram on the next page", 15},
                            {25, 26, prompt, 15},
                        },
             12, rests(32)},
            {"uncompensated diagram", true, 8, 15,
             diagramFrame() + Pieces{{2, 22, "Uncompensated Respiratory Acidosis", 15}, {25, 26, prompt, 15}}, 0, tones(41, 60),
             {{normalPoint, {280, 155}, 12}}},
            {"compensation", false, 1, 15,
             Pieces{
                 {1, 1, "                       COMPENSATION for Respiratory Acidosis", 15},
                 {3, 1, "    Faced with a fall in pH (a rise in [H+]) the KIDNEY SECRETES MORE H+.", 15},
             } + banner() +
                 Pieces{
                     {20, 68, " excreted ", 15},
                     {20, 78, "↓", 30},
                     {5, 1, " This tends to restore the pH towards normal, but the secretion of H+ by the", 15},
                     {6, 1, " kidney causes plasma bicarbonate to rise.", 15},
                     {13, 52, "↑", 30},
                     {8, 1, " (This relationship between renal H+ secretion and plasma bicarbonate levels", 7},
                     {9, 1, " is explained more fully in the verdan tutorial).", 7},
                     {22, 1, "     On the pH/bicarbonate diagram we can now show RENAL COMPENSATION.", 15},
                     {25, 26, prompt, 15},
                 },
             26},
            {"compensation diagram", true, 8, 15,
             diagramFrame() + Pieces{{2, 18, "Renal compensation ", 10},
                                     {2, 37, "for ", 15},
                                     {2, 41, "Respiratory Acidosis", 12},
                                     {7, 40, "pH restored", 15},
                                     {8, 40, "bicarbonate elevated further", 15},
                                     {25, 26, prompt, 15}},
             0, tones(41, 58), {{normalPoint, {280, 155}, 12}, {{280, 155}, {316, 137}, 10}}},
            {"causes", true, 1, 15,
             {
                 {5, 1, "   Respiratory Acidosis may be caused by any factor impairing ventilation:", 15},
                 {10, 1, "   Bronchitis and emphysema ", 14},
                 {12, 1, "       Airway obstrucion (foreign body, tumour, constriction as in asthma)", 14},
                 {14, 1, "          Damage or depression to brainstem respiratory centre, eg morphine", 14},
                 {25, 26, prompt, 14},
             },
             16},
        },
        // Page 1 waits 4, 4 and then 8 seconds from 8 s.
        {{1.0, 3.0}, {10.0, 6.0}},
        {
            {"InTheFirstWait", 1, 2.0, atOnce},
            {"WhileTheCo2Climbs", 1, 20.5, atOnce},
            {"DuringTheDashArrow", 2, 3.0, afterTheRest},
            {"DuringTheTracedDisturbance", 3, 3.0, afterTheRest},
            {"AtTheCompensationDiagramPrompt", 5, atThePrompt, atOnce},
            {"AtTheLastPrompt", 6, atThePrompt, atOnce},
            {"AfterACompleteRun", 5, 2.5, afterTheRest, 1},
        },
    };
    // Returning a reference to the local is sound because it is static and lives until the program
    // ends. It is const, so one test cannot alter the table another test reads.
    return lesson;
}

} // namespace acidbase::test::lesson
