#include <gtest/gtest.h>

#include <vector>

#include "hosts/picture/sharp_scale.hpp"

namespace acidbase::test {
namespace {

using namespace picture;

constexpr std::uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu;
constexpr std::uint32_t grey(std::uint32_t v) { return 0xFF000000u | v << 16 | v << 8 | v; }

// Black and white stripes a pixel wide, across (rows) or down (columns).
std::vector<std::uint32_t> stripes(bool rows)
{
    std::vector<std::uint32_t> p(picturePixels);
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x) p[static_cast<std::size_t>(y * pictureWidth + x)] = (rows ? y : x) % 2 ? white : black;
    return p;
}

// The picture is enlarged by the zoom that reaches the output, rounded up,
// with sharp edges, then sampled at each output pixel's centre: a pixel
// that falls across two enlarged pixels mixes them by the fraction, in
// 256ths. Black over white by w gives 255 * w / 256, white over black
// 255 * (256 - w) / 256.
TEST(SharpScale, EnlargesByTheZoomRoundedUpThenSmoothsTheFraction)
{
    struct Case {
        Size output;
        bool rows;  // the stripes run across, and the first rows are read; else the first columns
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        // 350 to 480 rows: zoom 2, 700 rows sampled at (o + 0.5) * 700 / 480 - 0.5:
        // 0.23, 1.69, 3.15, 4.60, 6.06, 7.52.
        {{640, 480}, true, {black, grey(175), grey(218), black, white, grey(122)}},
        // 350 to 960 rows: zoom 3, 1050 rows at 0.05, 1.14, 2.23, 3.33, 4.42, 5.52.
        {{1280, 960}, true, {black, black, grey(59), white, white, grey(123)}},
        // 640 to 800 columns: zoom 2, 1280 columns at 0.3, 1.9, 3.5, 5.1, 6.7.
        {{800, 600}, false, {black, grey(229), grey(127), grey(25), white}},
        // 640 to 1280 columns: exactly twice, so every column stays sharp.
        {{1280, 960}, false, {black, black, white, white, black, black}},
    };
    for (const Case& c : cases) {
        const SharpScale scale(c.output, false);
        ASSERT_EQ(scale.box(), (Box{0, 0, c.output.w, c.output.h}));
        std::vector<std::uint32_t> frame(static_cast<std::size_t>(c.output.w) * c.output.h);
        scale.drawAll(stripes(c.rows), frame);
        const auto at = [&](int x, int y) { return frame[static_cast<std::size_t>(y) * c.output.w + x]; };
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const int n = static_cast<int>(i);
            // A row of row stripes is one colour across; a column of column stripes, down.
            for (int along : {0, 1, 317, (c.rows ? c.output.w : c.output.h) - 1}) {
                const std::uint32_t got = c.rows ? at(along, n) : at(n, along);
                EXPECT_EQ(got, c.expected[i]) << c.output.w << "x" << c.output.h << (c.rows ? " row " : " column ") << n << " at " << along;
            }
        }
    }
}

} // namespace
} // namespace acidbase::test
