#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.hpp"

namespace acidbase::terminal {

// How the terminal is told colours.
enum class ColourMode {
    None,        // no colours at all
    Eight,       // 8 colours; bright foregrounds by bold, as the Linux console
    Sixteen,     // 16 colours
    Palette256,  // the 256-colour palette (its cube and grey ramp)
    TrueColour,  // 24-bit colours
};

// How characters outside ASCII are written.
enum class GlyphSet {
    Unicode,     // UTF-8, every glyph including the quadrant blocks
    HalfBlocks,  // UTF-8, but of the blocks only the halves and the full one
    Ascii,       // the closest ASCII character
};

// What the host writes to a terminal, worked out once from its description.
// Every sequence is ready to write (parameters filled in, padding removed);
// an empty one means the terminal cannot do it and it is done without.
struct Capabilities {
    std::string enterAlternate, leaveAlternate;  // the alternate screen
    std::string clearScreen;                     // clears and homes the cursor
    std::string resetAttributes;
    std::string hideCursor, showCursor;
    std::string blockCursor, underlineCursor, defaultCursor;  // cursor shapes
    std::string bold;                                         // for bright foregrounds in Eight
    std::string underline, noUnderline;                       // blinking text shown steadily
    // The line-drawing set, for glyphs without UTF-8: what makes it ready
    // (once, at start), enters it and leaves it; and by each VT100 name
    // (terminfo's acsc) the character the terminal shows it with, 0 for
    // none. Empty: the terminal has none, and ASCII stands in.
    std::string enableAlternate, enterAlternateSet, leaveAlternateSet;
    std::array<char, 128> alternateSet{};
    // Cursor positions: row 1-25, column 1-80.
    std::array<std::string, Screen::rows * Screen::columns> cursorAt;
    // Moves the cursor right by n (1-79), [0] unused; empty when it cannot.
    std::array<std::string, Screen::columns> forward;
    // Palette colours by terminal number, as many as the mode uses.
    std::vector<std::string> foreground, background;
    ColourMode colours = ColourMode::None;
    GlyphSet glyphs = GlyphSet::Ascii;
    // The terminal answers device attributes to CSI c (its entry's u9), so it
    // is asked at start what more it can do; not the Linux console, which
    // can do none of it.
    bool answersDeviceAttributes = false;

    const std::string& at(int row, int column) const
    {
        return cursorAt[static_cast<std::size_t>((row - 1) * Screen::columns + column - 1)];
    }
};

// The colour mode for a terminal with `count` colours (terminfo "colors",
// -1 when absent), 24-bit when `colorterm` (the COLORTERM variable, may be
// null) or the description says so.
ColourMode colourModeFor(int count, const char* colorterm, bool describedAsDirect);

// Whether the terminal is UTF-8, from the locale of the environment.
bool localeIsUtf8();

// Why a terminal cannot run the tutorial, as one line; empty when it can.
struct TerminalDescription {
    std::optional<Capabilities> capabilities;
    std::string whyNot;
};
// From the terminfo entry of `term` (the TERM variable, may be null).
// Reads the environment's locale and COLORTERM.
TerminalDescription describeTerminal(const char* term, const char* colorterm);

// The quadrant block with the given quadrants set: bit 0 top left, 1 top
// right, 2 bottom left, 3 bottom right.
char32_t quadrantChar(unsigned mask);
// The character to write for `c` with the given glyphs.
char32_t glyphFor(char32_t c, GlyphSet glyphs);
// The character of the line-drawing set that shows `c` (boxes single and
// double, blocks and shades, a few signs) on a terminal without UTF-8, as
// curses draws them; nullopt when it has none for `c`.
std::optional<char> alternateFor(char32_t c, const Capabilities& caps);

// The PC colour (0-15) nearest to `rgb`, and its number on a terminal.
int nearestPcColour(Rgb rgb);
int terminalColourOf(int pcColour);

} // namespace acidbase::terminal
