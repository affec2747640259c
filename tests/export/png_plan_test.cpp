/*
 * Checks how an image is laid out for a PNG file and how the finished file is put together.
 * Striped images with a known number of colours go through pngPlan, whose palette, bit depth and
 * packed rows are compared with worked values, and through encodePng, whose output libpng must
 * decode to the same pixels. The last test walks the chunks of an encoded file by hand.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>

#include "export/png.hpp"
#include "export/png_plan.hpp"

namespace acidbase::test {
namespace {

// An image of `width` x `height` whose pixel p has colour (p mod colours).
RgbImage stripes(int width, int height, int colours)
{
    RgbImage image{width, height, {}};
    // The number's low byte goes to red and its high byte to green, so colour 256 is (0, 1, 7) and
    // stays distinct from colour 0, (0, 0, 7). Colours first appear in numerical order, which the
    // palette check relies on.
    for (int p = 0; p < width * height; ++p) {
        const int c = p % colours;
        image.rgb.insert(image.rgb.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), 7});
    }
    return image;
}

RgbImage decoded(const std::vector<std::uint8_t>& file)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    // libpng reads from the caller's bytes, so they must stay in place until the read is finished.
    if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) return {};
    png.format = PNG_FORMAT_RGB;
    RgbImage image{static_cast<int>(png.width), static_cast<int>(png.height), std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) return {};
    return image;
}

TEST(PngPlan, IndexedUpTo256ColoursInTheOrderTheyAppearRGBBeyond)
{
    struct Case {
        int width, height, colours;
        int colourType, bitDepth;
        std::size_t rowBytes;  // with the filter byte
    };
    // The cases sit on both sides of each limit: 16 colours fit four bits and 17 need eight, 256
    // fit a palette and 257 do not. Two colours still take four bits a pixel.
    const Case cases[] = {
        {640, 350, 16, PngPlan::palette, 4, 1 + 320},
        {5, 3, 2, PngPlan::palette, 4, 1 + 3},  // an odd width: the last pixel alone in its byte
        {40, 20, 17, PngPlan::palette, 8, 1 + 40},
        {40, 20, 256, PngPlan::palette, 8, 1 + 40},
        {40, 20, 257, PngPlan::rgb, 8, 1 + 120},
    };
    for (const Case& c : cases) {
        const RgbImage image = stripes(c.width, c.height, c.colours);
        const PngPlan plan = pngPlan(image);
        EXPECT_EQ(plan.colourType, c.colourType) << c.colours;
        EXPECT_EQ(plan.bitDepth, c.bitDepth) << c.colours;
        EXPECT_EQ(plan.rowBytes(), c.rowBytes) << c.colours;
        EXPECT_EQ(plan.rows.size(), c.rowBytes * static_cast<std::size_t>(c.height));
        for (int y = 0; y < c.height; ++y) EXPECT_EQ(plan.rows[static_cast<std::size_t>(y) * c.rowBytes], 0) << "unfiltered";
        if (c.colourType == PngPlan::palette) {
            // An ASSERT, because the next check reads into the palette.
            ASSERT_EQ(plan.paletteRgb.size(), static_cast<std::size_t>(c.colours) * 3);
            EXPECT_EQ(plan.paletteRgb[3], 1) << "the second colour to appear is the second in the palette";
        }
        // The file holds the same pixels.
        const RgbImage back = decoded(encodePng(image));
        EXPECT_EQ(back.width, c.width);
        EXPECT_TRUE(back.rgb == image.rgb) << c.colours;
    }
    const PngPlan odd = pngPlan(stripes(5, 1, 2));
    // The pixels are 0, 1, 0, 1, 0. After the filter byte, the left pixel of each pair takes the
    // high four bits, giving 01, 01, and the last pixel leaves its low four bits zero.
    EXPECT_EQ(std::vector<std::uint8_t>(odd.rows.begin(), odd.rows.end()), (std::vector<std::uint8_t>{0, 0x01, 0x01, 0x00}));
}

TEST(PngPlan, TheFileIsTheSignatureThenHeaderPaletteDataAndEnd)
{
    const std::vector<std::uint8_t> file = encodePng(stripes(640, 350, 16));
    ASSERT_GT(file.size(), 8u);
    std::vector<std::string> chunks;
    // Chunks begin after the 8-byte signature. The loop goes on only while a whole length and type
    // can be read.
    for (std::size_t at = 8; at + 8 <= file.size();) {
        const std::size_t length = static_cast<std::size_t>(file[at]) << 24 | static_cast<std::size_t>(file[at + 1]) << 16 | static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3];
        chunks.emplace_back(reinterpret_cast<const char*>(file.data() + at + 4), 4);
        // Length, type and checksum take four bytes each besides the data: the 13-byte header
        // chunk at 8 puts the next one at 33.
        at += 12 + length;
    }
    EXPECT_EQ(chunks.front(), "IHDR");
    EXPECT_EQ(chunks[1], "PLTE");
    EXPECT_EQ(chunks.back(), "IEND");
    // Past the signature, the chunk's length and type, and the four-byte width and height, the bit
    // depth is at byte 24 and the colour type at 25.
    EXPECT_EQ(file[8 + 8 + 8], 4) << "four bits a pixel";
    EXPECT_EQ(file[8 + 8 + 9], 3) << "indexed colours";
}

} // namespace
} // namespace acidbase::test
