#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "console/screen.hpp"
#include "hosts/picture/changes.hpp"

namespace acidbase::test {
namespace {

using namespace picture;

using Pixels = std::vector<std::uint32_t>;

Pixels drawn(const Screen& screen, BlinkPhase phase)
{
    Pixels p(picturePixels);
    drawPicture(screen, phase, p);
    return p;
}

bool inside(const Box& b, int x, int y) { return x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h; }

// Every pixel that differs is in exactly one box, and every box's edges hold
// a pixel that differs (the boxes are cut to the change).
void expectExactCover(const Pixels& before, const Pixels& after, const std::vector<Box>& boxes)
{
    for (int y = 0; y < pictureHeight; ++y) {
        for (int x = 0; x < pictureWidth; ++x) {
            int holders = 0;
            for (const Box& b : boxes) holders += inside(b, x, y) ? 1 : 0;
            const std::size_t i = static_cast<std::size_t>(y) * pictureWidth + x;
            if (before[i] != after[i]) ASSERT_EQ(holders, 1) << "at " << x << "," << y;
            else ASSERT_LE(holders, 1) << "boxes overlap at " << x << "," << y;
        }
    }
    auto differs = [&](int x, int y) {
        const std::size_t i = static_cast<std::size_t>(y) * pictureWidth + x;
        return before[i] != after[i];
    };
    for (const Box& b : boxes) {
        bool top = false, bottom = false, left = false, right = false;
        for (int x = b.x; x < b.x + b.w; ++x) top |= differs(x, b.y), bottom |= differs(x, b.y + b.h - 1);
        for (int y = b.y; y < b.y + b.h; ++y) left |= differs(b.x, y), right |= differs(b.x + b.w - 1, y);
        EXPECT_TRUE(top && bottom && left && right) << "box " << b.x << "," << b.y << " " << b.w << "x" << b.h;
    }
}

TEST(ChangedBoxes, TheSamePictureChangesNothing)
{
    const Pixels p(picturePixels, 0xFF000000u);
    EXPECT_TRUE(changedBoxes(p, p).empty());
    EXPECT_EQ(bounds(changedBoxes(p, p)).w, 0);
}

TEST(ChangedBoxes, ACursorAndABlinkingArrowAtOppositeCornersCostTwoCells)
{
    Screen s;
    s.setColor(20);  // blinking
    s.locate(1, 1);
    s.printText("\x1a");  // the arrow, code page 437
    s.locate(25, 80, 1, 6, 7);
    const Pixels shown = drawn(s, {true, true}), hidden = drawn(s, {false, false});

    const std::vector<Box> boxes = changedBoxes(shown, hidden);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_LE(coveredPixels(boxes), 2L * Screen::cellWidth * Screen::cellHeight);
    expectExactCover(shown, hidden, boxes);
    // The one box around both would have been almost the whole screen.
    const Box around = bounds(boxes);
    EXPECT_GT(static_cast<long>(around.w) * around.h, 600L * 300);
}

TEST(ChangedBoxes, NeighbouringCellsAreOneBoxAndTheListStaysShort)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> cells;  // changed cells, (column, row) from 0
        std::size_t boxes;
    };
    const std::vector<Case> cases = {
        {"one cell", {{10, 5}}, 1},
        {"a word across cells", {{10, 5}, {11, 5}, {12, 5}}, 1},
        {"a column of cells", {{3, 1}, {3, 2}, {3, 3}}, 1},
        {"two apart", {{0, 0}, {79, 24}}, 2},
        {"four corners and the middle, merged to four", {{0, 0}, {79, 0}, {0, 24}, {79, 24}, {40, 12}}, 4},
        {"a scatter of twenty", {}, 4},
    };
    std::mt19937 random(7);
    for (Case c : cases) {
        if (c.cells.empty()) {
            for (int i = 0; i < 20; ++i) c.cells.emplace_back(static_cast<int>(random() % 80), static_cast<int>(random() % 25));
        }
        Pixels before(picturePixels, 0xFF000000u), after = before;
        for (auto [column, row] : c.cells) {
            // One pixel inside the cell, off its edges, so the cut shows.
            after[static_cast<std::size_t>(row * 14 + 3) * pictureWidth + static_cast<std::size_t>(column * 8 + 2)] = 0xFFFFFFFFu;
        }
        const std::vector<Box> boxes = changedBoxes(before, after);
        EXPECT_EQ(boxes.size(), c.boxes) << c.name;
        expectExactCover(before, after, boxes);
    }
}

TEST(ChangedBoxes, AWholeNewScreenIsOneBoxAndManyRunsStayBounded)
{
    const Pixels black(picturePixels, 0xFF000000u);
    const Pixels white(picturePixels, 0xFFFFFFFFu);
    EXPECT_EQ(changedBoxes(black, white), (std::vector<Box>{wholePicture}));

    // Every other cell changed: hundreds of runs, still a short list.
    Pixels checker = black;
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x)
            if ((x / 8 + y / 14) % 2 == 0) checker[static_cast<std::size_t>(y) * pictureWidth + x] = 0xFFFFFFFFu;
    const std::vector<Box> boxes = changedBoxes(black, checker);
    EXPECT_LE(boxes.size(), mostChangedBoxes);
    expectExactCover(black, checker, boxes);
}

TEST(ChangedBoxes, PicturesByColourNumberToo)
{
    std::vector<std::uint8_t> before(picturePixels, 0), after = before;
    after[5] = 12;
    after[picturePixels - 1] = 3;
    const std::vector<Box> boxes = changedBoxes(std::span<const std::uint8_t>(before), std::span<const std::uint8_t>(after));
    EXPECT_EQ(boxes, (std::vector<Box>{{5, 0, 1, 1}, {pictureWidth - 1, pictureHeight - 1, 1, 1}}));
}

} // namespace
} // namespace acidbase::test
