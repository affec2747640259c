#include "hosts/picture/changes.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>

namespace acidbase::picture {

namespace {

// Changes are found cell by cell (the text grid's 8x14 cells), then each box
// is cut to its exact pixels.
constexpr int tileWidth = Screen::cellWidth, tileHeight = Screen::cellHeight;
constexpr int tileColumns = pictureWidth / tileWidth, tileRows = pictureHeight / tileHeight;
static_assert(tileColumns * tileWidth == pictureWidth && tileRows * tileHeight == pictureHeight);

// Past this many runs of changed cells (a screen cleared to a pattern, say)
// each row of cells is one box before the boxes are merged, which keeps the
// merging quadratic in a small number.
constexpr std::size_t mostRuns = 64;

using Tiles = std::array<std::array<bool, tileColumns>, tileRows>;

long area(const Box& b) { return static_cast<long>(b.w) * b.h; }

bool meetOrTouch(const Box& a, const Box& b)
{
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

bool overlap(const Box& a, const Box& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Merges every pair for which `join` holds until none is left.
template <typename Join>
void mergeWhile(std::vector<Box>& boxes, Join join)
{
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < boxes.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                if (!join(boxes[i], boxes[j])) continue;
                boxes[i] = unite(boxes[i], boxes[j]);
                boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
                break;
            }
        }
    }
}

// Merges the pair whose union adds the least area until at most `most` are
// left; a union that comes to overlap a third box takes it in too.
void mergeDownTo(std::vector<Box>& boxes, std::size_t most)
{
    while (boxes.size() > most) {
        std::size_t bestI = 0, bestJ = 1;
        long bestCost = std::numeric_limits<long>::max();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const long cost = area(unite(boxes[i], boxes[j])) - area(boxes[i]) - area(boxes[j]);
                if (cost < bestCost) {
                    bestCost = cost;
                    bestI = i;
                    bestJ = j;
                }
            }
        }
        boxes[bestI] = unite(boxes[bestI], boxes[bestJ]);
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(bestJ));
        mergeWhile(boxes, overlap);
    }
}

template <typename Pixel>
bool sameRun(const Pixel* a, const Pixel* b, int n)
{
    return std::equal(a, a + n, b);
}

template <typename Pixel>
Tiles changedTiles(std::span<const Pixel> before, std::span<const Pixel> after)
{
    Tiles tiles{};
    for (int y = 0; y < pictureHeight; ++y) {
        const Pixel* a = before.data() + static_cast<std::size_t>(y) * pictureWidth;
        const Pixel* b = after.data() + static_cast<std::size_t>(y) * pictureWidth;
        if (sameRun(a, b, pictureWidth)) continue;
        auto& row = tiles[static_cast<std::size_t>(y / tileHeight)];
        for (int c = 0; c < tileColumns; ++c) {
            if (!row[static_cast<std::size_t>(c)] && !sameRun(a + c * tileWidth, b + c * tileWidth, tileWidth))
                row[static_cast<std::size_t>(c)] = true;
        }
    }
    return tiles;
}

// The runs of changed cells on each row of cells, in pixels.
std::vector<Box> runsOf(const Tiles& tiles)
{
    std::vector<Box> runs;
    for (int r = 0; r < tileRows; ++r) {
        const auto& row = tiles[static_cast<std::size_t>(r)];
        for (int c = 0; c < tileColumns;) {
            if (!row[static_cast<std::size_t>(c)]) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < tileColumns && row[static_cast<std::size_t>(c)]) ++c;
            runs.push_back({first * tileWidth, r * tileHeight, (c - first) * tileWidth, tileHeight});
        }
    }
    return runs;
}

// One box a row of cells: the same rows, fewer boxes.
std::vector<Box> rowsOf(const std::vector<Box>& runs)
{
    std::vector<Box> rows;
    for (const Box& run : runs) {
        if (!rows.empty() && rows.back().y == run.y) rows.back() = unite(rows.back(), run);
        else rows.push_back(run);
    }
    return rows;
}

// `box` cut to the pixels that differ inside it; it holds at least one.
template <typename Pixel>
Box cutToChange(const Box& box, std::span<const Pixel> before, std::span<const Pixel> after)
{
    int top = box.y + box.h, bottom = -1, left = box.x + box.w, right = -1;
    for (int y = box.y; y < box.y + box.h; ++y) {
        const Pixel* a = before.data() + static_cast<std::size_t>(y) * pictureWidth;
        const Pixel* b = after.data() + static_cast<std::size_t>(y) * pictureWidth;
        int x = box.x;
        const int end = box.x + box.w;
        while (x < end && a[x] == b[x]) ++x;
        if (x == end) continue;
        int last = end - 1;
        while (a[last] == b[last]) --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, x);
        right = std::max(right, last);
    }
    assert(bottom >= 0);
    return {left, top, right - left + 1, bottom - top + 1};
}

template <typename Pixel>
std::vector<Box> changedBoxesOf(std::span<const Pixel> before, std::span<const Pixel> after, std::size_t mostBoxes)
{
    assert(before.size() == picturePixels && after.size() == picturePixels);
    std::vector<Box> boxes = runsOf(changedTiles(before, after));
    if (boxes.size() > mostRuns) boxes = rowsOf(boxes);
    mergeWhile(boxes, meetOrTouch);
    mergeDownTo(boxes, std::max<std::size_t>(mostBoxes, 1));
    for (Box& box : boxes) box = cutToChange(box, before, after);
    return boxes;
}

} // namespace

std::vector<Box> changedBoxes(std::span<const std::uint32_t> before, std::span<const std::uint32_t> after,
                              std::size_t mostBoxes)
{
    return changedBoxesOf(before, after, mostBoxes);
}

std::vector<Box> changedBoxes(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                              std::size_t mostBoxes)
{
    return changedBoxesOf(before, after, mostBoxes);
}

long coveredPixels(std::span<const Box> boxes)
{
    long sum = 0;
    for (const Box& b : boxes) sum += area(b);
    return sum;
}

Box bounds(std::span<const Box> boxes)
{
    Box all{0, 0, 0, 0};
    for (const Box& b : boxes) all = unite(all, b);
    return all;
}

} // namespace acidbase::picture
