#include "hosts/terminal/capabilities.hpp"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <string_view>

#include "console/cp437.hpp"

namespace acidbase::terminal {
namespace {

// The closest ASCII character to each code page 437 glyph.
constexpr std::string_view asciiOfCp437 =
    " oov***.#o#oodd*><|!PS=|^v><L-^v"
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--//!<>"
    ".:#|++++++|+++++" "++++-++++++++=++" "+++++++++++#_||\""
    "aBGnEoutOOOd8oen=+><||/~o..vn2# ";
static_assert(asciiOfCp437.size() == 256);

// Quadrant blocks by their set quadrants: bit 0 top left, 1 top right,
// 2 bottom left, 3 bottom right.
constexpr std::array<char32_t, 16> quadrantChars = {
    U' ', U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588',
};
constexpr std::string_view asciiOfQuadrants = " ''\".[/#..]#_L##";
static_assert(asciiOfQuadrants.size() == 16);

std::optional<unsigned> quadrantMask(char32_t c)
{
    if (c < U'\u2580' || c > U'\u259F') return std::nullopt;
    for (unsigned m = 1; m < 16; ++m)
        if (quadrantChars[m] == c) return m;
    return std::nullopt;
}

// The half or full block nearest to a quadrant pattern; a pattern with
// anything set never becomes blank, so thin lines stay visible.
char32_t halfBlockFor(unsigned mask)
{
    if (mask == 0) return U' ';
    constexpr std::array<unsigned, 5> choices = {15, 3, 12, 5, 10};  // the full block wins ties
    unsigned best = choices[0];
    int bestDistance = 5;
    for (unsigned m : choices) {
        const int d = __builtin_popcount(m ^ mask);
        if (d < bestDistance) {
            best = m;
            bestDistance = d;
        }
    }
    return quadrantChars[best];
}

} // namespace

ColourMode colourModeFor(int count, const char* colorterm, bool describedAsDirect)
{
    const std::string_view v = colorterm ? colorterm : "";
    if (describedAsDirect || ((v == "truecolor" || v == "24bit") && count >= 256)) return ColourMode::TrueColour;
    if (count >= 256) return ColourMode::Palette256;
    if (count >= 16) return ColourMode::Sixteen;
    if (count >= 8) return ColourMode::Eight;
    return ColourMode::None;
}

bool localeIsUtf8()
{
    // The program's own locale stays "C"; only the environment's is asked.
    const locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return false;
    const char* codeset = ::nl_langinfo_l(CODESET, loc);
    const bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    ::freelocale(loc);
    return utf8;
}

char32_t quadrantChar(unsigned mask) { return quadrantChars[mask & 15]; }

char32_t glyphFor(char32_t c, GlyphSet glyphs)
{
    if (glyphs == GlyphSet::Unicode || c < 0x80) return c;
    const std::optional<unsigned> mask = quadrantMask(c);
    if (glyphs == GlyphSet::HalfBlocks) return mask ? halfBlockFor(*mask) : c;
    if (mask) return static_cast<unsigned char>(asciiOfQuadrants[*mask]);
    if (const auto code = unicodeToCp437(c)) return static_cast<unsigned char>(asciiOfCp437[*code]);
    return U'?';
}

std::optional<char> alternateFor(char32_t c, const Capabilities& caps)
{
    if (caps.glyphs != GlyphSet::Ascii || caps.enterAlternateSet.empty()) return std::nullopt;
    // VT100's names, best first; double lines are drawn single, as curses
    // draws them without UTF-8.
    std::string_view names;
    switch (c) {
    case U'─': case U'═': names = "q"; break;
    case U'│': case U'║': names = "x"; break;
    case U'┌': case U'╔': case U'╓': case U'╒': names = "l"; break;
    case U'┐': case U'╗': case U'╖': case U'╕': names = "k"; break;
    case U'└': case U'╚': case U'╙': case U'╘': names = "m"; break;
    case U'┘': case U'╝': case U'╜': case U'╛': names = "j"; break;
    case U'├': case U'╠': case U'╟': case U'╞': names = "t"; break;
    case U'┤': case U'╣': case U'╢': case U'╡': names = "u"; break;
    case U'┬': case U'╦': case U'╥': case U'╤': names = "w"; break;
    case U'┴': case U'╩': case U'╨': case U'╧': names = "v"; break;
    case U'┼': case U'╬': case U'╫': case U'╪': names = "n"; break;
    // The solid block, or the checkerboard where the set has none (xterm's).
    case U'█': names = "0a"; break;
    case U'▓': case U'▒': case U'░': names = "a"; break;
    // The upper half block as the set's line, the lower as ASCII's
    // underscore: not as the set's scan lines, which the usual fonts lack
    // (DejaVu Sans Mono, for one, shows an empty box for each).
    case U'▀': names = "q"; break;
    case U'°': names = "f"; break;
    case U'±': names = "g"; break;
    case U'·': case U'∙': names = "~"; break;
    case U'≤': names = "y"; break;
    case U'≥': names = "z"; break;
    case U'π': names = "{"; break;
    case U'£': names = "}"; break;
    case U'♦': case U'◆': names = "`"; break;
    case U'←': names = ","; break;
    case U'→': names = "+"; break;
    case U'↑': names = "-"; break;
    case U'↓': names = "."; break;
    default: return std::nullopt;
    }
    for (const char name : names)
        if (const char shown = caps.alternateSet[static_cast<unsigned char>(name)]) return shown;
    return std::nullopt;
}

int nearestPcColour(Rgb rgb)
{
    auto sq = [](int d) { return d * d; };
    int best = 0, bestDistance = -1;
    for (int i = 0; i < 16; ++i) {
        const Rgb c = colourRgb(i);
        const int d = sq(c.r - rgb.r) + sq(c.g - rgb.g) + sq(c.b - rgb.b);
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

int terminalColourOf(int pcColour)
{
    // The PC counts blue, green, red from bit 0; terminals red, green, blue.
    return ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2) | (pcColour & 8);
}

} // namespace acidbase::terminal
