#pragma once
#include <array>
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

} // namespace acidbase
