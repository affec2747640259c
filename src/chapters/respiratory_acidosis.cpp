#include "chapters/chapters.hpp"
#include "kit/banner.hpp"
#include "kit/causes.hpp"
#include "kit/diagram.hpp"
#include "kit/pacing.hpp"

namespace acidbase {

void respiratoryAcidosisChapter(Tutorial& t)
{
    const LessonDiagrams& diagrams = diagramsOf(Disturbance::RespiratoryAcidosis);

    // Page 1, the mechanism (text screen): the CO2 climbs out of the equation.
    t.setMode(ScreenMode::Text);
    t.clear();
    t.setColor(15, 8);
    t.clear();
    t.printLine("                             RESPIRATORY ACIDOSIS");
    t.sleepSeconds(4);
    t.printLine("");
    t.printLine("     Respiratory failure means that Carbon Dioxide elimination is reduced.");
    t.printLine("");
    t.sleepSeconds(4);
    t.printLine("                  Consequently the pCO2 rises in the tissues.");
    t.sleepSeconds(8);
    showEquationBanner(t);
    t.locate(20);
    t.printLine("reduced ventilation");
    t.sleepSeconds(2);
    t.setColor(2);
    t.describe(describeBannerMove("CO2", 1, 4, 15, 10, 20));
    // Each pass leaves the block's bottom row behind, one row lower.
    for (int r = 15; r >= 10; --r) {
        t.locate(r);
        if (r == 10) t.setColor(20);
        t.printLine(co2Block[0]);
        t.printLine(co2Block[1]);
        t.printLine(co2Block[2]);
        t.printLine(co2Block[3]);
        t.sleepSeconds(1);
    }
    t.sleepSeconds(4);
    t.setColor(15);
    t.locate(7);
    t.printLine("               This forces the equilibrium to shift to the right.");
    t.locate(12, 27);
    t.setColor(20);
    t.describe(describeLongArrow(12, 27, "--------------------->", 20));
    t.printLine("--------------------->");
    t.setColor(15);
    t.locate(22);
    t.sleepSeconds(3);
    t.printLine("   Therefore [H+] increases (pH falls....an acidosis) and [HCO3-] increases.");
    t.sleepSeconds(4);
    t.locate(13, 52);
    t.setColor(20);
    showBannerArrows(t, {52, 72}, "↑");
    t.setColor(15);
    continuePrompt(t);

    // Page 2, the cause (text screen), cleared in the colours page 1 left.
    t.setMode(ScreenMode::Text);
    t.clear();
    showEquationBanner(t);
    t.locate(1);
    t.printLine("        The CAUSE of respiratory acidosis is therefore:");
    t.sleepSeconds(2);
    t.printLine("");
    t.setColor(12);
    t.printLine(" 1. A RISE IN pCO2, which leads to a shift in the bicarbonate buffer system");
    t.printLine("    equilibrium resulting in:");
    t.locate(13, 6);
    t.setColor(12);
    showBannerArrows(t, {6}, "↑");
    t.pauseTenths = 2;
    t.describe(describeGrowingArrow(13, 30, 46, 12));
    for (int c = 30; c <= 45; ++c) {
        t.locate(13, c);
        t.printText("-");
        tenthsPause(t);
    }
    t.printLine(">");
    t.sleepSeconds(5);
    t.printLine("");
    t.setColor(5);
    t.locate(6);
    t.printLine(" 2. A rise in [H+] and [HCO3-]");
    t.locate(13, 53);
    t.setColor(5);
    showBannerArrows(t, {53, 73}, "↑");
    t.setColor(15);
    t.sleepSeconds(5);
    t.locate(9, 9);
    t.printLine(" This is shown on a pH/bicarbonate diagram on the next page");
    continuePrompt(t);

    // Page 3, the uncompensated diagram (graphics screen).
    uncompensatedDiagramPage(t, diagrams);

    // Page 4, compensation (text screen): the kidney secretes more H+.
    t.setMode(ScreenMode::Text);
    t.setColor(15, 1);
    t.clear();
    t.printLine("                       COMPENSATION for Respiratory Acidosis");
    t.sleepSeconds(2);
    t.printLine("");
    t.printLine("    Faced with a fall in pH (a rise in [H+]) the KIDNEY SECRETES MORE H+.");
    t.sleepSeconds(4);
    showEquationBanner(t);
    t.sleepSeconds(2);
    t.locate(20, 68);
    t.printText(" excreted ");
    t.setColor(30);
    showBannerArrows(t, {78}, "↓");
    t.sleepSeconds(4);
    t.locate(5);
    t.setColor(15);
    t.printLine(" This tends to restore the pH towards normal, but the secretion of H+ by the");
    t.printLine(" kidney causes plasma bicarbonate to rise.");
    t.sleepSeconds(4);
    t.locate(13, 52);
    t.setColor(30);
    showBannerArrows(t, {52}, "↑");
    t.setColor(15);
    t.sleepSeconds(5);
    t.locate(8);
    t.setColor(7);
    t.printLine(" (This relationship between renal H+ secretion and plasma bicarbonate levels");
    t.printLine(" is explained more fully in the verdan tutorial).");
    t.locate(22);
    t.setColor(15);
    t.sleepSeconds(5);
    t.printLine("     On the pH/bicarbonate diagram we can now show RENAL COMPENSATION.");
    continuePrompt(t);

    // Page 5, the compensation diagram (graphics screen): the line of page 3
    // again at once, then the renal compensation traced from its far end.
    compensationDiagramPage(t, diagrams);

    // Page 6, the causes (text on the graphics screen page 5 left).
    causesPage(t, {
        .heading = {"   Respiratory Acidosis may be caused by any factor impairing ventilation:"},
        .causes = {
            {"   Bronchitis and emphysema "},
            {"       Airway obstrucion (foreign body, tumour, constriction as in asthma)"},
            {"          Damage or depression to brainstem respiratory centre, eg morphine"},
        },
    });

    // The chapter end: the mark, then back to the menu.
    t.completionMarks[1] = completionMark;
}

} // namespace acidbase
