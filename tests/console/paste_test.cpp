// Text pasted into the terminal arrives as many keys at one moment.
#include <gtest/gtest.h>

#include <algorithm>

#include "console/console.hpp"
#include "hosts/headless/headless_host.hpp"
#include "shell/shell.hpp"
#include "support/harness.hpp"

namespace acidbase::test {
namespace {

// Runs 1 to 9 and starts over, so the tenth character is '1' again. Any length gives digits
// without a blank or an Enter.
std::string digits(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('1' + i % 9);
    return s;
}

// The digits on the screen from row 20 on, where the menu prompt's line is.
std::size_t digitsFromRow20(const Screen& s)
{
    std::size_t n = 0;
    // A held line of 255 digits does not fit one row of 80 columns, so the rows below the prompt
    // are counted too.
    for (int r = 20; r <= Screen::rows; ++r) {
        const std::string row = rowText(s, r);
        n += static_cast<std::size_t>(std::count_if(row.begin(), row.end(), [](char c) { return c >= '0' && c <= '9'; }));
    }
    return n;
}

// Pastes at the prompt and looks at the screen once the menu is idle again. Beyond 255 characters
// each further one rings the bell: 300 - 255 = 45.
TEST(PastedText, AtTheMenuPromptALineIsReadWholeUpToItsLimit)
{
    struct Case {
        std::string pasted;
        std::size_t held;
        std::uint64_t bells;
        bool answered;  // Enter came through: the line was read
    };
    // The last row adds Enter to an overfull line: it still gets through and rings no bell, so the
    // count stays 45.
    for (const Case& c : {Case{digits(300), 255, 45, false}, Case{digits(255), 255, 0, false}, Case{digits(100), 100, 0, false},
                          Case{digits(300) + "\r", 255, 45, true}}) {
        SCOPED_TRACE(c.pasted.size());
        test::Run r;
        startUp(r.t);
        int idles = 0;
        Screen seen;
        std::uint64_t bellsBefore = 0;
        // The first idle call pastes, the second keeps the screen and throws to get out of
        // mainMenu.
        r.host.onIdle = [&](HeadlessHost& h) {
            if (idles++ == 0) {
                // At the prompt: the whole text at one moment.
                bellsBefore = h.bells();
                for (const char ch : c.pasted) h.press(charKey(static_cast<std::uint8_t>(ch)));
                return;
            }
            seen = r.t.screen();
            throw HarnessStop{};
        };
        try {
            mainMenu(r.t);
        } catch (const HarnessStop&) {
        }
        // Without a second idle call `seen` would still be a blank screen and the checks below
        // would mean nothing.
        ASSERT_EQ(idles, 2);
        EXPECT_EQ(r.host.bells() - bellsBefore, c.bells);
        // The 255 digits kept are far above 32767, so a line that was read shows up as an overflow
        // message.
        if (c.answered) {
            EXPECT_NE(screenText(seen).find("Overflow"), std::string::npos) << screenText(seen);
        } else {
            EXPECT_EQ(digitsFromRow20(seen), c.held) << screenText(seen);
        }
    }
}

TEST(PastedText, OutsideTheLineEditorEveryKeyTheQueueCannotHoldRingsTheBell)
{
    HeadlessHost host;
    Console console{host};
    // The keys arrive together halfway through the wait, so nothing reads any of them before the
    // queue is full.
    for (int i = 0; i < 100; ++i) host.pressAt(std::chrono::milliseconds(500), charKey('x'));
    console.sleepSeconds(1);
    EXPECT_EQ(console.keyQueue().size(), KeyQueue::capacity);
    EXPECT_EQ(host.bells(), 100 - KeyQueue::capacity);
}

} // namespace
} // namespace acidbase::test
