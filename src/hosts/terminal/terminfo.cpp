// The terminal's description from terminfo. Kept alone in this file: the
// terminfo header defines a macro for every capability name.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

#include "console/message.hpp"
#include "hosts/terminal/capabilities.hpp"

namespace acidbase::terminal {
// Named before the header below takes "columns" for itself.
constexpr int screenRows = Screen::rows, screenColumns = Screen::columns;
} // namespace acidbase::terminal

#include <term.h>

namespace acidbase::terminal {
namespace {

// Padding ("$<5>") is for terminals of long ago; today's never need it.
std::string withoutPadding(const char* s)
{
    // A capability the terminal lacks arrives here as null and becomes the empty string, which is
    // what callers test for.
    std::string out = s ? s : "";
    for (std::size_t at = out.find("$<"); at != std::string::npos; at = out.find("$<", at)) {
        const std::size_t end = out.find('>', at);
        // Only digits, '.', '*' and '/' may stand before the closing '>'; any other "$<" is
        // ordinary output and is stepped over. In "\x1b[H$<5/>" the first character outside that
        // set is the '>' itself, so "$<5/>" is cut. The search then resumes at the same index,
        // which catches padding that follows directly.
        if (end == std::string::npos || out.find_first_not_of("0123456789.*/", at + 2) != end) {
            at += 2;
            continue;
        }
        out.erase(at, end + 1 - at);
    }
    return out;
}

const char* stringCapability(const char* name)
{
    char* s = ::tigetstr(name);
    // tigetstr answers null for an absent capability and -1 for a name that is not a string
    // capability; both become null here, so callers have one test. A pointer that does come back
    // belongs to the loaded entry and must not be used after del_curterm.
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
    return s;
}

std::string plain(const char* name) { return withoutPadding(stringCapability(name)); }

std::string filledIn(const char* format, int a, int b = 0)
{
    if (!format) return {};
    // tiparm returns a buffer that its next call overwrites, so the result is copied into a string
    // at once.
    return withoutPadding(::tiparm(format, a, b));
}

// tigetflag gives -1 for a name that is not a boolean capability, hence the comparison with 0 and
// not a plain truth test.
bool flag(const char* name) { return ::tigetflag(name) > 0; }

std::string line(std::string_view why, const char* term)
{
    std::string s;
    for (std::size_t at; (at = why.find('%')) != std::string_view::npos;) {
        s += why.substr(0, at);
        s += message::outside(term);
        why.remove_prefix(at + 1);
    }
    s += why;
    return s;
}

} // namespace

TerminalDescription describeTerminal(const char* term, const char* colorterm)
{
    TerminalDescription d;
    if (!term || !*term) {
        d.whyNot = "TERM is not set, so what the terminal can do is unknown; set it (for example TERM=xterm-256color) or use --window";
        return d;
    }
    if (std::strcmp(term, "dumb") == 0) {
        d.whyNot = line("this terminal (TERM=%) cannot place the cursor, which the tutorial needs; run it in a full-screen terminal or use --window", term);
        return d;
    }
    int error = 0;
    if (::setupterm(term, STDOUT_FILENO, &error) != 0) {
        d.whyNot = error == -1 ? line("no terminfo database was found to look up TERM=%; install ncurses-base or use --window", term)
                               : line("TERM=% is not a terminal type this system knows (no terminfo entry); set TERM to one it knows, for example xterm-256color", term);
        return d;
    }
    const char* cup = stringCapability("cup");
    if (!cup || flag("hc")) {
        d.whyNot = line("this terminal (TERM=%) cannot place the cursor, which the tutorial needs; run it in a full-screen terminal or use --window", term);
        ::del_curterm(cur_term);
        return d;
    }

    Capabilities c;
    c.enterAlternate = plain("smcup");
    c.leaveAlternate = plain("rmcup");
    c.clearScreen = plain("clear");
    if (c.clearScreen.empty() && stringCapability("ed")) c.clearScreen = filledIn(cup, 0, 0) + plain("ed");
    c.resetAttributes = plain("sgr0");
    c.hideCursor = plain("civis");
    c.showCursor = plain("cnorm");
    if (const char* ss = stringCapability("Ss")) {
        c.blockCursor = filledIn(ss, 1);
        c.underlineCursor = filledIn(ss, 3);
        c.defaultCursor = filledIn(ss, 0);  // the user's own shape
    } else if (stringCapability("cvvis") && !c.showCursor.empty()) {
        // The normal cursor is the thin one; the very visible one a block.
        c.blockCursor = plain("cvvis");
        c.underlineCursor = c.showCursor;
        c.defaultCursor = c.showCursor;
    }
    c.bold = plain("bold");
    c.underline = plain("smul");
    c.noUnderline = plain("rmul");
    for (int r = 1; r <= screenRows; ++r)
        for (int col = 1; col <= screenColumns; ++col)
            c.cursorAt[static_cast<std::size_t>((r - 1) * screenColumns + col - 1)] = filledIn(cup, r - 1, col - 1);
    const char* cuf = stringCapability("cuf");
    const char* cuf1 = stringCapability("cuf1");
    if (cuf1) c.forward[1] = plain("cuf1");
    if (cuf)
        for (int n = cuf1 ? 2 : 1; n < screenColumns; ++n) c.forward[static_cast<std::size_t>(n)] = filledIn(cuf, n);

    const char* setaf = stringCapability("setaf");
    const char* setab = stringCapability("setab");
    const int count = setaf && setab ? ::tigetnum("colors") : -1;
    c.colours = colourModeFor(count, colorterm, setaf && setab && (flag("RGB") || flag("Tc")));
    if (c.colours == ColourMode::Eight && c.bold.empty()) c.colours = ColourMode::None;
    const int palette = c.colours == ColourMode::None ? 0 : count < 256 ? count : 256;
    for (int i = 0; i < palette; ++i) {
        c.foreground.push_back(filledIn(setaf, i));
        c.background.push_back(filledIn(setab, i));
    }
    // The Linux console's fonts have the half blocks but not the quadrants.
    const bool linuxConsole = std::strncmp(term, "linux", 5) == 0;
    c.glyphs = !localeIsUtf8() ? GlyphSet::Ascii : linuxConsole ? GlyphSet::HalfBlocks : GlyphSet::Unicode;
    // Without UTF-8 the boxes and blocks come from the line-drawing set, as
    // curses takes them: acsc pairs each VT100 name with the terminal's own.
    const char* pairs = stringCapability("acsc");
    if (c.glyphs == GlyphSet::Ascii && pairs && stringCapability("smacs") && stringCapability("rmacs")) {
        c.enableAlternate = plain("enacs");
        c.enterAlternateSet = plain("smacs");
        c.leaveAlternateSet = plain("rmacs");
        for (const char* p = pairs; p[0] && p[1]; p += 2) {
            const auto name = static_cast<unsigned char>(p[0]);
            if (name < c.alternateSet.size() && p[1] > ' ' && static_cast<unsigned char>(p[1]) < 0x7f) c.alternateSet[name] = p[1];
        }
    }
    c.answersDeviceAttributes = !linuxConsole && plain("u9") == "\x1b[c";
    ::del_curterm(cur_term);
    d.capabilities = std::move(c);
    return d;
}

} // namespace acidbase::terminal
