#include "kit/banner.hpp"

#include <cstdlib>

namespace acidbase {
namespace {

// The colours the lessons mark the banner in, by the names a student sees.
std::string colourWords(int colour)
{
    static constexpr std::array<std::string_view, 16> names = {
        "black", "blue", "green", "cyan", "red", "magenta", "brown", "grey",
        "dark grey", "light blue", "light green", "light cyan", "light red", "pink", "yellow", "white",
    };
    const std::string name(names[static_cast<std::size_t>(colour % 16)]);
    return colour >= 16 ? "blinking " + name : name;
}

std::string capitalised(std::string s)
{
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// "above the banner" for the rows over it, "below" for those under it.
bool aboveTheBanner(int row) { return row < bannerTop; }
bool overlapsTheBanner(int row, int height) { return row <= bannerBottom && row + height - 1 >= bannerTop; }

} // namespace

std::string_view bannerTermAt(int column)
{
    const BannerTerm* best = &bannerTerms[0];
    int bestDistance = 1000;
    for (const BannerTerm& term : bannerTerms) {
        const int d = column < term.first ? term.first - column : column > term.last ? column - term.last : 0;
        if (d < bestDistance) {
            bestDistance = d;
            best = &term;
        }
    }
    return best->name;
}

std::string describeBannerArrows(int row, std::initializer_list<int> columns, std::string_view arrow, int colour)
{
    const std::string kind = std::string(arrow == "↓" ? "down" : "up") + (columns.size() == 1 ? " arrow" : " arrows");
    std::string where;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        where += it == columns.begin() ? "" : std::next(it) == columns.end() ? " and " : ", ";
        where += bannerTermAt(*it);
    }
    const std::string what = colourWords(colour) + " " + kind;
    return (columns.size() == 1 ? "A " + what : capitalised(what)) + (aboveTheBanner(row) ? " over " : " under ") + where + ".";
}

std::string describeGrowingArrow(int row, int fromColumn, int headColumn, int colour)
{
    return "A " + colourWords(colour) + " arrow grows to the " + (headColumn > fromColumn ? "right" : "left") +
           (aboveTheBanner(row) ? " above" : " below") + " the equation, from " + std::string(bannerTermAt(fromColumn)) +
           " to " + std::string(bannerTermAt(headColumn)) + ".";
}

std::string describeLongArrow(int row, int column, std::string_view arrow, int colour)
{
    const int middle = column + static_cast<int>(arrow.size()) / 2;
    const bool right = !arrow.empty() && arrow.back() == '>';
    return "A " + colourWords(colour) + " arrow" + (aboveTheBanner(row) ? " above " : " below ") +
           std::string(bannerTermAt(middle)) + " points to the " + (right ? "right" : "left") + ".";
}

std::string describeBannerMove(std::string_view what, int column, int height, int fromRow, int toRow, int lastColour)
{
    const std::string term(bannerTermAt(column));
    std::string s(what);
    if (toRow < fromRow)
        s += overlapsTheBanner(toRow, height) ? " climbs into the equation's " + term : " rises out of the equation";
    else
        s += overlapsTheBanner(fromRow, height) ? " falls away from the equation's " + term : " drops into the equation's " + term;
    if (lastColour >= 16) s += (what == term ? " and " : ", and the equation's " + term + " ") + std::string("blinks ") +
                               colourWords(lastColour % 16);
    return s + ".";
}

std::string describeBannerWipe(int column) { return "The equation's " + std::string(bannerTermAt(column)) + " is wiped out."; }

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

void showBannerArrows(Tutorial& t, std::initializer_list<int> columns, std::string_view arrow)
{
    t.describe(describeBannerArrows(t.cursorRow(), columns, arrow, t.screen().foreground()));
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        if (it != columns.begin()) t.printText(std::string(static_cast<std::size_t>(*it - *std::prev(it) - 1), ' '));
        if (std::next(it) == columns.end())
            t.printLine(arrow);
        else
            t.printText(arrow);
    }
}

} // namespace acidbase
