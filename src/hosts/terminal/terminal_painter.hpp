#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.hpp"
#include "hosts/terminal/capabilities.hpp"

namespace acidbase::terminal {

// One terminal cell as it should look: a character and its two colours.
struct TermCell {
    char32_t ch = U' ';
    Rgb fg{170, 170, 170};
    Rgb bg{0, 0, 0};
    bool blink = false;  // the character shows only in the visible phase
    bool underline = false;
    friend bool operator==(const TermCell&, const TermCell&) = default;
};

// DECSCUSR shapes the cursor is drawn in (the blinking ones, like the
// hardware cursor).
enum class CursorShape : int { Block = 1, Underline = 3 };

struct CursorLook {
    bool shown = false;
    int row = 1, column = 1;  // 1-based, column 1-80
    CursorShape shape = CursorShape::Underline;
    friend bool operator==(const CursorLook&, const CursorLook&) = default;
};

// The 80x25 picture the terminal should show for a screen.
struct Picture {
    std::array<TermCell, Screen::rows * Screen::columns> cells{};
    CursorLook cursor;
    bool blinks = false;  // some cell blinks
    const TermCell& at(int row, int column) const { return cells[static_cast<std::size_t>((row - 1) * Screen::columns + column - 1)]; }
};

// Whether the pixels of a graphics cell are exactly the glyph of the
// character remembered for it, in its colour on colour 0.
bool cellShowsGlyph(const Screen& screen, int row, int column);
// A graphics cell that is a drawing, as a quadrant block character in the
// cell's two main colours; any pixel off colour 0 sets its quadrant, so thin
// lines stay visible.
TermCell artCell(const Screen& screen, int row, int column);
// The cursor shape for start and stop lines on the 8-line scale; insert mode
// shows the other shape.
CursorShape cursorShape(int start, int stop, bool insertMode);

Picture pictureOf(const Screen& screen);
CursorLook cursorLookOf(const Screen& screen);

// The nearest entry of the 256-colour cube or grey ramp (16-255).
int nearest256(Rgb colour);

// Writes pictures to a terminal as the difference from what it shows,
// keeping its own copy of the terminal. Pure: returns the bytes to write,
// which the terminal must be given whole and in order.
class Painter {
public:
    static constexpr std::string_view enlargeRequest = "Please make this terminal at least 80 columns by 25 rows";

    explicit Painter(Capabilities caps) : caps_(std::move(caps)) {}

    // The terminal's size; a change redraws everything.
    void resize(int columns, int rows);
    // The terminal may show anything now (another program wrote to it, or
    // it was given back and taken again): the next paint draws it all,
    // cursor included.
    void invalidate();
    // What to write so the terminal shows `picture`, with blinking characters
    // shown or hidden; empty when it shows it already.
    std::string paint(const Picture& picture, bool blinkVisible);

    bool fits() const { return columns_ >= Screen::columns && rows_ >= Screen::rows; }
    // The next paint clears the screen first.
    bool clearsNext() const { return clearFirst_; }
    const Capabilities& capabilities() const { return caps_; }

private:
    void moveTo(std::string& out, int row, int column);
    void setColours(std::string& out, Rgb fg, Rgb bg);
    void setUnderline(std::string& out, bool on);
    int keyOf(Rgb colour, bool foreground) const;
    void forgetAttributes();
    void paintRequest(std::string& out);
    void paintCursor(std::string& out, const CursorLook& cursor);
    // Writes a character, from the line-drawing set where it is drawn so.
    void putGlyph(std::string& out, char32_t c);
    void setAlternateSet(std::string& out, bool on);

    Capabilities caps_;
    int columns_ = Screen::columns, rows_ = Screen::rows;
    bool clearFirst_ = true;
    bool requestShown_ = false;
    // What the terminal shows; nothing known at first.
    std::vector<std::optional<TermCell>> shown_ = std::vector<std::optional<TermCell>>(Screen::rows * Screen::columns);
    // The terminal's cursor position (0: not known), the colours in force
    // (as the keys keyOf gives) and whether bold and underline are on.
    int atRow_ = 0, atColumn_ = 0;
    std::optional<int> fg_, bg_;
    bool bold_ = false;
    bool underline_ = false;
    std::optional<bool> alternateSet_;  // the line-drawing set is in use; not known at first
    std::optional<bool> cursorVisible_;
    std::optional<CursorShape> shape_;
};

} // namespace acidbase::terminal
