#include "chapters/chapters.hpp"
#include "kit/banner.hpp"
#include "kit/causes.hpp"
#include "kit/diagram.hpp"
#include "kit/pacing.hpp"

namespace acidbase {

void nonRespiratoryAlkalosisChapter(Tutorial& t)
{
    const LessonDiagrams& diagrams = diagramsOf(Disturbance::NonRespiratoryAlkalosis);

    // Page 1, the mechanism (text screen, no title): H+ drops away from the
    // equation.
    t.setMode(ScreenMode::Text);
    t.clear();
    t.setColor(15, 8);
    t.clear();
    t.printLine("Any fall of [H+] other than those caused by changes in respiration are often");
    t.printLine("  referred to as a METABOLIC ALKALOSIS, although the term NON-RESPIRATORY");
    t.printLine("   ALKALOSIS  is better since the H+ loss is usually not associated with");
    t.printLine("                         disturbed metabolism.");
    t.printLine("");
    t.sleepSeconds(6);
    t.printLine("       The problem is thus a direct fall in tissue [H+] (a rise in pH).");
    t.sleepSeconds(8);
    showEquationBanner(t);
    t.sleepSeconds(2);
    t.setColor(2);
    t.locate(23, 69);
    t.printText(" H+ loss");
    // The line drops a row a second; the banner's H+ it passed is redrawn.
    t.describe(describeBannerMove("H+ H+ H+", 70, 1, 17, 22, 2));
    for (int r = 17; r <= 22; ++r) {
        t.locate(r, 70);
        t.printLine("H+ H+ H+");
        t.sleepSeconds(1);
        t.locate(r, 70);
        t.printText("         ");
        restoreHPlusBlock(t);
    }
    // The block-letter H+ is wiped and a small one left in its middle.
    t.describe(describeBannerWipe(70));
    t.locate(15, 70);
    t.printLine("        ");
    t.locate(16, 70);
    t.printLine("        ");
    t.locate(17, 70);
    t.printLine("        ");
    t.locate(18, 70);
    t.printLine("        ");
    t.locate(17, 73);
    t.printLine("H+");
    t.sleepSeconds(4);
    t.setColor(15);
    t.locate(9);
    t.printLine("               This forces the equilibrium to shift to the right...");
    t.locate(12, 27);
    t.setColor(20);
    t.describe(describeLongArrow(12, 27, "--------------------->", 20));
    t.printLine("--------------------->");
    t.setColor(15);
    t.locate(21);
    t.sleepSeconds(3);
    t.printLine("   .... so the initial fall in [H+] leads to an increase in [HCO3-] ");
    t.sleepSeconds(4);
    t.locate(13, 52);
    t.setColor(26);
    showBannerArrows(t, {52}, "↑");
    t.setColor(14);
    t.locate(23, 9);
    // The trailing spaces blank the " H+ loss" label.
    t.printText(" This is shown on a pH/bicarbonate diagram on the next page          ");
    continuePrompt(t);

    // Page 2, the uncompensated diagram (graphics screen).
    uncompensatedDiagramPage(t, diagrams);

    // Page 3, compensation (text screen): reduced breathing retains CO2.
    t.setMode(ScreenMode::Text);
    t.setColor(15, 1);
    t.clear();
    t.printLine("            RESPIRATORY COMPENSATION for Non-Respiratory Alkalosis");
    t.sleepSeconds(2);
    t.printLine("");
    t.printLine("  A rise in pH, sensed by the peripheral chemoreceptors, causes a prompt");
    t.printLine("  inhibition of respiration. The reduced ventilation results in retention");
    t.printLine("  of more Carbon Dioxide,");
    t.sleepSeconds(4);
    showEquationBanner(t);
    t.locate(20);
    t.printLine("reduced ventilation ");
    t.setColor(2);
    t.describe(describeBannerMove("CO2", 1, 4, 15, 10, 2));
    // The CO2 climbs a row a second; each climb leaves its bottom row behind.
    for (int r = 15; r >= 10; --r) {
        t.locate(r);
        t.printLine(co2Block[0]);
        t.printLine(co2Block[1]);
        t.printLine(co2Block[2]);
        t.printLine(co2Block[3]);
        t.sleepSeconds(1);
    }
    t.setColor(15);
    t.locate(5, 27);
    t.printLine("and the equilibrium is shifted further to the right.");
    t.pauseTenths = 2;
    t.setColor(14);
    t.describe(describeGrowingArrow(13, 30, 46, 14));
    for (int c = 30; c <= 45; ++c) {
        t.locate(13, c);
        t.printText("-");
        tenthsPause(t);
    }
    t.printLine(">");
    t.locate(7);
    t.setColor(15);
    t.sleepSeconds(4);
    t.printLine("      This tends to restore the pH, building up [H+] to normal levels,");
    t.printLine("      but [HCO3-] rises still further.");
    t.sleepSeconds(4);
    t.locate(13, 52);
    t.setColor(30);
    showBannerArrows(t, {52, 72}, "↑");
    t.setColor(15);
    t.locate(22);
    t.setColor(15);
    t.sleepSeconds(5);
    t.printLine("   On the pH/bicarbonate diagram we can now show RESPIRATORY COMPENSATION.");
    continuePrompt(t);

    // Page 4, the compensation diagram (graphics screen): page 2's line at
    // once, then the respiratory compensation traced from its far end.
    compensationDiagramPage(t, diagrams);

    // Page 5, the causes (text on the graphics screen page 4 left).
    causesPage(t, {
        .heading = {" Non-Respiratory Alkalosis may be caused by any factor other than respiratory",
                    " that directly raises pH (loss of acid or gain of alkali)."},
        .causes = {
            {"   Vomiting... loss of HCl from stomach. "},
            {"       Excessive ingestion of bicarbonate or other antacids."},
        },
        .promptAtOnce = true,
    });

    // The chapter end: the mark, then back to the menu.
    t.completionMarks[4] = completionMark;
}

} // namespace acidbase
