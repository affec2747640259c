/*
 * Keeps the screen as data: character cells, pixels, palette, cursor and drawing pen. Printed text
 * goes from printText through putChar to writeCell, which in graphics mode also paints the glyph
 * into the pixels. Figures and boxes go through line to setPixel and leave the cells alone. Cell
 * rows and columns count from 1, pixels from 0. The current mode decides how colours are limited,
 * stored and shown.
 */
#include "console/screen.hpp"

#include <algorithm>
#include <cstdlib>

#include "console/cp437.hpp"
#include "console/figure.hpp"
#include "console/font.hpp"

namespace acidbase {

Rgb colourRgb(int colour)
{
    static constexpr std::array<Rgb, 16> table = {{
        {0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170}, {170, 0, 0}, {170, 0, 170}, {170, 85, 0}, {170, 170, 170},
        {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255}, {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
    }};
    // The mask drops the blink part of a text colour: 17 looks up entry 1.
    return table[static_cast<std::size_t>(colour & 15)];
}

Rgb displayColourRgb(int display)
{
    // Each channel has a strong bit worth 170 and a weak one worth 85. Display colour 20 has bits
    // 2 and 4 set, which gives red 170, green 85 and blue 0.
    auto level = [display](int high, int low) {
        return static_cast<std::uint8_t>(((display >> high) & 1) * 170 + ((display >> low) & 1) * 85);
    };
    return {level(2, 5), level(1, 4), level(0, 3)};
}

Screen::Screen() : cells_(rows * columns), pixels_(static_cast<std::size_t>(width * height), 0)
{
    // Kept so that handBack() can restore the cursor's first shape.
    startCursor_ = cursor_;
}

Rgb Screen::shownColour(int colourNumber) const
{
    if (mode_ == ScreenMode::Text) return colourRgb(colourNumber);
    return displayColourRgb(palette_[static_cast<std::size_t>(colourNumber & 15)]);
}

void Screen::setMode(ScreenMode mode)
{
    // Asking for the current mode again changes nothing, so it does not clear the screen.
    if (mode == mode_) return;
    // Set before the rest, because blankCells() and resetPen() go by mode_; the colours too must
    // be in place before those calls.
    mode_ = mode;
    cursor_.row = 1;
    cursor_.column = 1;
    if (mode == ScreenMode::Text) {
        foreground_ = 7;
        background_ = 0;
        cursor_.start = 7;
        cursor_.stop = 7;
        blankCells(1, rows);
    } else {
        foreground_ = 15;
        background_ = 0;
        palette_ = standardPalette;
        std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
        blankCells(1, rows);
        resetPen();
    }
    changed();
}

void Screen::setColor(int foreground)
{
    // In text mode 16 to 31 are the colours 0 to 15 with blinking.
    foreground_ = mode_ == ScreenMode::Text ? std::clamp(foreground, 0, 31) : std::clamp(foreground, 0, 15);
}

void Screen::setColor(int foreground, int background)
{
    setColor(foreground);
    if (mode_ == ScreenMode::Text) {
        // Kept up to 15, but cells take it modulo 8, so 9 is drawn as 1.
        background_ = std::clamp(background, 0, 15);
    } else {
        // The background is what colour 0 looks like, on screen at once.
        background_ = std::clamp(background, 0, 63);
        palette_[0] = static_cast<std::uint8_t>(background_);
        changed();
    }
}

void Screen::blankCells(int fromRow, int toRow)
{
    // Cleared cells take the colours now in force, not those they had before.
    TextCell blank;
    if (mode_ == ScreenMode::Text) {
        blank.fg = static_cast<std::uint8_t>(foreground_ % 16);
        blank.bg = static_cast<std::uint8_t>(background_ % 8);
        blank.blink = foreground_ >= 16 && !steadyBlink_;
        // With steady blink the bright bit stands in for blinking: foreground 20 becomes 4, then
        // 12.
        if (foreground_ >= 16 && steadyBlink_) blank.fg |= 8;
    } else {
        blank.fg = static_cast<std::uint8_t>(foreground_);
    }
    std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(index(fromRow, 1)),
              cells_.begin() + static_cast<std::ptrdiff_t>(index(toRow, columns) + 1), blank);
}

void Screen::clear()
{
    blankCells(1, rows);
    if (mode_ == ScreenMode::Graphics) {
        std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
        resetPen();
    }
    cursor_.row = 1;
    cursor_.column = 1;
    changed();
}

void Screen::resetPen()
{
    // The middle of the 640x350 picture, in the foreground colour at the time of the reset.
    pen_ = Pen{320, 175, mode_ == ScreenMode::Graphics ? foreground_ : 15, false};
}

void Screen::locate(int row)
{
    cursor_.row = std::clamp(row, 1, rows);
    changed();
}

void Screen::locate(int row, int column)
{
    cursor_.row = std::clamp(row, 1, rows);
    cursor_.column = std::clamp(column, 1, columns);
    changed();
}

void Screen::locate(int row, int column, int visible, int start, int stop)
{
    locate(row, column);
    cursor_.visible = visible != 0;
    cursor_.start = std::clamp(start, 0, 31);
    cursor_.stop = std::clamp(stop, 0, 31);
}

void Screen::placeCursor(int row, int column)
{
    cursor_.row = std::clamp(row, 1, rows);
    // One column past the edge is allowed here, unlike in locate(): it stands for a full row whose
    // line break is still to come.
    cursor_.column = std::clamp(column, 1, columns + 1);
    changed();
}

void Screen::printText(std::string_view text)
{
    // At column 75 six characters still fit, as 81 - 75 = 6, and a seventh moves the whole text to
    // the next row. A text longer than a row is then broken by putChar().
    const auto n = static_cast<long>(text.size());
    // A text that does not fit the rest of the row starts on the next one.
    if (n >= 1 && cursor_.column != 1 && n > 81 - cursor_.column) newline();
    for (char ch : text) putChar(static_cast<std::uint8_t>(ch));
    changed();
}

void Screen::printLine(std::string_view text)
{
    printText(text);
    newline();
}

void Screen::putChar(std::uint8_t ch)
{
    // The break waits for the next character. Filling column 80 leaves the cursor at 81, so a full
    // row neither scrolls by itself nor gets an extra empty row when printLine() ends it.
    if (cursor_.column > columns) newline();
    writeCell(cursor_.row, cursor_.column, ch);
    ++cursor_.column;
}

void Screen::writeCell(int row, int column, std::uint8_t ch)
{
    TextCell& c = cells_[index(row, column)];
    if (mode_ == ScreenMode::Text) {
        c = TextCell{ch, static_cast<std::uint8_t>(foreground_ % 16), static_cast<std::uint8_t>(background_ % 8), foreground_ >= 16};
        if (c.blink && steadyBlink_) {
            // The line marks text. A blank shows nothing to mark, and a line
            // under box drawing or block letters would cut through the art.
            c.blink = false;
            c.fg |= 8;
            c.underline = !isBlankCharacter(ch) && !isDrawingCharacter(ch);
        }
    } else {
        c = TextCell{ch, static_cast<std::uint8_t>(foreground_), 0, false};
        // Cells are opaque: every pixel outside the glyph is colour 0.
        const Glyph& g = glyph8x14(ch);
        const int x0 = (column - 1) * cellWidth;
        const int y0 = (row - 1) * cellHeight;
        for (int y = 0; y < cellHeight; ++y) {
            // Start of this glyph line in the pixel array, which is stored row by row.
            std::uint8_t* p = &pixels_[static_cast<std::size_t>((y0 + y) * width + x0)];
            for (int x = 0; x < cellWidth; ++x) p[x] = glyphBit(g, y, x) ? static_cast<std::uint8_t>(foreground_) : 0;
        }
    }
    changed();
}

void Screen::newline()
{
    cursor_.column = 1;
    // Row 25 is outside the scrolling part, so leaving it counts as leaving row 24: the rows above
    // scroll and the cursor ends on row 24.
    if (cursor_.row == rows) cursor_.row = rows - 1;
    if (cursor_.row == rows - 1) {
        scrollUp();
    } else {
        ++cursor_.row;
    }
    changed();
}

void Screen::scrollUp()
{
    // Rows 1 to 24 scroll; row 25 stays.
    std::copy(cells_.begin() + static_cast<std::ptrdiff_t>(index(2, 1)), cells_.begin() + static_cast<std::ptrdiff_t>(index(rows - 1, columns) + 1),
              cells_.begin());
    // Row 24 was copied to row 23 just before, so it can be emptied only now.
    blankCells(rows - 1, rows - 1);
    if (mode_ == ScreenMode::Graphics) {
        const auto rowBytes = static_cast<std::ptrdiff_t>(width * cellHeight);
        // The same move in pixels: 23 text rows go up by one cell height. Copying forwards works
        // on the overlap because the target lies before the source.
        std::copy(pixels_.begin() + rowBytes, pixels_.begin() + rowBytes * (rows - 1), pixels_.begin());
        std::fill(pixels_.begin() + rowBytes * (rows - 2), pixels_.begin() + rowBytes * (rows - 1), std::uint8_t{0});
    }
    ++scrolls_;
}

int Screen::cursorRow() const
{
    // At column 81 the place reported is where the next character will land: row 10 gives row 11,
    // column 1, while rows 24 and 25 give row 24, since that break scrolls.
    if (cursor_.column <= columns) return cursor_.row;
    return cursor_.row >= rows - 1 ? rows - 1 : cursor_.row + 1;
}

int Screen::cursorColumn() const
{
    return cursor_.column <= columns ? cursor_.column : 1;
}

void Screen::setTyping(bool typing, bool insertMode)
{
    typing_ = typing;
    insertMode_ = insertMode;
    changed();
}

void Screen::handBack()
{
    // Only looks and typing state are reset; the cursor's position stays.
    cursor_.visible = true;
    cursor_.start = startCursor_.start;
    cursor_.stop = startCursor_.stop;
    typing_ = false;
    insertMode_ = false;
    changed();
}

void Screen::setPixel(int x, int y, int colour)
{
    // Clipping happens here, pixel by pixel, so line() may run off the screen and come back.
    // Without it the index could leave the array or wrap into a neighbouring row.
    if (x < 0 || x >= width || y < 0 || y >= height) return;
    pixels_[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(colour);
}

void Screen::line(int x1, int y1, int x2, int y2, int colour)
{
    // Bresenham; for the horizontal, vertical and 45-degree lines of the
    // figures it sets exactly (x1 + k*sx, y1 + k*sy) for k = 0 to n.
    const long dx = std::labs(static_cast<long>(x2) - x1), dy = -std::labs(static_cast<long>(y2) - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    long err = dx + dy;
    int x = x1, y = y1;
    for (;;) {
        setPixel(x, y, colour);
        // Tested after drawing, so both end points are set and a line of no length gives one
        // pixel.
        if (x == x2 && y == y2) break;
        // Taken once so that both tests see the same error; when both pass, the step is diagonal.
        // From (0,0) to (4,2) the pixels are (0,0), (1,1), (2,1), (3,2) and (4,2).
        const long e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
    changed();
}

void Screen::drawBox(int x1, int y1, int x2, int y2, int colour)
{
    const int c = colour == -1 ? foreground_ : std::clamp(colour, 0, 15);
    // A box leaves its colour and its corner (x2, y2) in the pen, and the next figure goes on from
    // there.
    pen_.colour = c;
    line(x1, y2, x2, y2, c);
    line(x1, y1, x2, y1, c);
    line(x2, y1, x2, y2, c);
    line(x1, y1, x1, y2, c);
    pen_.x = x2;
    pen_.y = y2;
}

void Screen::drawFigure(std::string_view commands)
{
    const FigureProgram program = readFigure(commands);
    auto clampCoordinate = [](long v) { return static_cast<int>(std::clamp(v, -32768L, 32767L)); };
    for (const FigureCommand& c : program.commands) {
        switch (c.kind) {
        // Holds for the next move only. A colour in between does not use it up, so "bc4r5" sets
        // the colour and moves without drawing.
        case FigureCommand::Kind::NoDraw: pen_.noDraw = true; break;
        case FigureCommand::Kind::Colour: pen_.colour = c.n; break;
        case FigureCommand::Kind::Move:
        case FigureCommand::Kind::MoveTo: {
            const bool relative = c.kind == FigureCommand::Kind::Move;
            // Targets may lie off the screen and the pen really goes there: from x 630, "r20l20"
            // passes 650 and returns to 630. The clamp keeps repeated moves from growing without
            // bound.
            const int tx = relative ? clampCoordinate(static_cast<long>(pen_.x) + static_cast<long>(c.dx) * c.n) : c.n;
            const int ty = relative ? clampCoordinate(static_cast<long>(pen_.y) + static_cast<long>(c.dy) * c.n) : c.y;
            if (!pen_.noDraw) line(pen_.x, pen_.y, tx, ty, pen_.colour);
            pen_.x = tx;
            pen_.y = ty;
            pen_.noDraw = false;
            break;
        }
        }
    }
}

} // namespace acidbase
