// What the host writes for a few real terminals, from their terminfo entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "console/utf8.hpp"
#include "hosts/terminal/capabilities.hpp"
#include "hosts/terminal/terminal_painter.hpp"
#include "hosts/terminal/terminfo_sequences.hpp"
#include "support/pages.hpp"
#include "hosts/terminal/tracker.hpp"
#include "kit/banner.hpp"
#include "shell/shell.hpp"
#include "support/harness.hpp"

namespace acidbase::terminal {
namespace {

using acidbase::test::Tracker;

// LANG for the length of a test.
class Locale {
public:
    // LC_ALL and LC_CTYPE outrank LANG, so they are removed, or `lang` might have no effect. Only
    // variables that were set are saved.
    explicit Locale(const char* lang)
    {
        for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_CTYPE");
        ::setenv("LANG", lang, 1);
    }
    // Removes all three before setting the saved ones, so a variable that was unset before is
    // unset again. Objects that overlap in one scope are destroyed in reverse order, so each gives
    // back what it found.
    ~Locale()
    {
        for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE"}) ::unsetenv(name);
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

// The main menu with no keys typed, as it stands at the first idle; at() throws if there was none.
Screen menuScreen()
{
    acidbase::test::Run r;
    startUp(r.t);
    const auto idles = r.converse(mainMenu, {});
    return idles.at(0).screen;
}

Screen diagramScreen()
{
    acidbase::test::Run run;
    acidbase::test::drawDiagramPage(run.t);
    return run.t.screen();
}

// Decodes UTF-8 that starts on a character boundary; stray continuation bytes are not checked for.
std::vector<char32_t> codePoints(std::string_view utf8)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c0 = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length, and the mask keeps its payload bits. For é, C3 A9: n is
        // 2, C3 & 1F is 3, and 3 << 6 | 29 is E9.
        const std::size_t n = c0 < 0x80 ? 1 : c0 < 0xE0 ? 2 : c0 < 0xF0 ? 3 : 4;
        char32_t ch = n == 1 ? c0 : (c0 & (0x7F >> n));
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k) ch = (ch << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        out.push_back(ch);
        i += n;
    }
    return out;
}

TEST(TerminfoEntries, EachTerminalIsWrittenOnlyWhatItsEntryOffers)
{
    // Must be in place before describeTerminal(), whose choice of glyphs depends on the locale,
    // and last until the end of the test.
    const Locale utf8("C.UTF-8");
    struct Case {
        const char* term;
        ColourMode colours;
        GlyphSet glyphs;
        bool alternateScreen, hidesCursor, shapesCursor;
    };
    const Screen menu = menuScreen(), diagram = diagramScreen();
    // The three differ on purpose: xterm-256color has everything asked about, the Linux console
    // has eight colours and no alternate screen, and the vt100 has no colours and cannot hide or
    // shape its cursor.
    for (const Case& c : {Case{"xterm-256color", ColourMode::Palette256, GlyphSet::Unicode, true, true, true},
                          Case{"linux", ColourMode::Eight, GlyphSet::HalfBlocks, false, true, true},
                          Case{"vt100", ColourMode::None, GlyphSet::Unicode, false, false, false}}) {
        SCOPED_TRACE(c.term);
        const TerminalDescription d = describeTerminal(c.term, nullptr);
        // Stops here with the reason given, since the reference below needs a value.
        ASSERT_TRUE(d.capabilities) << d.whyNot;
        const Capabilities& caps = *d.capabilities;
        EXPECT_EQ(caps.colours, c.colours);
        EXPECT_EQ(caps.glyphs, c.glyphs);
        EXPECT_EQ(!caps.enterAlternate.empty(), c.alternateScreen);
        EXPECT_EQ(!caps.hideCursor.empty(), c.hidesCursor);
        EXPECT_EQ(!caps.blockCursor.empty(), c.shapesCursor);

        // One painter writes every frame of this case, so the bytes that lead from one frame to
        // the next are checked as well as whole pages.
        Painter painter(caps);
        Tracker tracker;
        const std::string menuBytes = painter.paint(pictureOf(menu), true);
        tracker.feed(menuBytes);
        // The right sequences alone could still draw a wrong page, so the text of each row is
        // compared too.
        for (int r = 1; r <= Screen::rows; ++r) EXPECT_EQ(tracker.rowText(r), acidbase::test::rowText(menu, r)) << r;
        std::printf("%s: the menu on a blank screen, %zu bytes\n", c.term, menuBytes.size());
        // The cursor in both shapes and hidden, a diagram page, its blink
        // phase, and the request to enlarge the terminal.
        Picture p = pictureOf(menu);
        // Gathers the output of all the frames, to be checked in one go against the entry.
        std::string all = menuBytes;
        for (const CursorShape shape : {CursorShape::Block, CursorShape::Underline}) {
            p.cursor = CursorLook{true, 20, 40, shape};
            all += painter.paint(p, true);
        }
        p.cursor.shown = false;
        all += painter.paint(p, true);
        // Kept apart as well, because the check of the block characters looks at this page alone.
        const std::string diagramBytes = painter.paint(pictureOf(diagram), false);
        all += diagramBytes;
        // Too small for the page of 80 by 25, which brings up the request to enlarge; the resize
        // back makes the painter draw the page again.
        painter.resize(40, 10);
        all += painter.paint(p, true);
        painter.resize(80, 25);
        all += painter.paint(p, true);
        // Compared with an empty list rather than tested for emptiness, so that a failure prints
        // the sequences.
        EXPECT_EQ(acidbase::test::sequencesNotOffered(all, c.term), std::vector<std::string>{});
        if (c.glyphs == GlyphSet::HalfBlocks) {
            // Of the blocks only the halves and the full one.
            for (const char32_t ch : codePoints(diagramBytes)) EXPECT_FALSE(ch >= U'\u2596' && ch <= U'\u259F') << int(ch);
        }
    }
}

// With eight colours there is no number for a bright one, so the painter sends the dark colour of
// the same hue and lets bold carry the brightness.
TEST(TerminfoEntries, BrightColoursOnTheLinuxConsoleAreBold)
{
    const Locale utf8("C.UTF-8");
    const TerminalDescription d = describeTerminal("linux", nullptr);
    ASSERT_TRUE(d.capabilities);
    Painter painter(*d.capabilities);
    Tracker tracker;
    const Screen menu = menuScreen();
    tracker.feed(painter.paint(pictureOf(menu), true));
    // The menu's white on blue: bold white (7) on blue (4).
    const Tracker::Cell& title = tracker.at(9, 30);
    EXPECT_TRUE(title.bold);
    EXPECT_EQ(title.fg256, 7);
    EXPECT_EQ(title.bg256, 4);
}

TEST(TerminfoEntries, WithoutAUtf8LocaleEveryCharacterIsItsClosestAscii)
{
    // The entry is as capable as before; the locale alone brings the glyphs down to ASCII.
    const Locale plain("C");
    const TerminalDescription d = describeTerminal("xterm-256color", nullptr);
    ASSERT_TRUE(d.capabilities);
    EXPECT_EQ(d.capabilities->glyphs, GlyphSet::Ascii);
    Painter painter(*d.capabilities);
    // The language does not fix which of the two paints runs first, and the check on the bytes
    // holds in either order.
    const std::string bytes = painter.paint(pictureOf(menuScreen()), true) + painter.paint(pictureOf(diagramScreen()), true);
    for (const char ch : bytes) ASSERT_LT(static_cast<unsigned char>(ch), 0x80u);
    // `ascii` is the glyph expected, also in the second loop, where it may be a half block.
    struct Glyph {
        char32_t unicode;
        char32_t ascii;
    };
    // Each character is replaced by exactly one other, so columns stay aligned: ½ becomes a single
    // slash, not 1/2. Plain ASCII passes unchanged.
    for (const Glyph& g : {Glyph{U'╔', U'+'}, Glyph{U'═', U'='}, Glyph{U'║', U'|'}, Glyph{U'│', U'|'}, Glyph{U'─', U'-'}, Glyph{U'☺', U'o'},
                           Glyph{U'↑', U'^'}, Glyph{U'↓', U'v'}, Glyph{U'█', U'#'}, Glyph{U'▀', U'"'}, Glyph{U'▄', U'_'}, Glyph{U'é', U'e'},
                           Glyph{U'▘', U'\''}, Glyph{U'▗', U'.'}, Glyph{U'▞', U'/'}, Glyph{U'A', U'A'}, Glyph{U'½', U'/'}})
        EXPECT_EQ(glyphFor(g.unicode, GlyphSet::Ascii), g.ascii) << int(g.unicode);
    // The half blocks stay, the quadrants become the nearest of them, and
    // nothing drawn becomes blank.
    for (const Glyph& g : {Glyph{U'▘', U'▀'}, Glyph{U'▗', U'▄'}, Glyph{U'▞', U'█'}, Glyph{U'▙', U'█'}, Glyph{U'▌', U'▌'}, Glyph{U'╔', U'╔'}})
        EXPECT_EQ(glyphFor(g.unicode, GlyphSet::HalfBlocks), g.ascii) << int(g.unicode);
}

// The banner's page: block letters on a text screen.
Screen bannerScreen()
{
    acidbase::test::Run run;
    showEquationBanner(run.t);
    return run.t.screen();
}

TEST(TerminfoEntries, WithoutAUtf8LocaleBoxesAndBlocksComeFromTheLineDrawingSet)
{
    const Locale plain("C");
    struct Case {
        const char* term;
        std::string enter, leave;  // the entry's smacs and rmacs
        char32_t block;            // what the banner's blocks show as
    };
    // xterm's set has no solid block: the checkerboard stands in.
    const std::vector<Case> cases = {
        {"xterm", "\x1b(0", "\x1b(B", U'▒'}, {"xterm-256color", "\x1b(0", "\x1b(B", U'▒'}, {"linux", "\x0e", "\x0f", U'█'},
        {"vt100", "\x0e", "\x0f", U'▒'},     {"screen", "\x0e", "\x0f", U'█'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const TerminalDescription d = describeTerminal(c.term, nullptr);
        ASSERT_TRUE(d.capabilities);
        Painter painter(*d.capabilities);
        Tracker t;
        const std::string menu = painter.paint(pictureOf(menuScreen()), true);
        t.feed(menu);
        for (const char ch : menu) ASSERT_LT(static_cast<unsigned char>(ch), 0x80u);
        // The box in the line-drawing set, its top line entered once.
        EXPECT_NE(menu.find(c.enter + "l" + std::string(39, 'q') + "k"), std::string::npos);
        std::string line;
        for (int i = 0; i < 39; ++i) line += "─";
        EXPECT_NE(t.rowText(8).find("┌" + line + "┐"), std::string::npos) << t.rowText(8);
        EXPECT_GT(menu.rfind(c.leave), menu.rfind(c.enter)) << "no frame leaves the set in use";
        Painter banner(*d.capabilities);
        Tracker b;
        const std::string bytes = banner.paint(pictureOf(bannerScreen()), true);
        for (const char ch : bytes) ASSERT_LT(static_cast<unsigned char>(ch), 0x80u);
        b.feed(bytes);
        // " █▀▀▀ " and " █▄▄▄ " with the blocks, the set's line and
        // underscores: characters the usual fonts have, which the set's scan
        // lines are not.
        for (const auto& [r, half] : {std::pair{15, "───"}, std::pair{18, "___"}}) {
            std::string row;
            for (int col = 1; col <= 6; ++col) appendUtf8(row, b.at(r, col).ch);
            std::string want = " ";
            appendUtf8(want, c.block);
            want += std::string(half) + " ";
            EXPECT_EQ(row, want) << "row " << r;
        }
    }
    // An entry without the set gets ASCII alone.
    const TerminalDescription sun = describeTerminal("sun", nullptr);
    ASSERT_TRUE(sun.capabilities);
    EXPECT_TRUE(sun.capabilities->enterAlternateSet.empty());
    Painter painter(*sun.capabilities);
    const std::string menu = painter.paint(pictureOf(menuScreen()), true);
    EXPECT_NE(menu.find("+" + std::string(39, '=') + "+"), std::string::npos);
    // With UTF-8 the set is never used.
    const Locale utf8("C.UTF-8");
    EXPECT_TRUE(describeTerminal("xterm", nullptr).capabilities->enterAlternateSet.empty());
}

} // namespace
} // namespace acidbase::terminal
