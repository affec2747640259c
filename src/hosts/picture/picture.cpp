#include "hosts/picture/picture.hpp"

#include <algorithm>
#include <array>
#include <cassert>

#include "console/font.hpp"

namespace acidbase::picture {

std::uint32_t argb(Rgb colour)
{
    return 0xFF000000u | static_cast<std::uint32_t>(colour.r) << 16 | static_cast<std::uint32_t>(colour.g) << 8 | colour.b;
}

CursorLines cursorLines(const Cursor& cursor, bool insertMode)
{
    constexpr int scale = 8, lines = Screen::cellHeight;
    // The insert cursor is the lower half of the cell.
    const int start = insertMode ? scale / 2 : std::clamp(cursor.start, 0, scale);
    // A stop of -1 gives last = -1, so the cursor covers no line.
    const int stop = insertMode ? scale - 1 : std::clamp(cursor.stop, -1, scale - 1);
    // Each line of the 8-line scale covers 14/8 lines of the cell.
    return {start * lines / scale, (stop + 1) * lines / scale - 1};
}

namespace {

std::array<std::uint32_t, 16> textColours()
{
    std::array<std::uint32_t, 16> colours{};
    for (int n = 0; n < 16; ++n) colours[static_cast<std::size_t>(n)] = argb(colourRgb(n));
    return colours;
}

// Rows and columns count from 1. Every pixel of the cell is written, background included, so
// drawing a cell also wipes a cursor left on it. A hidden cell loses its underline along with its
// glyph.
void drawCell(const Screen& screen, int row, int column, BlinkPhase phase, const std::array<std::uint32_t, 16>& colours, std::span<std::uint32_t> out)
{
    const TextCell& cell = screen.cell(row, column);
    const Glyph& glyph = glyph8x14(cell.ch);
    const bool hidden = cell.blink && !phase.glyphs;
    const std::uint32_t fg = colours[cell.fg & 15u], bg = colours[cell.bg & 7u];
    std::uint32_t* at = out.data() + static_cast<std::size_t>((row - 1) * Screen::cellHeight * pictureWidth + (column - 1) * Screen::cellWidth);
    for (int line = 0; line < Screen::cellHeight; ++line, at += pictureWidth) {
        // The underline takes the cell's bottom scan line.
        const bool underline = cell.underline && line == Screen::cellHeight - 1;
        for (int x = 0; x < Screen::cellWidth; ++x) at[x] = !hidden && (underline || glyphBit(glyph, line, x)) ? fg : bg;
    }
}

// The cell the cursor stands on: in the pending column, the last column.
struct CellAt {
    int row, column;
};
CellAt cursorCell(const Screen& screen)
{
    const Cursor& cursor = screen.cursor();
    return {std::clamp(cursor.row, 1, Screen::rows), std::clamp(cursor.column, 1, Screen::columns)};
}

// Overwrites the glyph with solid lines in the cell's foreground colour, so the cell must be drawn
// first, and drawn again to take the cursor away.
void drawCursor(const Screen& screen, const std::array<std::uint32_t, 16>& colours, std::span<std::uint32_t> out)
{
    const auto [row, column] = cursorCell(screen);
    const std::uint32_t colour = colours[screen.cell(row, column).fg & 15u];
    const CursorLines lines = cursorLines(screen.cursor(), screen.insertMode());
    for (int line = lines.first; line <= lines.last; ++line) {
        std::uint32_t* at = out.data() + static_cast<std::size_t>(((row - 1) * Screen::cellHeight + line) * pictureWidth + (column - 1) * Screen::cellWidth);
        std::fill(at, at + Screen::cellWidth, colour);
    }
}

void drawTextScreen(const Screen& screen, BlinkPhase phase, std::span<std::uint32_t> out, PictureFacts& facts)
{
    const auto colours = textColours();
    for (int row = 1; row <= Screen::rows; ++row) {
        for (int column = 1; column <= Screen::columns; ++column) {
            // Set whatever the phase, or a picture drawn while its blinking glyphs are hidden
            // would count as still.
            facts.animated = facts.animated || screen.cell(row, column).blink;
            drawCell(screen, row, column, phase, colours, out);
        }
    }
    if (!screen.cursorShown()) return;
    facts.animated = true;
    if (phase.cursor) drawCursor(screen, colours, out);
}

// The colour table is built anew on each call, so a change in the shown colours takes effect at
// the next drawing. Nothing here depends on the blink phase.
void drawGraphicsScreen(const Screen& screen, std::span<std::uint32_t> out)
{
    std::array<std::uint32_t, 16> colours{};
    for (int n = 0; n < 16; ++n) colours[static_cast<std::size_t>(n)] = argb(screen.shownColour(n));
    const std::vector<std::uint8_t>& pixels = screen.pixels();
    std::transform(pixels.begin(), pixels.end(), out.begin(), [&](std::uint8_t p) { return colours[p & 15u]; });
}

} // namespace

PictureFacts drawPicture(const Screen& screen, BlinkPhase phase, std::span<std::uint32_t> out)
{
    assert(out.size() == picturePixels);
    PictureFacts facts;
    if (screen.mode() == ScreenMode::Text)
        drawTextScreen(screen, phase, out, facts);
    else
        drawGraphicsScreen(screen, out);
    return facts;
}

Box unite(const Box& a, const Box& b)
{
    // An empty box is passed over, not merged: its corner at 0, 0 would otherwise stretch the
    // result to the top left.
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.w, b.x + b.w), bottom = std::max(a.y + a.h, b.y + b.h);
    return {left, top, right - left, bottom - top};
}

// The side that runs out first sets the size, and the other follows from the shape. For 1920x1080
// at 4:3, 5760 > 4320, so h = 1080 and w = 4321 / 3 = 1440, centred at x = 240; with square pixels
// the zoom is min(3, 3), giving 1920x1050 at y = 15.
Box pictureBox(int width, int height, bool squarePixels)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    int w = 0, h = 0;
    if (squarePixels) {
        const int zoom = std::min(width / pictureWidth, height / pictureHeight);
        if (zoom >= 1) {
            w = pictureWidth * zoom;
            h = pictureHeight * zoom;
        } else if (static_cast<long>(width) * pictureHeight <= static_cast<long>(height) * pictureWidth) {
            w = width;  // smaller than the picture: shrink it, keeping its shape
            h = std::max(1, width * pictureHeight / pictureWidth);
        } else {
            h = height;
            w = std::max(1, height * pictureWidth / pictureHeight);
        }
    } else if (static_cast<long>(width) * 3 <= static_cast<long>(height) * 4) {
        w = width;
        h = std::max(1, (width * 3 + 2) / 4);
    } else {
        h = height;
        w = std::max(1, (height * 4 + 1) / 3);
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}

// Rounding up makes the enlarged picture at least as large as the box, so smoothing never has to
// enlarge it further. A box of 1440x1080 gives 2079 / 640 = 3 and 1429 / 350 = 4.
Zoom preScale(const Box& box)
{
    return {std::max(1, (box.w + pictureWidth - 1) / pictureWidth), std::max(1, (box.h + pictureHeight - 1) / pictureHeight)};
}

Size defaultWindowSize(int usableWidth, int usableHeight, bool squarePixels)
{
    // Room for the window's title bar and frame.
    const int width = std::max(usableWidth, 1), height = std::max(usableHeight - 48, 1);
    // At 4:3 the unit is 640x480. A usable area of 1920x1080 leaves 1032 lines, so the zoom is
    // min(3, 2) = 2 and the window 1280x960, or 1280x700 with square pixels.
    const int unitHeight = squarePixels ? pictureHeight : pictureWidth * 3 / 4;
    const int zoom = std::min(width / pictureWidth, height / unitHeight);
    if (zoom >= 1) return {pictureWidth * zoom, unitHeight * zoom};
    const Box box = squarePixels ? pictureBox(width, height, true) : pictureBox(width, height, false);
    return {box.w, box.h};
}

} // namespace acidbase::picture
