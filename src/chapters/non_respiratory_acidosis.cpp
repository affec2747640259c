#include "chapters/chapters.hpp"
#include "kit/banner.hpp"
#include "kit/causes.hpp"
#include "kit/diagram.hpp"
#include "kit/pacing.hpp"

namespace acidbase {

void nonRespiratoryAcidosisChapter(Tutorial& t)
{
    const LessonDiagrams& diagrams = diagramsOf(Disturbance::NonRespiratoryAcidosis);

    // Page 1, the mechanism (text screen): added H+ climbs into the equation.
    t.setMode(ScreenMode::Text);
    t.clear();
    t.setColor(15, 8);
    t.clear();
    t.printLine("                  NON-RESPIRATORY (METABOLIC) ACIDOSIS");
    t.sleepSeconds(4);
    t.printLine("");
    t.printLine("Any addition of H+ other than by changes in respiration are often referred");
    t.printLine("to as a METABOLIC ACIDOSIS, although the term NON-RESPIRATORY ACIDOSIS is ");
    t.printLine("   better since the H+ may come by non-metabolic routes such as orally.");
    t.printLine("");
    t.sleepSeconds(8);
    t.printLine("         Thus there is a direct rise in tissue [H+] (a fall in pH).");
    t.sleepSeconds(8);
    showEquationBanner(t);
    t.sleepSeconds(2);
    t.setColor(2);
    t.locate(23, 65);
    t.printText("additional H+");
    // The line climbs a row a second; the banner's H+ it passed is redrawn,
    // and the last pass leaves that H+ blinking red.
    t.describe(describeBannerMove("H+ H+ H+", 70, 1, 22, 17, 20));
    for (int r = 22; r >= 17; --r) {
        if (r == 17) t.setColor(20);
        t.locate(r, 70);
        t.printLine("H+ H+ H+");
        t.sleepSeconds(1);
        t.locate(r, 70);
        t.printText("         ");
        restoreHPlusBlock(t);
    }
    t.sleepSeconds(4);
    t.setColor(15);
    t.locate(9);
    t.printLine("               This forces the equilibrium to shift to the left...");
    t.locate(12, 27);
    t.setColor(20);
    t.describe(describeLongArrow(12, 27, "<---------------------", 20));
    t.printLine("<---------------------");
    t.setColor(15);
    t.locate(21);
    t.sleepSeconds(3);
    t.printLine("    ... buffering the H+ to some extent, but reducing [HCO3-]. ");
    t.sleepSeconds(4);
    t.locate(13, 52);
    t.setColor(26);
    showBannerArrows(t, {52}, "↓");
    t.setColor(14);
    t.locate(23, 9);
    // The trailing spaces cover the "additional H+" label.
    t.printText(" This is shown on a pH/bicarbonate diagram on the next page          ");
    continuePrompt(t);

    // Page 2, the uncompensated diagram (graphics screen).
    uncompensatedDiagramPage(t, diagrams);

    // Page 3, compensation (text screen): breathing blows off CO2.
    t.setMode(ScreenMode::Text);
    t.setColor(15, 1);
    t.clear();
    t.printLine("                    COMPENSATION for Non-Respiratory Acidosis");
    t.sleepSeconds(2);
    t.printLine("");
    t.printLine("   A fall in pH, sensed by the peripheral chemoreceptors, is a powerful");
    t.printLine("  stimulus to respiration. The prompt increase in ventilation 'blows off'");
    t.printLine("      Carbon Dioxide, pulling the equilibrium further to the left.");
    t.sleepSeconds(4);
    showEquationBanner(t);
    t.setColor(30);
    t.locate(12, 7);
    showBannerArrows(t, {7}, "↑");
    t.locate(13, 5);
    t.setColor(11);
    t.printLine("lungs");
    t.sleepSeconds(4);
    t.pauseTenths = 2;
    t.setColor(14);
    t.describe(describeGrowingArrow(13, 45, 29, 14));
    for (int c = 45; c >= 30; --c) {
        t.locate(13, c);
        t.printText("-");
        tenthsPause(t);
    }
    t.locate(13, 29);
    t.printLine("<");
    t.locate(7);
    t.setColor(15);
    t.printLine("  This tends to restore the pH towards normal, causing both H+ and HCO3-");
    t.printLine("  to fall together.");
    t.sleepSeconds(4);
    t.locate(20, 52);
    t.setColor(30);
    showBannerArrows(t, {52, 72}, "↓");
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
        .heading = {" Non-Respiratory Acidosis may be caused by any factor other than respiratory",
                    " that directly lowers pH."},
        .causes = {
            {"   Ingestion of acids (eg. aspirin overdose). "},
            {"       Metabolic production of excess acids",
             "       eg. lactic acidosis in severe exercise or hypoxia.",
             // Exactly 80 characters: it fills row 14 and the newline goes one row on.
             "           diabetic acidosis (acetoacetic acid and hydroxybutyric acid buildup)."},
            {"          Loss of bicarbonate by the body, as when duodenal contents are",
             "          lost. Bicarbonate loss is equivalent to H+ gain."},
        },
    });

    // The chapter end: the mark, then back to the menu.
    t.completionMarks[3] = completionMark;
}

} // namespace acidbase
