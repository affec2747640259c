/*
 * Prints the four banner rows from row 15 down in colour 2, then leaves colour 15 set.
 */
#include "kit/banner.hpp"

namespace acidbase {

void showEquationBanner(Tutorial& t)
{
    t.setColor(2);
    t.locate(15);
    t.printLine(equationBanner[0]);
    t.printLine(equationBanner[1]);
    t.printLine(equationBanner[2]);
    t.printLine(equationBanner[3]);
    t.setColor(15);
}

} // namespace acidbase
