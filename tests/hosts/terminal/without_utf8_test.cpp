// The program in a terminal without a UTF-8 locale: the boxes, lines and
// blocks in the terminal's line-drawing set, every byte ASCII.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/terminal/pty.hpp"
#include "hosts/terminal/terminfo_sequences.hpp"

namespace acidbase::test {
namespace {

std::string repeated(std::string_view s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The menu's box as single lines.
bool menuInLines(const Tracker& t)
{
    return rowHas(t, 8, "┌" + repeated("─", 39) + "┐") && rowHas(t, 9, "SELECT AN ACID/BASE DISTURBANCE.") &&
           rowHas(t, 18, "└" + repeated("─", 35) + "┴───┘") && rowHas(t, 20, prompt);
}

// F10 back to the menu, the keys pressed on the way erased, then choice 5.
void menuThenChoice5(Pty& pty)
{
    pty.type("\x1b[21~");
    ASSERT_TRUE(pty.until(menuInLines)) << pty.tracker.text();
    // Keys pressed on the way may wait at the prompt: Home and Ctrl+End
    // erase them (no Esc, which a digit right after would make Alt's).
    pty.drainQuiet(200ms);
    pty.type("\x1b[H\x1b[1;5F");
    ASSERT_TRUE(pty.until([](const Tracker& t) { return menuInLines(t) && afterPrompt(t).empty(); })) << pty.tracker.text();
    ASSERT_NO_FATAL_FAILURE(endWithChoice5(pty));
}

TEST(WithoutUtf8, BoxesAndTheBannerComeFromTheLineDrawingSet)
{
    const std::string path = programPath();
    if (path.empty()) GTEST_SKIP() << "the acidbase program is not built beside the tests";
    struct Case {
        const char* term;
        std::string enter;  // the entry's smacs
        std::string block;  // what the banner's blocks show as
    };
    // xterm's set has no solid block: the checkerboard stands in.
    for (const Case& c : {Case{"xterm", "\x1b(0", "▒"}, Case{"vt100", "\x0e", "▒"}, Case{"linux", "\x0e", "█"}}) {
        SCOPED_TRACE(c.term);
        Pty pty;
        pty.startProgram(path, {std::string("TERM=") + c.term, "LANG=C", "COLORTERM="});
        ASSERT_TRUE(pty.until([](const Tracker& t) { return anyRowHas(t, "VORTHALENQUIBRADISMOTE"); })) << pty.tracker.text();
        ASSERT_TRUE(pressUntil(pty, "x", atContinuePrompt)) << pty.tracker.text();
        ASSERT_TRUE(pressUntil(pty, " ", menuInLines)) << pty.tracker.text();
        // Lesson 1's first page, to its banner: " █▀▀▀ █▀▀█" in blocks and lines.
        pty.type("1\r");
        const std::string banner = " " + c.block + "─── " + c.block + "──" + c.block;
        ASSERT_TRUE(pressUntil(pty, "x", [&](const Tracker& t) { return t.rowText(15).starts_with(banner); })) << pty.tracker.text();
        ASSERT_NO_FATAL_FAILURE(menuThenChoice5(pty));

        for (const char ch : pty.output) ASSERT_LT(static_cast<unsigned char>(ch), 0x80u) << "every byte ASCII";
        EXPECT_NE(pty.output.find(c.enter + "l" + std::string(39, 'q') + "k"), std::string::npos);
        EXPECT_EQ(sequencesNotOffered(pty.output, c.term), std::vector<std::string>{});
    }
}

// The code points a font has, as fontconfig reads them; empty when the font
// is not there.
std::set<char32_t> coverage(const std::string& font)
{
    std::set<char32_t> out;
    if (!std::filesystem::exists(font)) return out;
    std::string ranges;
    if (FILE* p = ::popen(("fc-query --format '%{charset}' '" + font + "' 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        while (const std::size_t n = std::fread(buf, 1, sizeof buf, p)) ranges.append(buf, n);
        ::pclose(p);
    }
    std::istringstream in(ranges);
    for (std::string range; in >> range;) {
        const std::size_t dash = range.find('-');
        const auto first = static_cast<char32_t>(std::stoul(range.substr(0, dash), nullptr, 16));
        const auto last = dash == std::string::npos ? first : static_cast<char32_t>(std::stoul(range.substr(dash + 1), nullptr, 16));
        for (char32_t c = first; c <= last; ++c) out.insert(c);
    }
    return out;
}

// Without a UTF-8 locale in a terminal that is UTF-8 all the same (xterm as
// it starts on a UTF-8 desktop): everything shown, the line-drawing set as
// xterm maps it to Unicode, is in the fonts such a terminal has, xterm's own
// (misc-fixed 6x13, ISO 10646) and DejaVu Sans Mono. A glyph a font lacks
// shows as an empty box.
TEST(WithoutUtf8, EveryCharacterShownIsInTheUsualFonts)
{
    const std::string path = programPath();
    if (path.empty()) GTEST_SKIP() << "the acidbase program is not built beside the tests";
    struct Font {
        const char* name;
        std::string file;
    };
    const std::vector<Font> fonts = {{"xterm's fixed 6x13", "/usr/share/fonts/X11/misc/6x13.pcf.gz"},
                                     {"DejaVu Sans Mono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"}};
    std::vector<std::pair<const Font*, std::set<char32_t>>> covered;
    for (const Font& f : fonts) {
        std::set<char32_t> has = coverage(f.file);
        if (!has.empty()) covered.emplace_back(&f, std::move(has));
        else if (std::getenv("ACIDBASE_REQUIRE_TERMINALS")) ADD_FAILURE() << f.name << " is not installed (" << f.file << ")";
    }
    if (covered.empty()) GTEST_SKIP() << "neither font is installed";

    Pty pty;
    pty.startProgram(path, {"TERM=xterm", "LANG=C", "COLORTERM="});
    std::set<char32_t> shown;
    auto seeing = [&](const std::function<bool(const Tracker&)>& done) {
        return [&, done](const Tracker& t) {
            for (int r = 1; r <= 25; ++r)
                for (int c = 1; c <= 80; ++c) shown.insert(t.at(r, c).ch);
            return done(t);
        };
    };
    // The title, the menu, lesson 1's banner and its first diagram page.
    ASSERT_TRUE(pty.until(seeing([](const Tracker& t) { return anyRowHas(t, "VORTHALENQUIBRADISMOTE"); }))) << pty.tracker.text();
    ASSERT_TRUE(pressUntil(pty, "x", seeing(atContinuePrompt))) << pty.tracker.text();
    ASSERT_TRUE(pressUntil(pty, " ", seeing(menuInLines))) << pty.tracker.text();
    pty.type("1\r");
    ASSERT_TRUE(pressUntil(pty, "x", seeing([](const Tracker& t) { return t.rowText(15).starts_with(" ▒"); }))) << pty.tracker.text();
    bool diagram = false;
    for (int attempt = 0; attempt < 120 && !diagram; ++attempt) {
        pty.type(" ");
        diagram = pty.until(seeing([](const Tracker& t) { return anyRowHas(t, "plasma pH"); }), 250ms);
    }
    ASSERT_TRUE(diagram) << pty.tracker.text();
    pty.drainQuiet(200ms);
    seeing([](const Tracker&) { return true; })(pty.tracker);
    ASSERT_NO_FATAL_FAILURE(menuThenChoice5(pty));

    EXPECT_GT(shown.size(), 60u) << "the pages were seen";
    for (const auto& [font, has] : covered) {
        std::string missing;
        for (const char32_t c : shown)
            if (c != U' ' && !has.contains(c)) missing += "U+" + [&] { char b[16]; std::snprintf(b, sizeof b, "%04X ", static_cast<unsigned>(c)); return std::string(b); }();
        EXPECT_EQ(missing, "") << font->name << " has no glyph for these";
    }
}

} // namespace
} // namespace acidbase::test
