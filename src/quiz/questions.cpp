#include "quiz/questions.hpp"

namespace acidbase {

// First how each disturbance comes about, then how it is compensated, then
// its diagram or its causes. The other answers of a cause question are causes
// from the other lessons' last pages.
const std::array<Question, 12> selfTestQuestions{{
    {1, 1, QuestionDiagram::None,
     "Reduced ventilation raises the pCO2 in the tissues. What happens to [H+] and to [HCO3-]?",
     {"[H+] falls and [HCO3-] falls", "[H+] rises and [HCO3-] falls", "[H+] rises and [HCO3-] rises", "[H+] falls and [HCO3-] rises"},
     3,
     "The rise in pCO2 forces the equilibrium to shift to the right, so [H+] increases (pH falls) and [HCO3-] "
     "increases.",
     {"Therefore [H+] increases (pH falls....an acidosis) and [HCO3-] increases.", "This forces the equilibrium to shift to the right."}},

    {2, 1, QuestionDiagram::None,
     "Ventilation increases above normal and the pCO2 falls. Which way does the bicarbonate buffer equilibrium shift?",
     {"To the left: [H+] and [HCO3-] decrease", "To the right: [H+] and [HCO3-] increase",
      "To the left: [H+] increases and [HCO3-] decreases", "It does not shift: only the pCO2 changes"},
     1,
     "With less CO2 the equilibrium shifts to the left: [H+] decreases (pH rises, an alkalosis) and [HCO3-] decreases.",
     {"This forces the equilibrium to shift to the left.", "Therefore [H+] decreases (pH rises....an alkalosis) and [HCO3-] decreases."}},

    {3, 1, QuestionDiagram::None,
     "H+ is added to the body by a route other than respiration. What follows?",
     {"The equilibrium shifts to the right; pH falls and [HCO3-] rises", "The equilibrium shifts to the left; pH falls and [HCO3-] falls",
      "The equilibrium shifts to the left; pH rises and [HCO3-] falls", "The equilibrium shifts to the right; pH rises and [HCO3-] rises"},
     2,
     "The added H+ (a fall in pH) forces the equilibrium to shift to the left, buffering the H+ to some extent but "
     "reducing [HCO3-].",
     {"This forces the equilibrium to shift to the left...", "... buffering the H+ to some extent, but reducing [HCO3-]."}},

    {4, 1, QuestionDiagram::None,
     "Tissue [H+] falls directly, not through a change in respiration. What happens to [HCO3-]?",
     {"It falls together with [H+]", "It stays at 24 mmol", "It falls at first, then rises",
      "It increases, as the equilibrium shifts to the right"},
     4,
     "The fall in [H+] forces the equilibrium to shift to the right, and so [HCO3-] increases.",
     {"This forces the equilibrium to shift to the right...", ".... so the initial fall in [H+] leads to an increase in [HCO3-]"}},

    {1, 4, QuestionDiagram::None,
     "How does the kidney compensate for a respiratory acidosis?",
     {"It secretes less H+, and plasma bicarbonate falls", "It secretes more H+, and plasma bicarbonate rises",
      "It secretes more H+, and plasma bicarbonate falls", "It blows off CO2, and pH returns to normal"},
     2,
     "Faced with the fall in pH the kidney secretes more H+, which is excreted. This tends to restore the pH towards "
     "normal, but plasma bicarbonate rises.",
     {"the KIDNEY SECRETES MORE H+.", "kidney causes plasma bicarbonate to rise."}},

    {2, 4, QuestionDiagram::None,
     "Faced with the rise in pH of a respiratory alkalosis, what does the kidney do?",
     {"It secretes less H+, so plasma HCO3- falls", "It secretes more H+, so plasma HCO3- rises",
      "It secretes less H+, so plasma HCO3- rises", "It secretes more H+, so plasma HCO3- falls"},
     1,
     "The kidney secretes less H+. This tends to restore the pH, but it reduces the reabsorption and manufacture of "
     "bicarbonate, so plasma HCO3- falls.",
     {"the KIDNEY SECRETES LESS H+.", "plasma HCO3- falls"}},

    {3, 3, QuestionDiagram::None,
     "How is a non-respiratory acidosis compensated?",
     {"Breathing is inhibited and more CO2 is retained", "The kidney secretes less H+",
      "Breathing is stimulated and CO2 is blown off", "The kidney adds bicarbonate and [HCO3-] rises"},
     3,
     "The fall in pH stimulates breathing. The increase in ventilation blows off CO2, pulling the equilibrium further "
     "to the left, so H+ and HCO3- fall together.",
     {"stimulus to respiration. The prompt increase in ventilation 'blows off'", "causing both H+ and HCO3-"}},

    {4, 3, QuestionDiagram::None,
     "How is a non-respiratory alkalosis compensated?",
     {"Breathing is inhibited and more CO2 is retained", "Breathing is stimulated and CO2 is blown off",
      "The kidney secretes more H+", "The kidney lets [HCO3-] fall back to normal"},
     1,
     "The rise in pH inhibits breathing. The reduced ventilation retains CO2 and shifts the equilibrium further to the "
     "right, building [H+] up to normal while [HCO3-] rises still further.",
     {"inhibition of respiration. The reduced ventilation results in retention", "but [HCO3-] rises still further."}},

    {2, 3, QuestionDiagram::Uncompensated,
     "Which disturbance does the diagram show?",
     {"Respiratory acidosis", "Non-respiratory (metabolic) acidosis", "Respiratory alkalosis",
      "Non-respiratory (metabolic) alkalosis"},
     3,
     "The line runs from the normal point to the right (pH rises: alkalotic) and down (bicarbonate falls): a "
     "respiratory alkalosis.",
     {"Uncompensated Respiratory Alkalosis", ""}},

    {1, 6, QuestionDiagram::None,
     "Which of these can cause a respiratory acidosis?",
     {"Hysterical overbreathing", "Bronchitis and emphysema", "Vomiting, with loss of HCl from the stomach",
      "Ingestion of acids, as in an aspirin overdose"},
     2,
     "Any factor impairing ventilation can: bronchitis and emphysema, an obstructed airway, a damaged or depressed "
     "brainstem respiratory centre.",
     {"Bronchitis and emphysema", "may be caused by any factor impairing ventilation:"}},

    {3, 4, QuestionDiagram::Compensation,
     "What does the green line on the diagram show?",
     {"Renal compensation for respiratory acidosis", "Renal compensation for respiratory alkalosis",
      "Respiratory compensation for non-respiratory alkalosis", "Respiratory compensation for non-respiratory acidosis"},
     4,
     "The red line goes left and down (pH and bicarbonate fall: a non-respiratory acidosis); the green line brings "
     "the pH back towards 7.4 while bicarbonate falls further.",
     {"Respiratory compensation for Non-Respiratory Acidosis", "bicarbonate depressed further"}},

    {4, 5, QuestionDiagram::None,
     "Which of these can cause a non-respiratory alkalosis?",
     {"Ascent to high altitudes", "Damage or depression of the brainstem respiratory centre",
      "Loss of duodenal contents", "Excessive ingestion of bicarbonate or other antacids"},
     4,
     "Any factor other than respiratory that directly raises pH (loss of acid or gain of alkali): vomiting, or too "
     "much bicarbonate or other antacids.",
     {"Excessive ingestion of bicarbonate or other antacids.", "that directly raises pH (loss of acid or gain of alkali)."}},
}};

} // namespace acidbase
