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

void restoreHPlusBlock(Tutorial& t)
{
    for (int i = 0; i < 4; ++i) {
        t.locate(15 + i, 70);
        t.printLine(hPlusBlock[static_cast<std::size_t>(i)]);
    }
}

} // namespace acidbase
