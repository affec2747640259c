#pragma once
#include <array>
#include <cstdint>

namespace acidbase {

// One glyph of the 8x14 text cell: 14 rows from the top, bit 7 of each byte
// is the leftmost pixel.
using Glyph = std::array<std::uint8_t, 14>;

// The code page 437 glyph of `code`, for text written on the graphics screen
// and for hosts that draw text cells as pixels.
const Glyph& glyph8x14(std::uint8_t code);

// Whether the pixel in column `x` (0-7, from the left) of scan line `line`
// (0-13, from the top) is drawn.
constexpr bool glyphBit(const Glyph& glyph, int line, int x)
{
    return (glyph[static_cast<std::size_t>(line)] & (0x80u >> x)) != 0;
}

} // namespace acidbase
