#pragma once
#include <cstdint>
#include <vector>

#include "console/screen.hpp"

namespace acidbase {

// An RGB image, three bytes a pixel, row after row.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// The picture of a screen, 640x350, as the display shows it with every
// blinking glyph on.
RgbImage screenImage(const Screen& screen);

// The picture at 1280x960, the 4:3 shape it is shown in: columns doubled,
// each output row the average of the source rows it covers, so rows stay
// sharp and only a row that straddles two is a blend of them.
RgbImage fourThirdsImage(const RgbImage& picture);

} // namespace acidbase
