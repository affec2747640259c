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
#if defined(__SANITIZE_ADDRESS__)
    // Built with the address sanitizer the program is slow enough that the
    // kernel takes some of its bells one byte at a time into a terminal that
    // reads nothing, so the count says nothing of what waits; the writer's
    // own test (one bell waiting for 10,000 rung) holds there too.
    GTEST_SKIP() << "timing of a full pty under the address sanitizer";
#endif
    Pty pty;
    pty.startProgram(path);
    ASSERT_TRUE(toTheMenu(pty)) << pty.tracker.text();
    pty.drainQuiet(200ms);
    const int bellsBefore = pty.tracker.bells;
    // The terminal stops reading; redraws fill what it holds unread, with
    // room to spare for a slow program (as under a sanitizer), whose resizes
    // may be taken together.
    for (int i = 0; i < 150; ++i) {
        pty.resize(80 + i % 3, 25);
        ::usleep(20000);
    }
    ASSERT_GT(pty.unread(), 0u) << "the redraws never reached the terminal";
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
