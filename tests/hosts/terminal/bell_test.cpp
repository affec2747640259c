// Bells rung one right after another are one bell, whether or not the
// terminal reads meanwhile.
#include <gtest/gtest.h>

#include <string>

#include "hosts/terminal/pty.hpp"

namespace acidbase::test {
namespace {

TEST(TerminalBell, TenThousandRefusedKeysRingOneBellWhetherOrNotTheTerminalReads)
{
    const std::string path = programPath();
    if (path.empty()) GTEST_SKIP() << "the acidbase program is not built beside the tests";
    for (const bool reading : {false, true}) {
        SCOPED_TRACE(reading ? "read as it is written" : "not read while the keys come");
        Pty pty;
        pty.startProgram(path);
        ASSERT_TRUE(toTheMenu(pty)) << pty.tracker.text();
        // The line's 255 characters, then 10,000 that the line editor
        // refuses (or that find the keys typed ahead full).
        pty.type(std::string(255, '1'));
        ASSERT_TRUE(pty.until([](const Tracker& t) { return digitsTyped(t) == 255; })) << digitsTyped(pty.tracker) << " held";
        const int bellsBefore = pty.tracker.bells;
        const std::string refused(10000, '2');
        if (reading) {
            for (std::size_t at = 0; at < refused.size(); at += 500) {
                pty.type(std::string_view(refused).substr(at, 500));
                pty.readNow();
            }
        } else {
            pty.type(refused);
        }
        // Home and Ctrl+End erase the line once every refused key has been
        // read: before that they may be refused too. (Not Esc: one still on
        // its way would make the 5 typed after it Alt+5.)
        ASSERT_TRUE(pressUntil(pty, "\x1b[H\x1b[1;5F", [](const Tracker& t) { return digitsTyped(t) == 0; }))
            << digitsTyped(pty.tracker) << " held";
        EXPECT_EQ(pty.tracker.bells - bellsBefore, 1);
        ASSERT_NO_FATAL_FAILURE(endWithChoice5(pty));
    }
}

} // namespace
} // namespace acidbase::test
