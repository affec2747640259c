#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "export/pictures.hpp"

namespace acidbase {
namespace {

using Colour = std::array<int, 3>;

// The 1280x960 picture's rows from a 640x350 one: output row y covers
// source rows y*350/960 to (y+1)*350/960, so most output rows are one source
// row and a row across a boundary is both, weighted by how much of each it
// covers (in 350ths), rounded to the nearest. Columns are doubled.
TEST(FourThirdsImage, RowsAreTheSourceRowsTheyCoverWeightedAndRounded)
{
    RgbImage picture{640, 350, std::vector<std::uint8_t>(640 * 350 * 3)};
    const auto paint = [&](int row, Colour c) {
        for (int x = 0; x < 640; ++x)
            for (int i = 0; i < 3; ++i) picture.rgb[static_cast<std::size_t>((row * 640 + x) * 3 + i)] = static_cast<std::uint8_t>(c[static_cast<std::size_t>(i)]);
    };
    paint(0, {0, 100, 255});
    paint(1, {255, 7, 0});
    paint(2, {0, 200, 30});
    paint(175, {1, 2, 3});
    paint(349, {250, 251, 252});
    const struct {
        int row;
        Colour colour;
    } rows[] = {
        {0, {0, 100, 255}},  // 0 to 0.36 of row 0
        {1, {0, 100, 255}},
        // 0.73 to 1.09: 260 of row 0, 90 of row 1; (0*260 + 255*90 + 175) / 350 = 66, not 65.
        {2, {66, 76, 189}},
        {3, {255, 7, 0}},
        {4, {255, 7, 0}},
        // 1.82 to 2.19: 170 of row 1, 180 of row 2; (255*170 + 175) / 350 = 124, not 123.
        {5, {124, 106, 15}},
        {480, {1, 2, 3}},  // exactly rows 175 to 175.36
        {959, {250, 251, 252}},
    };
    const RgbImage out = fourThirdsImage(picture);
    ASSERT_EQ(out.width, 1280);
    ASSERT_EQ(out.height, 960);
    ASSERT_EQ(out.rgb.size(), 1280u * 960 * 3);
    for (const auto& r : rows)
        for (int x : {0, 1, 2, 3, 777, 1279}) {
            const std::uint8_t* p = out.rgb.data() + (static_cast<std::size_t>(r.row) * 1280 + static_cast<std::size_t>(x)) * 3;
            EXPECT_EQ((Colour{p[0], p[1], p[2]}), r.colour) << "row " << r.row << " x " << x;
        }
}

} // namespace
} // namespace acidbase
