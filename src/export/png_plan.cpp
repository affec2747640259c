/*
 * Chooses the smallest of three pixel layouts for an image and builds its rows ready for
 * compression. One pass gives each new colour the next palette index. The rows are then packed
 * from those indexes, or copied from the image if the colours run out of indexes.
 */
#include "export/png_plan.hpp"

#include <algorithm>
#include <unordered_map>

namespace acidbase {

PngPlan pngPlan(const RgbImage& image)
{
    PngPlan plan;
    plan.width = image.width;
    plan.height = image.height;
    const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    std::vector<std::uint8_t> index(pixels);
    // Used only for lookup and never iterated, so its unspecified order cannot reach the output.
    std::unordered_map<std::uint32_t, std::uint8_t> seen;
    bool fits = true;
    for (std::size_t p = 0; p < pixels && fits; ++p) {
        const std::uint8_t* c = image.rgb.data() + p * 3;
        const std::uint32_t key = static_cast<std::uint32_t>(c[0]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 | c[2];
        auto at = seen.find(key);
        if (at == seen.end()) {
            // Tested before adding: the 256th colour gets index 255, the last a byte holds, and a
            // 257th ends the pass.
            if (seen.size() == 256) {
                fits = false;
                break;
            }
            at = seen.emplace(key, static_cast<std::uint8_t>(seen.size())).first;
            plan.paletteRgb.insert(plan.paletteRgb.end(), c, c + 3);
        }
        index[p] = at->second;
    }
    const auto width = static_cast<std::size_t>(image.width);
    if (!fits) {
        plan.colourType = PngPlan::rgb;
        plan.bitDepth = 8;
        // The palette is partly filled by now, and encodePng takes a palette that isn't empty as
        // one to write.
        plan.paletteRgb.clear();
        for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
            plan.rows.push_back(0);
            plan.rows.insert(plan.rows.end(), image.rgb.begin() + static_cast<std::ptrdiff_t>(y * width * 3),
                             image.rgb.begin() + static_cast<std::ptrdiff_t>((y + 1) * width * 3));
        }
        return plan;
    }
    plan.bitDepth = seen.size() <= 16 ? 4 : 8;
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
        plan.rows.push_back(0);
        const std::uint8_t* row = index.data() + y * width;
        // At 4 bits, indexes 3 and 10 share the byte 0x3A, and five pixels take three bytes, the
        // last one's low half zero.
        if (plan.bitDepth == 8) {
            plan.rows.insert(plan.rows.end(), row, row + width);
            continue;
        }
        // Two pixels a byte, the first in the high half; an odd last one alone.
        for (std::size_t x = 0; x < width; x += 2)
            plan.rows.push_back(static_cast<std::uint8_t>(row[x] << 4 | (x + 1 < width ? row[x + 1] : 0)));
    }
    return plan;
}

} // namespace acidbase
