// The program in a terminal without a UTF-8 locale: the boxes, lines and
// blocks in the terminal's line-drawing set, every byte ASCII.
#include <gtest/gtest.h>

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
        // Lesson 1's first page, to its banner: " █▀▀▀ █▀▀█" in blocks and scan lines.
        pty.type("1\r");
        const std::string banner = " " + c.block + "⎺⎺⎺ " + c.block + "⎺⎺" + c.block;
        ASSERT_TRUE(pressUntil(pty, "x", [&](const Tracker& t) { return t.rowText(15).starts_with(banner); })) << pty.tracker.text();
        pty.type("\x1b[21~");
        ASSERT_TRUE(pty.until(menuInLines)) << pty.tracker.text();
        // Keys pressed on the way may wait at the prompt: Esc erases them.
        pty.drainQuiet(200ms);
        pty.type("\x1b");
        ASSERT_TRUE(pty.until([](const Tracker& t) { return menuInLines(t) && afterPrompt(t).empty(); })) << pty.tracker.text();
        ASSERT_NO_FATAL_FAILURE(endWithChoice5(pty));

        for (const char ch : pty.output) ASSERT_LT(static_cast<unsigned char>(ch), 0x80u) << "every byte ASCII";
        EXPECT_NE(pty.output.find(c.enter + "l" + std::string(39, 'q') + "k"), std::string::npos);
        EXPECT_EQ(sequencesNotOffered(pty.output, c.term), std::vector<std::string>{});
    }
}

} // namespace
} // namespace acidbase::test
