#pragma once
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "kit/tutorial.hpp"

namespace acidbase {

// CO2 + H2O <=> HCO3- + H+ in block letters, rows 15 to 18 from column 1.
inline constexpr std::array<std::string_view, 4> equationBanner = {
    " █▀▀▀ █▀▀█          █  █    █▀▀█           █  █ █▀▀▀ █▀▀█ ▀▀▀        █  █ ▄█▄  ",
    " █    █  █ ▄▄   ▄   █  █ ▄▄ █  █  <------  █  █ █    █  █ ▄▄    ▄    █  █  ▀   ",
    " █    █  █ ▄█  ▀█▀  █▀▀█ ▄█ █  █  ------>  █▀▀█ █    █  █ ▄█   ▀█▀   █▀▀█      ",
    " █▄▄▄ █▄▄█ █▄       █  █ █▄ █▄▄█           █  █ █▄▄▄ █▄▄█ ▄█         █  █      ",
};

// The banner's columns 1 to 13, which the lessons move about.
inline constexpr std::array<std::string_view, 4> co2Block = {
    " █▀▀▀ █▀▀█   ",
    " █    █  █ ▄▄",
    " █    █  █ ▄█",
    " █▄▄▄ █▄▄█ █▄",
};

// The banner's columns 70 to 77.
inline constexpr std::array<std::string_view, 4> hPlusBlock = {
    "█  █ ▄█▄",
    "█  █  ▀ ",
    "█▀▀█    ",
    "█  █    ",
};

void showEquationBanner(Tutorial& t);
// Puts the H+ block back in its place in the banner, rows 15 to 18 from
// column 70, in the colour in force: a text that crosses it wipes it.
void restoreHPlusBlock(Tutorial& t);
// Arrows (↑ or ↓) on the cursor's row at `columns`, the first where the
// cursor stands, in the colour in force; said in words first, from the
// same row, columns and colour.
void showBannerArrows(Tutorial& t, std::initializer_list<int> columns, std::string_view arrow);

// The banner's terms and the columns they fill, to say where a mark stands.
struct BannerTerm {
    std::string_view name;
    int first, last;
};
inline constexpr int bannerTop = 15, bannerBottom = 18;
inline constexpr std::array<BannerTerm, 5> bannerTerms = {{
    {"CO2", 2, 13},
    {"H2O", 21, 32},
    {"the equilibrium arrows", 35, 41},
    {"HCO3", 44, 61},
    {"H+", 70, 77},
}};
// The term at a column, or the nearest one.
std::string_view bannerTermAt(int column);

// What the lessons do to the banner, in words, from the rows, columns,
// texts and colours they do it with, for those who cannot see it: one
// sentence a move, said as the move begins (Console::describe).
//
// Arrows (↑ or ↓) on a row above or below the banner, one at each column.
std::string describeBannerArrows(int row, std::initializer_list<int> columns, std::string_view arrow, int colour);
// A dashed arrow that grows along a row from one column to its head.
std::string describeGrowingArrow(int row, int fromColumn, int headColumn, int colour);
// A long arrow printed whole at a row and column.
std::string describeLongArrow(int row, int column, std::string_view arrow, int colour);
// A text `height` rows high moved up or down from row `fromRow` to row
// `toRow` at a column, the banner's term there shown in `lastColour` at
// the end: rising out of the banner, climbing into it or falling away.
std::string describeBannerMove(std::string_view what, int column, int height, int fromRow, int toRow, int lastColour);
// The banner's term at a column blanked.
std::string describeBannerWipe(int column);

} // namespace acidbase
