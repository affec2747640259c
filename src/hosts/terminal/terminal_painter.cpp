/*
 * Turns the console's screen into a grid of terminal cells, then into the bytes that take the
 * terminal from what it last showed to that grid. pictureOf() builds the grid; in graphics modes a
 * cell becomes its character when the pixels still match it, else a two-colour block of quadrants.
 * Painter::paint() compares the grid with the cells it remembers writing and sends only the
 * differences, also remembering the cursor's place, colours, underline and character set. That
 * memory holds only if the returned bytes reach the terminal in order; when they do not,
 * invalidate() must come before the next paint().
 */
#include "hosts/terminal/terminal_painter.hpp"

#include <algorithm>
#include <string_view>

#include "console/cp437.hpp"
#include "console/font.hpp"

namespace acidbase::terminal {
namespace {


// Rows and columns count from 1, the array from 0, row after row: row 2, column 1 is entry
// Screen::columns.
std::size_t indexOf(int row, int column) { return static_cast<std::size_t>((row - 1) * Screen::columns + column - 1); }


// Code 0 and the no-break space show blank; a plain space is drawn for both
// so that every terminal clears the cell.
char32_t shownChar(std::uint8_t code)
{
    const char32_t c = cp437ToUnicode(code);
    return c == U'\u00A0' ? U' ' : c;
}


} // namespace

// Compares the cell's pixels with the glyph of the character recorded there, stopping at the first
// difference. Set bits must have the cell's foreground and the others colour 0, so a character
// touched by later drawing, or standing on a filled area, fails and is left to artCell().
bool cellShowsGlyph(const Screen& screen, int row, int column)
{
    const TextCell& cell = screen.cell(row, column);
    const Glyph& g = glyph8x14(cell.ch);
    const int x0 = (column - 1) * Screen::cellWidth, y0 = (row - 1) * Screen::cellHeight;
    const auto& pixels = screen.pixels();
    for (int y = 0; y < Screen::cellHeight; ++y) {
        const std::uint8_t* p = &pixels[static_cast<std::size_t>((y0 + y) * Screen::width + x0)];
        for (int x = 0; x < Screen::cellWidth; ++x) {
            const std::uint8_t want = glyphBit(g, y, x) ? cell.fg : 0;
            if (p[x] != want) return false;
        }
    }
    return true;
}

// Reduces the cell's pixels to two colours and a mask of four quadrants, which picks the block
// character.
TermCell artCell(const Screen& screen, int row, int column)
{
    const int x0 = (column - 1) * Screen::cellWidth, y0 = (row - 1) * Screen::cellHeight;
    std::array<int, 16> counts{};
    std::array<std::array<bool, 16>, 4> present{};  // colours in each quadrant
    for (int y = 0; y < Screen::cellHeight; ++y) {
        for (int x = 0; x < Screen::cellWidth; ++x) {
            // The mask keeps the colour a valid index into the 16 counters.
            const std::uint8_t colour = screen.pixel(x0 + x, y0 + y) & 15;
            ++counts[colour];
            // Bit 0 of the quadrant number is the right half, bit 1 the lower half. In a cell of 8
            // by 14 pixels, x = 5, y = 9 gives 1 + 2 = 3, the lower right.
            const int q = (x >= Screen::cellWidth / 2 ? 1 : 0) + (y >= Screen::cellHeight / 2 ? 2 : 0);
            present[static_cast<std::size_t>(q)][colour] = true;
        }
    }
    // The main colour is the commonest drawn one; the other is colour 0
    // wherever any shows, else the second commonest.
    auto count = [&counts](int c) { return counts[static_cast<std::size_t>(c)]; };
    int main = 0;
    // Any drawn colour displaces colour 0, however few its pixels, so a thin line is not lost in
    // its background. With 100 pixels of colour 0, 5 of colour 4 and 7 of colour 12, the main
    // colour goes from 0 to 4 to 12. A tie keeps the lower number.
    for (int c = 1; c < 16; ++c)
        if (count(c) > count(main) || (main == 0 && count(c) > 0)) main = c;
    TermCell out;
    out.bg = screen.shownColour(0);
    // Nothing is drawn here: the cell stays blank in the background colour.
    if (main == 0) {
        out.fg = out.bg;
        return out;
    }
    int other = 0;
    if (counts[0] == 0) {
        // Equal to main means that no second colour has been found yet. A cell filled with one
        // colour keeps it so, and then all four quadrants are set below.
        other = main;
        for (int c = 1; c < 16; ++c)
            if (c != main && count(c) > 0 && (other == main || count(c) > count(other))) other = c;
    }
    unsigned mask = 0;
    for (std::size_t q = 0; q < 4; ++q) {
        bool set = false;
        // Over colour 0 a single pixel of any drawn colour sets the quadrant; third colours keep
        // their shape but take the main colour.
        if (other == 0) {
            for (std::size_t c = 1; c < 16; ++c) set = set || present[q][c];
        } else {
            // With two drawn colours, a quadrant holding both goes to the main one, and so does
            // one holding neither. Only a quadrant with the other colour and none of the main one
            // is left as background.
            set = present[q][static_cast<std::size_t>(main)] || !present[q][static_cast<std::size_t>(other)];
        }
        if (set) mask |= 1u << q;
    }
    out.ch = quadrantChar(mask);
    out.fg = screen.shownColour(main);
    out.bg = screen.shownColour(other);
    return out;
}

CursorShape cursorShape(int start, int stop, bool insertMode)
{
    // A cursor of half the cell or more reads as a block, a thinner one as a line.
    const int height = stop >= start ? stop - start + 1 : 8;
    const bool tall = height >= 4;
    return tall != insertMode ? CursorShape::Block : CursorShape::Underline;
}

// Builds the whole grid afresh. Blinking is gathered only in text mode, so a graphics page never
// makes the host wake for blink turns.
Picture pictureOf(const Screen& screen)
{
    Picture p;
    if (screen.mode() == ScreenMode::Text) {
        for (int r = 1; r <= Screen::rows; ++r) {
            for (int c = 1; c <= Screen::columns; ++c) {
                const TextCell& cell = screen.cell(r, c);
                TermCell& t = p.cells[indexOf(r, c)];
                t.ch = shownChar(cell.ch);
                t.fg = colourRgb(cell.fg);
                // Only the low three bits of the background count: 12 is shown as 4.
                t.bg = colourRgb(cell.bg & 7);
                t.blink = cell.blink;
                t.underline = cell.underline;
                p.blinks = p.blinks || cell.blink;
            }
        }
    } else {
        const Rgb background = screen.shownColour(0);
        for (int r = 1; r <= Screen::rows; ++r) {
            for (int c = 1; c <= Screen::columns; ++c) {
                TermCell& t = p.cells[indexOf(r, c)];
                // The character is tried first because the terminal's own text is sharper than
                // four quadrants.
                if (cellShowsGlyph(screen, r, c)) {
                    const TextCell& cell = screen.cell(r, c);
                    t.ch = shownChar(cell.ch);
                    t.fg = screen.shownColour(cell.fg);
                    t.bg = background;
                } else {
                    t = artCell(screen, r, c);
                }
            }
        }
    }
    p.cursor = cursorLookOf(screen);
    return p;
}

// Separate from pictureOf() so that the host can refresh the cursor alone when the screen's
// version has not changed.
CursorLook cursorLookOf(const Screen& screen)
{
    const Cursor& cursor = screen.cursor();
    CursorLook look;
    look.shown = screen.cursorShown();
    look.row = cursor.row;
    // In the pending column the cursor waits on the last one.
    look.column = std::min(cursor.column, Screen::columns);
    // Insert mode changes the shape only while the console is taking typed input.
    look.shape = cursorShape(cursor.start, cursor.stop, screen.typing() && screen.insertMode());
    return look;
}

// Finds the nearest colour of the 6x6x6 cube (16 to 231) and of the grey ramp (232 to 255), and
// takes the closer by squared distance. 170,85,0 gives levels 3, 1, 0 and so 16 + 108 + 6 = 130.
// 85,85,85 is 300 from the cube's 95 but 27 from grey 88, so it gives 232 + 8 = 240. On a tie the
// cube wins.
int nearest256(Rgb colour)
{
    static constexpr std::array<int, 6> levels = {0, 95, 135, 175, 215, 255};
    auto nearestLevel = [](int v) {
        int best = 0;
        for (int i = 1; i < 6; ++i)
            if (std::abs(levels[static_cast<std::size_t>(i)] - v) < std::abs(levels[static_cast<std::size_t>(best)] - v)) best = i;
        return best;
    };
    auto sq = [](int d) { return d * d; };
    // Each channel can be rounded by itself, since the squared distance is the sum of the three
    // channels' own.
    const int r = nearestLevel(colour.r), g = nearestLevel(colour.g), b = nearestLevel(colour.b);
    const int cubeDistance = sq(levels[static_cast<std::size_t>(r)] - colour.r) + sq(levels[static_cast<std::size_t>(g)] - colour.g) +
                             sq(levels[static_cast<std::size_t>(b)] - colour.b);
    int bestGrey = 0, greyDistance = -1;
    for (int i = 0; i < 24; ++i) {
        const int v = 8 + 10 * i;
        const int d = sq(v - colour.r) + sq(v - colour.g) + sq(v - colour.b);
        if (greyDistance < 0 || d < greyDistance) {
            greyDistance = d;
            bestGrey = i;
        }
    }
    if (greyDistance < cubeDistance) return 232 + bestGrey;
    return 16 + 36 * r + 6 * g + b;
}

void Painter::resize(int columns, int rows)
{
    // An unchanged size keeps the memory of the screen, so it causes no clearing.
    if (columns == columns_ && rows == rows_) return;
    columns_ = columns;
    rows_ = rows;
    invalidate();
}

// Writes nothing itself: it makes the next paint() clear and start again. The emptied optionals
// mean "not known", which equals neither state, so the next request for either is sent.
void Painter::invalidate()
{
    clearFirst_ = true;
    requestShown_ = false;
    alternateSet_.reset();
    cursorVisible_.reset();
    shape_.reset();
}

// Must follow each write of resetAttributes, to keep the memory in step. Colours become unknown,
// so the next setColours() sends both; bold and underline are known to be off.
void Painter::forgetAttributes()
{
    fg_.reset();
    bg_.reset();
    bold_ = false;
    underline_ = false;
    // Resetting the attributes leaves the line-drawing set where the entry's
    // sgr0 says so (xterm's, the Linux console's and VT100's do).
    if (!caps_.leaveAlternateSet.empty() && caps_.resetAttributes.find(caps_.leaveAlternateSet) != std::string::npos) alternateSet_ = false;
}

void Painter::setAlternateSet(std::string& out, bool on)
{
    if (alternateSet_ == on || caps_.enterAlternateSet.empty()) return;
    out += on ? caps_.enterAlternateSet : caps_.leaveAlternateSet;
    alternateSet_ = on;
}

// Leaves atColumn_ alone: the caller must advance it.
void Painter::putGlyph(std::string& out, char32_t c)
{
    const std::optional<char> drawn = alternateFor(c, caps_);
    setAlternateSet(out, drawn.has_value());
    if (drawn) {
        out += *drawn;
    } else {
        appendUtf8(out, glyphFor(c, caps_.glyphs));
    }
}

void Painter::setUnderline(std::string& out, bool on)
{
    // A terminal that cannot underline shows the text without.
    if (on == underline_ || caps_.underline.empty()) return;
    if (on) {
        out += caps_.underline;
    } else if (!caps_.noUnderline.empty()) {
        out += caps_.noUnderline;
    } else {
        // With no sequence to end underlining alone, everything is reset. The colours go with it,
        // so a caller must set them again before writing a glyph.
        out += caps_.resetAttributes;
        forgetAttributes();
        return;
    }
    underline_ = on;
}

// Place 0 stands for a position that is not known, which matches no real cell and so forces a full
// jump.
void Painter::moveTo(std::string& out, int row, int column)
{
    if (row == atRow_ && column == atColumn_) return;
    const std::string& jump = caps_.at(row, column);
    if (row == atRow_ && atColumn_ != 0 && column > atColumn_) {
        // Forward on the same row is often shorter than a full position.
        const std::string& step = caps_.forward[static_cast<std::size_t>(column - atColumn_)];
        out += !step.empty() && step.size() < jump.size() ? step : jump;
    } else {
        out += jump;
    }
    atRow_ = row;
    atColumn_ = column;
}

// Gives the number by which colours are compared once reduced to what the terminal can show. Two
// colours with the same key need no new sequence between them.
int Painter::keyOf(Rgb colour, bool foreground) const
{
    switch (caps_.colours) {
    case ColourMode::TrueColour: return (colour.r << 16) | (colour.g << 8) | colour.b;
    case ColourMode::Palette256: return nearest256(colour);
    case ColourMode::Sixteen: return terminalColourOf(nearestPcColour(colour));
    case ColourMode::Eight: {
        // Eight backgrounds; the bright foregrounds are bold.
        const int c = terminalColourOf(nearestPcColour(colour));
        return foreground ? c : c & 7;
    }
    case ColourMode::None: break;
    }
    return 0;
}

namespace {

// "ESC [ params m", or an empty view.
std::string_view sgrBody(std::string_view s)
{
    // Anything but digits and semicolons between the ends, such as a second sequence, is refused.
    // An empty body is refused too, as its meaning is a full reset.
    if (s.size() < 3 || s.substr(0, 2) != "\x1b[" || s.back() != 'm') return {};
    const std::string_view body = s.substr(2, s.size() - 3);
    if (body.empty() || body.find_first_not_of("0123456789;") != std::string_view::npos) return {};
    return body;
}

// Two attribute settings as one when both are plain SGR sequences.
void appendBoth(std::string& out, const std::string& first, const std::string& second)
{
    // ESC [ 31 m and ESC [ 44 m become ESC [ 31;44 m, eight bytes in place of ten. A colour that
    // has not changed comes as an empty string, and the other is then written as it is.
    const std::string_view a = sgrBody(first), b = sgrBody(second);
    if (a.empty() || b.empty()) {
        out += first;
        out += second;
        return;
    }
    out += "\x1b[";
    out += a;
    out += ';';
    out += b;
    out += 'm';
}

std::string directColour(bool foreground, Rgb c)
{
    std::string s = "\x1b[";
    s += foreground ? "38;2;" : "48;2;";
    s += std::to_string(c.r) + ';' + std::to_string(c.g) + ';' + std::to_string(c.b) + 'm';
    return s;
}

} // namespace

void Painter::setColours(std::string& out, Rgb fg, Rgb bg)
{
    if (caps_.colours == ColourMode::None) return;
    const int fgKey = keyOf(fg, true), bgKey = keyOf(bg, false);
    // Bold is settled before the colours are compared: the reset that ends it also forgets them,
    // so both then count as changed and are sent again.
    if (caps_.colours == ColourMode::Eight) {
        const bool bright = fgKey >= 8;
        if (bold_ && !bright) {
            // Bold goes only with everything else.
            out += caps_.resetAttributes;
            forgetAttributes();
        }
        if (bright && !bold_) {
            out += caps_.bold;
            bold_ = true;
        }
    }
    const bool fgChanged = fg_ != fgKey, bgChanged = bg_ != bgKey;
    if (!fgChanged && !bgChanged) return;
    std::string f, b;
    if (caps_.colours == ColourMode::TrueColour) {
        if (fgChanged) f = directColour(true, fg);
        if (bgChanged) b = directColour(false, bg);
    } else {
        // With eight colours, bright foreground 9 is sent as colour 1 with bold already on, while
        // fg_ keeps the full 9.
        if (fgChanged) f = caps_.foreground[static_cast<std::size_t>(fgKey & (caps_.colours == ColourMode::Eight ? 7 : 0xFF))];
        if (bgChanged) b = caps_.background[static_cast<std::size_t>(bgKey)];
    }
    appendBoth(out, f, b);
    fg_ = fgKey;
    bg_ = bgKey;
}

// Shows the plea for a larger window in place of the picture, on a cleared screen.
void Painter::paintRequest(std::string& out)
{
    out += caps_.resetAttributes;
    out += caps_.clearScreen;
    forgetAttributes();
    // The request is written as plain bytes, not through putGlyph(), so the line-drawing set must
    // be off or its letters could come out as lines.
    setAlternateSet(out, false);
    if (cursorVisible_ != false && !caps_.hideCursor.empty()) {
        out += caps_.hideCursor;
        cursorVisible_ = false;
    }
    // The request, broken at spaces to fit the width.
    const int width = std::max(columns_, 1);
    std::string_view rest = enlargeRequest;
    int row = 1;
    while (!rest.empty() && row <= std::min(std::max(rows_, 1), Screen::rows)) {
        std::size_t take = rest.size();
        if (take > static_cast<std::size_t>(width)) {
            take = static_cast<std::size_t>(width);
            // One character past the width is searched too, so that a word ending exactly at the
            // edge stays whole: at width 8, "make the window" breaks after "make the". A word
            // longer than the width is cut.
            if (const auto space = rest.substr(0, take + 1).rfind(' '); space != std::string_view::npos && space > 0) take = space;
        }
        out += caps_.at(row, 1);
        out += rest.substr(0, take);
        rest.remove_prefix(take);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        ++row;
    }
    atRow_ = atColumn_ = 0;
    // The request has overwritten the cells, so none of them is known any more.
    std::fill(shown_.begin(), shown_.end(), std::nullopt);
}

// A cursor state not yet known counts as different from both shown and hidden, so it is always
// settled where the terminal has the sequence.
void Painter::paintCursor(std::string& out, const CursorLook& cursor)
{
    if (cursor.shown) {
        moveTo(out, cursor.row, cursor.column);
        if (cursorVisible_ != true) {
            out += caps_.showCursor;
            cursorVisible_ = true;
            // Showing may set the shape too (the Linux console's does).
            shape_.reset();
        }
        if (shape_ != cursor.shape) {
            out += cursor.shape == CursorShape::Block ? caps_.blockCursor : caps_.underlineCursor;
            shape_ = cursor.shape;
        }
    } else if (cursorVisible_ != false && !caps_.hideCursor.empty()) {
        out += caps_.hideCursor;
        cursorVisible_ = false;
    }
}

// Returns nothing when the terminal already shows the picture. What is remembered changes here,
// before the caller has written the bytes.
std::string Painter::paint(const Picture& picture, bool blinkVisible)
{
    std::string out;
    if (!fits()) {
        if (!requestShown_) {
            paintRequest(out);
            requestShown_ = true;
            // The request is sent once, and the first paint after the window is large enough
            // clears it away.
            clearFirst_ = true;
        }
        return out;
    }
    if (clearFirst_) {
        // The line-drawing set made ready, as the terminal may have been
        // taken afresh.
        out += caps_.enableAlternate;
        // The reset comes before the clearing because many terminals erase in the background
        // colour in force.
        out += caps_.resetAttributes;
        out += caps_.clearScreen;
        forgetAttributes();
        // Clearing homes the cursor.
        atRow_ = atColumn_ = caps_.clearScreen.empty() ? 0 : 1;
        // Without colours a cleared cell is all a blank can be.
        const bool blank = caps_.colours == ColourMode::None && !caps_.clearScreen.empty();
        // With colours, no cell is known after clearing, so blanks are written too and get their
        // own background.
        std::fill(shown_.begin(), shown_.end(), blank ? std::optional<TermCell>(TermCell{}) : std::nullopt);
        clearFirst_ = false;
        requestShown_ = false;
    }
    // Whether a cell's colours are those in force.
    auto inForce = [this](const TermCell& cell) {
        if (cell.underline != underline_ && !caps_.underline.empty()) return false;
        if (caps_.colours == ColourMode::None) return true;
        const int fg = keyOf(cell.fg, true);
        if (caps_.colours == ColourMode::Eight && (fg >= 8) != bold_) return false;
        return fg == fg_ && keyOf(cell.bg, false) == bg_;
    };
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= Screen::columns; ++c) {
            const std::size_t i = indexOf(r, c);
            TermCell want = picture.cells[i];
            // In the hidden phase the character becomes a space in the same colours. The blink
            // flag is then dropped, so a blink turn rewrites only the cells whose look changes.
            if (want.blink && !blinkVisible) want.ch = U' ';
            want.blink = false;
            if (caps_.colours == ColourMode::None) {
                // Colours are not shown.
                want.fg = TermCell{}.fg;
                want.bg = TermCell{}.bg;
            }
            if (shown_[i] == want) continue;
            // A short run of unchanged cells in the colours in force is
            // cheaper to write again than to jump over.
            if (r == atRow_ && atColumn_ != 0 && c > atColumn_ && c - atColumn_ <= 3) {
                // From column 10 to 13 this is three cells, often three bytes, against four for
                // ESC [ 3 C. One cell that is unknown or in other colours rules it out, and
                // moveTo() does the work.
                bool same = true;
                for (int k = atColumn_; k < c && same; ++k) {
                    const auto& s = shown_[indexOf(r, k)];
                    same = s && inForce(*s);
                }
                if (same) {
                    for (int k = atColumn_; k < c; ++k) putGlyph(out, shown_[indexOf(r, k)]->ch);
                    atColumn_ = c;
                }
            }
            moveTo(out, r, c);
            // Either may reset the attributes: the underline first, and
            // again once the colours are set.
            setUnderline(out, want.underline);
            setColours(out, want.fg, want.bg);
            // This call cannot disturb the colours just set: it writes only when underlining is
            // wanted and a reset in setColours() took it away.
            setUnderline(out, want.underline);
            putGlyph(out, want.ch);
            shown_[i] = want;
            // Past the last column the terminal's cursor is in no known place.
            atColumn_ = c < Screen::columns ? c + 1 : 0;
            if (atColumn_ == 0) atRow_ = 0;
        }
    }
    // No frame leaves the line-drawing set in use.
    setAlternateSet(out, false);
    // Comes last, since writing cells moves the terminal's cursor.
    paintCursor(out, picture.cursor);
    return out;
}

} // namespace acidbase::terminal
