#include "chapters/chapters.hpp"
#include "kit/banner.hpp"
#include "kit/causes.hpp"
#include "kit/diagram.hpp"
#include "kit/pacing.hpp"

namespace acidbase {

void respiratoryAlkalosisChapter(Tutorial& t)
{
    const LessonDiagrams& diagrams = diagramsOf(Disturbance::RespiratoryAlkalosis);

    // Page 1, the mechanism (text screen): the CO2 is wiped out of the equation.
    t.setMode(ScreenMode::Text);
    t.clear();
    t.setColor(15, 8);
    t.clear();
    t.printLine("                             RESPIRATORY ALKALOSIS");
    t.sleepSeconds(4);
    t.printLine("");
    t.printLine("   If ventilation increases above normal, CO2 will be lost at a greater rate.");
    t.printLine("");
    t.sleepSeconds(4);
    t.printLine("                  Consequently the pCO2 falls in the tissues.");
    t.sleepSeconds(8);
    showEquationBanner(t);
    t.sleepSeconds(2);
    t.setColor(2);
    t.describe(describeBannerWipe(1));
    for (int r = 15; r <= 19; ++r) {
        t.locate(r);
        t.printLine("             ");
        t.sleepSeconds(1);
    }
    t.locate(16);
    t.printLine("     CO2");
    t.sleepSeconds(4);
    t.setColor(15);
    t.locate(7);
    t.printLine("               This forces the equilibrium to shift to the left.");
    t.locate(12, 27);
    t.setColor(20);
    t.describe(describeLongArrow(12, 27, "<---------------------", 20));
    t.printLine("<---------------------");
    t.setColor(15);
    t.locate(22);
    t.sleepSeconds(3);
    t.printLine("   Therefore [H+] decreases (pH rises....an alkalosis) and [HCO3-] decreases.");
    t.locate(20, 52);
    t.setColor(20);
    showBannerArrows(t, {52, 72}, "↓");
    t.setColor(15);
    continuePrompt(t);

    // Page 2, the cause (text screen), cleared in the colours page 1 left.
    t.setMode(ScreenMode::Text);
    t.clear();
    showEquationBanner(t);
    t.locate(1);
    t.printLine("        The CAUSE of respiratory alkalosis is therefore:");
    t.sleepSeconds(2);
    t.printLine("");
    t.setColor(12);
    t.printLine(" 1. A FALL IN pCO2, which leads to a shift in the bicarbonate buffer system");
    t.printLine("    equilibrium resulting in:");
    t.locate(20, 6);
    t.setColor(12);
    showBannerArrows(t, {6}, "↓");
    t.pauseTenths = 2;
    t.describe(describeGrowingArrow(13, 45, 31, 12));
    for (int c = 45; c >= 31; --c) {
        t.locate(13, c);
        t.printText("-");
        tenthsPause(t);
    }
    t.locate(13, 31);
    t.printLine("<");
    t.sleepSeconds(5);
    t.printLine("");
    t.setColor(5);
    t.locate(6);
    t.printLine(" 2. A fall in [H+] and [HCO3-]");
    t.locate(20, 53);
    t.setColor(5);
    showBannerArrows(t, {53, 72}, "↓");
    t.setColor(15);
    t.sleepSeconds(5);
    t.locate(9, 9);
    t.printLine(" This is shown on a pH/bicarbonate diagram on the next page");
    continuePrompt(t);

    // Page 3, the uncompensated diagram (graphics screen).
    uncompensatedDiagramPage(t, diagrams);

    // Page 4, compensation (text screen): the kidney secretes less H+.
    t.setMode(ScreenMode::Text);
    t.setColor(15, 1);
    t.clear();
    t.printLine("                       COMPENSATION for Respiratory Alkalosis");
    t.sleepSeconds(2);
    t.printLine("");
    t.printLine("    Faced with a rise in pH (a fall in [H+]) the KIDNEY SECRETES LESS H+.");
    t.sleepSeconds(4);
    showEquationBanner(t);
    t.sleepSeconds(2);
    t.locate(13, 68);
    t.printText(" retained ");
    t.sleepSeconds(4);
    // The column stays at 78, so the explanation cannot fit on row 5 and
    // starts on row 6.
    t.locate(5);
    t.setColor(15);
    t.printLine(" This tends to restore the pH towards normal, but reduced H+ secretion by the");
    t.printLine("  kidney reduces the reabsorption and manufacture of bicarbonate. Therefore");
    t.printLine("                           plasma HCO3- falls");
    t.sleepSeconds(4);
    t.locate(20, 52);
    t.setColor(30);
    showBannerArrows(t, {52}, "↓");
    t.setColor(15);
    t.sleepSeconds(5);
    t.locate(10);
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
        .heading = {"   Respiratory Alkalosis is associated with increased ventilation:"},
        .causes = {
            {"   Fever and damage to the pontine brainstem area "},
            {"       Hysterical overbreathing"},
            {"          Ascent to high altitudes (10,000 ft or more) where the low pO2 drives",
             "          respiration via hypoxic stimuli to the peripheral chemoreceptors.",
             "          This leads to normal arterial pO2 but pCO2 is reduced."},
        },
    });

    // The chapter end: the mark, then back to the menu.
    t.completionMarks[2] = completionMark;
}

} // namespace acidbase
