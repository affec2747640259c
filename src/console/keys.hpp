#pragma once
#include <cstdint>
#include <string>

#include "console/host.hpp"

namespace acidbase {

// PC scan codes of the extended keys.
namespace scan {
inline constexpr std::uint8_t F1 = 59, F10 = 68, F11 = 133, F12 = 134;
inline constexpr std::uint8_t Home = 71, Up = 72, PageUp = 73, Left = 75, Right = 77, End = 79, Down = 80, PageDown = 81;
inline constexpr std::uint8_t Insert = 82, Delete = 83, ShiftTab = 15;
inline constexpr std::uint8_t CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPageDown = 118, CtrlHome = 119, CtrlPageUp = 132;
} // namespace scan

inline Key extendedKey(std::uint8_t scanCode) { return Key{'\0', static_cast<char>(scanCode)}; }
inline Key charKey(std::uint8_t code) { return Key(1, static_cast<char>(code)); }
inline Key functionKey(int n) { return extendedKey(static_cast<std::uint8_t>(n <= 10 ? scan::F1 + n - 1 : scan::F11 + n - 11)); }
inline const Key ctrlBreakKey{'\0', '\0'};

// The code a cursor key gives with Ctrl held; a key without one keeps its own.
constexpr std::uint8_t ctrlScanCode(std::uint8_t code)
{
    switch (code) {
    case scan::Left: return scan::CtrlLeft;
    case scan::Right: return scan::CtrlRight;
    case scan::End: return scan::CtrlEnd;
    case scan::Home: return scan::CtrlHome;
    case scan::PageDown: return scan::CtrlPageDown;
    case scan::PageUp: return scan::CtrlPageUp;
    default: return code;
    }
}

inline bool isExtended(const Key& k) { return k.size() == 2 && k[0] == '\0'; }
inline std::uint8_t scanCodeOf(const Key& k) { return static_cast<std::uint8_t>(k[1]); }

// The PC scan code of a letter key, for Alt with that letter (0 if none).
std::uint8_t letterScanCode(char letter);

} // namespace acidbase
