/*
 * Draws the first page of the respiratory acidosis chapter and checks its pixels, both blinking
 * and with steadyBlink set. The page is first drawn in two phases, with glyphs and cursor shown
 * and hidden; the pictures must differ when it blinks and match when it is steady. The steady page
 * is then compared pixel by pixel with the glyphs of the 8x14 font: first an underlined arrow,
 * then the block letters, which carry no underline.
 */
#include <gtest/gtest.h>

#include <vector>

#include "chapters/chapters.hpp"
#include "console/font.hpp"
#include "hosts/picture/picture.hpp"
#include "support/harness.hpp"

namespace acidbase::test {
namespace {

using namespace picture;

TEST(SteadyBlinkPicture, APageThatBlinksIsTheSameInBothPhasesAndItsTextUnderlined)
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
    // Which phase is drawn does not matter here: the loop above has shown both to be equal on a
    // steady page.
    drawPicture(page, {}, pixels);
    const TextCell& arrow = page.cell(13, 52);
    ASSERT_EQ(arrow.ch, 24);
    ASSERT_TRUE(arrow.underline);
    const std::uint32_t lightRed = argb(colourRgb(12)), black = argb(colourRgb(0));
    const Glyph& glyph = glyph8x14(24);
    for (int line = 0; line < Screen::cellHeight; ++line)
        for (int x = 0; x < Screen::cellWidth; ++x) {
            const bool lit = line == Screen::cellHeight - 1 || glyphBit(glyph, line, x);
            // Rows and columns count from 1 and pixels from 0, so this cell starts at y = 12 * 14
            // = 168 and x = 51 * 8 = 408.
            EXPECT_EQ(pixels[static_cast<std::size_t>((12 * 14 + line) * pictureWidth + 51 * 8 + x)], lit ? lightRed : black) << line << "," << x;
        }

    // The block-letter CO2 above it blinks too: steadily its cells are light
    // red and just their glyphs, with no line through the letters.
    int blocks = 0;
    for (int r = 1; r <= Screen::rows; ++r)
        for (int c = 1; c <= Screen::columns; ++c) {
            const TextCell& cell = page.cell(r, c);
            // The arrow is light red too, but its code 24 lies outside this range.
            if (cell.ch < 176 || cell.ch > 223 || cell.fg != 12) continue;
            ++blocks;
            EXPECT_FALSE(cell.underline) << r << "," << c;
            const Glyph& block = glyph8x14(cell.ch);
            const std::uint32_t background = argb(colourRgb(cell.bg));
            for (int line = 0; line < Screen::cellHeight; ++line)
                for (int x = 0; x < Screen::cellWidth; ++x)
                    EXPECT_EQ(pixels[static_cast<std::size_t>(((r - 1) * 14 + line) * pictureWidth + (c - 1) * 8 + x)],
                              glyphBit(block, line, x) ? lightRed : background)
                        << r << "," << c << " " << line << "," << x;
        }
    // Without this count the loop would also pass on a page where no cell matched.
    EXPECT_GE(blocks, 8) << "the CO2 is drawn in blocks";
}

} // namespace
} // namespace acidbase::test
