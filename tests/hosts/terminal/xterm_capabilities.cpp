/*
 * Builds a fixed table of xterm escape sequences in code: the constant ones first, then one cursor
 * address per screen cell, the forward moves and the colour selections. Only the length of the
 * colour lists depends on the arguments; both arguments are also stored in the result.
 */
#include "hosts/terminal/xterm_capabilities.hpp"

#include <string>
#include <string_view>

namespace acidbase::terminal {
namespace {

std::string sgr(std::string_view body)
{
    std::string s = "\x1b[";
    s += body;
    s += 'm';
    return s;
}

} // namespace

Capabilities xtermCapabilities(ColourMode colours, GlyphSet glyphs)
{
    Capabilities c;
    c.enterAlternate = "\x1b[?1049h";
    c.leaveAlternate = "\x1b[?1049l";
    // Homes the cursor first, since erasing the display leaves it where it was.
    c.clearScreen = "\x1b[H\x1b[2J";
    c.resetAttributes = "\x1b[m";
    c.hideCursor = "\x1b[?25l";
    c.showCursor = "\x1b[?25h";
    c.blockCursor = "\x1b[1 q";
    c.underlineCursor = "\x1b[3 q";
    c.defaultCursor = "\x1b[0 q";
    c.bold = "\x1b[1m";
    c.underline = "\x1b[4m";
    c.noUnderline = "\x1b[24m";
    c.answersDeviceAttributes = true;
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int col = 1; col <= Screen::columns; ++col) {
            // Row by row from index 0, while the sequence itself counts from 1: row 1, column 1 is
            // entry 0.
            std::string& s = c.cursorAt[static_cast<std::size_t>((r - 1) * Screen::columns + col - 1)];
            s = "\x1b[" + std::to_string(r) + ";" + std::to_string(col) + "H";
        }
    }
    // A move of one needs no number, as 1 is the default; entry 0 is not set here.
    c.forward[1] = "\x1b[C";
    for (int n = 2; n < Screen::columns; ++n) c.forward[static_cast<std::size_t>(n)] = "\x1b[" + std::to_string(n) + "C";
    // Any other mode, TrueColour included, gets the 256 indexed colours.
    const int count = colours == ColourMode::Eight ? 8 : colours == ColourMode::Sixteen ? 16 : colours == ColourMode::None ? 0 : 256;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // The index picks the shortest form: 3 gives 33 and 43, 9 gives 91 and 101, 16 gives
        // 38;5;16 and 48;5;16.
        if (i < 8) {
            c.foreground.push_back(sgr("3" + n));
            c.background.push_back(sgr("4" + n));
        } else if (i < 16) {
            c.foreground.push_back(sgr("9" + std::to_string(i - 8)));
            c.background.push_back(sgr("10" + std::to_string(i - 8)));
        } else {
            c.foreground.push_back(sgr("38;5;" + n));
            c.background.push_back(sgr("48;5;" + n));
        }
    }
    c.colours = colours;
    c.glyphs = glyphs;
    return c;
}

} // namespace acidbase::terminal
