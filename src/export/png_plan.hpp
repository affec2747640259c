#pragma once
#include <cstdint>
#include <vector>

#include "export/pictures.hpp"

namespace acidbase {

// What a handout's PNG holds, decided once for the program and the page so
// that both write the same bytes: indexed colours (the palette in the order
// the colours first appear; 4 bits a pixel for up to 16 colours, as a
// screen has, 8 for up to 256, as the 1280x960 pictures' blended rows may),
// or RGB beyond that; rows unfiltered, each led by its filter byte.
struct PngPlan {
    static constexpr int palette = 3, rgb = 2;  // the PNG colour types
    int width = 0, height = 0;
    int colourType = palette, bitDepth = 4;
    std::vector<std::uint8_t> paletteRgb;  // three bytes a colour
    std::vector<std::uint8_t> rows;        // the image data before compression
    std::size_t rowBytes() const { return rows.size() / static_cast<std::size_t>(height); }
};
PngPlan pngPlan(const RgbImage& image);

// How the image data is compressed, by zlib's numbers, and how many bytes of
// it each IDAT chunk carries.
inline constexpr int pngCompressionLevel = 9, pngWindowBits = 15, pngMemoryLevel = 8;
inline constexpr int pngChunkBytes = 8192;

} // namespace acidbase
