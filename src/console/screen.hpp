#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace acidbase {

enum class ScreenMode : std::int16_t { Text = 0, Graphics = 9 };

// What a text position holds. In Graphics mode the cell is remembered too
// (the pixels hold the truth; a host may show a cell whose pixels still match
// its glyph as text).
struct TextCell {
    std::uint8_t ch = ' ';
    std::uint8_t fg = 7;  // 0-15
    std::uint8_t bg = 0;  // 0-7 in Text mode
    bool blink = false;
    // Drawn with a line under the glyph: a blinking text shown steadily.
    bool underline = false;
    friend bool operator==(const TextCell&, const TextCell&) = default;
};

struct Cursor {
    int row = 1;
    int column = 1;  // 81 is the pending column
    bool visible = false;
    int start = 7, stop = 7;  // scan lines on the scale of an 8-line cell
};

struct Pen {
    int x = 320, y = 175;
    int colour = 15;
    bool noDraw = false;
};

// The 16-colour set as red, green, blue.
struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
Rgb colourRgb(int colour);         // 0-15
Rgb displayColourRgb(int display); // 0-63, EGA numbering

// The state of the display and every operation that changes it. No I/O.
class Screen {
public:
    static constexpr int rows = 25, columns = 80;
    static constexpr int width = 640, height = 350;
    static constexpr int cellWidth = 8, cellHeight = 14;
    static constexpr std::array<std::uint8_t, 16> standardPalette = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

    Screen();

    void setMode(ScreenMode mode);
    void setColor(int foreground);
    void setColor(int foreground, int background);
    void clear();
    void locate(int row);
    void locate(int row, int column);
    void locate(int row, int column, int visible, int start, int stop);
    // Texts are code page 437 bytes.
    void printText(std::string_view text);
    void printLine(std::string_view text);
    int cursorRow() const;
    int cursorColumn() const;
    void drawBox(int x1, int y1, int x2, int y2, int colour);
    void drawFigure(std::string_view commands);

    // The pieces the text operations are made of, for the line editor.
    void putChar(std::uint8_t ch);  // newline first when pending, then write and advance
    void newline();
    // Puts the cursor anywhere on the grid, the pending column included.
    void placeCursor(int row, int column);
    // How many times the scrolling area has moved up, ever.
    std::uint64_t scrolls() const { return scrolls_; }

    // While a typed line is read the cursor is shown whatever locate said.
    void setTyping(bool typing, bool insertMode = false);
    bool typing() const { return typing_; }
    bool insertMode() const { return insertMode_; }
    // The cursor as the display should draw it now (Text mode only).
    bool cursorShown() const { return mode_ == ScreenMode::Text && (cursor_.visible || typing_); }

    // For students who cannot look at blinking: text written in a blinking
    // colour is shown steadily instead, brighter, and underlined where it is
    // a character of text (not a blank, box drawing or a block).
    void setSteadyBlink(bool steady) { steadyBlink_ = steady; }

    // The program ends: the cursor is handed back in its start-up shape.
    void handBack();

    ScreenMode mode() const { return mode_; }
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    const Cursor& cursor() const { return cursor_; }
    const Pen& pen() const { return pen_; }
    const TextCell& cell(int row, int column) const { return cells_[index(row, column)]; }
    std::uint8_t pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width + x)]; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    const std::array<std::uint8_t, 16>& palette() const { return palette_; }
    // The colour a pixel or a text cell colour number shows in now.
    Rgb shownColour(int colourNumber) const;
    // Changes whenever anything visible changes.
    std::uint64_t version() const { return version_; }

private:
    static std::size_t index(int row, int column) { return static_cast<std::size_t>((row - 1) * columns + (column - 1)); }
    void blankCells(int fromRow, int toRow);
    void writeCell(int row, int column, std::uint8_t ch);
    void scrollUp();
    void resetPen();
    void setPixel(int x, int y, int colour);
    void line(int x1, int y1, int x2, int y2, int colour);
    void changed() { ++version_; }

    ScreenMode mode_ = ScreenMode::Text;
    std::vector<TextCell> cells_;
    std::vector<std::uint8_t> pixels_;
    std::array<std::uint8_t, 16> palette_ = standardPalette;
    int foreground_ = 7;
    int background_ = 0;
    Cursor cursor_;
    Cursor startCursor_;
    Pen pen_;
    bool typing_ = false;
    bool insertMode_ = false;
    bool steadyBlink_ = false;
    std::uint64_t scrolls_ = 0;
    std::uint64_t version_ = 0;
};

} // namespace acidbase
