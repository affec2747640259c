#include <gtest/gtest.h>

#include <vector>

#include "chapters/chapters.hpp"
#include "console/font.hpp"
#include "hosts/picture/picture.hpp"
#include "support/harness.hpp"

namespace acidbase::test {
namespace {

using namespace picture;

TEST(SteadyBlinkPicture, APageThatBlinksIsTheSameInBothPhasesAndUnderlined)
{
    for (const bool steady : {false, true}) {
        const Screen page = firstPageOf(respiratoryAcidosisChapter, {.steadyBlink = steady});
        std::vector<std::uint32_t> on(picturePixels), off(picturePixels);
        const PictureFacts facts = drawPicture(page, {.glyphs = true, .cursor = true}, on);
        drawPicture(page, {.glyphs = false, .cursor = false}, off);
        EXPECT_EQ(facts.animated, !steady);
        EXPECT_EQ(on == off, steady) << "steady: " << steady;
    }
    // The arrow on row 13 at column 52 blinks red; steadily it is light red
    // with the cell's bottom line under it.
    const Screen page = firstPageOf(respiratoryAcidosisChapter, {.steadyBlink = true});
    std::vector<std::uint32_t> pixels(picturePixels);
    drawPicture(page, {}, pixels);
    const TextCell& arrow = page.cell(13, 52);
    ASSERT_EQ(arrow.ch, 24);
    ASSERT_TRUE(arrow.underline);
    const std::uint32_t lightRed = argb(colourRgb(12)), black = argb(colourRgb(0));
    const Glyph& glyph = glyph8x14(24);
    for (int line = 0; line < Screen::cellHeight; ++line)
        for (int x = 0; x < Screen::cellWidth; ++x) {
            const bool lit = line == Screen::cellHeight - 1 || glyphBit(glyph, line, x);
            EXPECT_EQ(pixels[static_cast<std::size_t>((12 * 14 + line) * pictureWidth + 51 * 8 + x)], lit ? lightRed : black) << line << "," << x;
        }
}

} // namespace
} // namespace acidbase::test
