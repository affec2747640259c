// Bells rung while the terminal does not read wait as one.
#include <gtest/gtest.h>

#include <string>

#include "hosts/terminal/pty.hpp"

namespace acidbase::test {
namespace {

TEST(TerminalBell, TenThousandRefusedCharactersWhileTheTerminalDoesNotReadLeaveOneBell)
{
    const std::string path = programPath();
    if (path.empty()) GTEST_SKIP() << "the acidbase program is not built beside the tests";
    Pty pty;
    pty.startProgram(path);
    ASSERT_TRUE(toTheMenu(pty)) << pty.tracker.text();
    pty.drainQuiet(200ms);
    const int bellsBefore = pty.tracker.bells;
    // The terminal stops reading; redraws fill what it holds unread.
    for (int i = 0; i < 40; ++i) {
        pty.resize(i % 2 ? 80 : 81, 25);
        ::usleep(20000);
    }
    // The line's 255 characters, then 10,000 the line editor refuses.
    const std::string line(255, '1'), refused(10000, '2');
    pty.type(line);
    for (std::size_t at = 0; at < refused.size(); at += 500) pty.type(std::string_view(refused).substr(at, 500));
    ::usleep(500000);
    // Read again: one bell came of them all.
    pty.drainQuiet(500ms);
    EXPECT_EQ(pty.tracker.bells - bellsBefore, 1);
    pty.type("\x1b");
    ASSERT_TRUE(pty.until([](const Tracker& t) { return menuShown(t) && afterPrompt(t).empty(); })) << pty.tracker.text();
    ASSERT_NO_FATAL_FAILURE(endWithChoice5(pty));
}

} // namespace
} // namespace acidbase::test
