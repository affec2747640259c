/*
 * Runs Console::inputInteger from key press to returned number on a headless host with a simulated
 * clock. Keys are scheduled on the host before the call; the call then echoes them, reads the
 * line, and asks again after a rejected one, so a test needs to supply an acceptable line or a
 * stop key for it to end. The results are checked on the screen cells, the cursor, the bell count
 * and the clock. Tests that loop over cases build a new host and console for each, so that no keys
 * or rows carry over.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "console/console.hpp"
#include "hosts/headless/headless_host.hpp"
#include "support/harness.hpp"

namespace acidbase::test {
namespace {

struct InputInteger : ::testing::Test {
    HeadlessHost host;
    // Refers to host, so it has to be declared after it: members are built in order and destroyed
    // in reverse.
    Console console{host};
    // A key every 10 ms, as a quick typist would; far more at once would
    // overflow the key queue.
    Nanos typedUntil{0};
    void type(std::string_view keys) { for (char c : keys) press(charKey(static_cast<std::uint8_t>(c))); }
    void press(const Key& key)
    {
        // Continues after the last scheduled key, or from the present if the clock has already
        // passed it, so keys keep their order and none is set in the past.
        typedUntil = std::max(typedUntil, host.now()) + 10ms;
        host.pressAt(typedUntil, key);
    }
};

TEST_F(InputInteger, EchoesAtTheCursorAndEndsWithANewline)
{
    console.locate(20, 1);
    type("42\r");
    EXPECT_EQ(console.inputInteger("CHOICE  "), 42);
    EXPECT_EQ(cellsText(console.screen(), 20, 1, 11), "CHOICE  42 ");
    EXPECT_EQ(console.screen().cursor().row, 21);
    EXPECT_EQ(console.screen().cursor().column, 1);
    EXPECT_FALSE(console.screen().typing());
}

TEST_F(InputInteger, CursorIsShownWhileWaitingEvenWhenHidden)
{
    console.locate(9, 1, 0, 0, 0);
    bool shownWhileWaiting = false;
    // Runs while inputInteger waits with no key to read. The Enter pressed here is what lets the
    // call return.
    host.onIdle = [&](HeadlessHost& h) {
        shownWhileWaiting = console.screen().cursorShown();
        h.press("\r");
    };
    console.inputInteger("? ");
    EXPECT_TRUE(shownWhileWaiting);
    EXPECT_FALSE(console.screen().cursorShown());
}

TEST_F(InputInteger, RejectedLinesAreAnsweredBelowAndThePromptAskedAgain)
{
    struct Case {
        const char* line;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"32768", {"Overflow", "Redo from start"}},
        {"abc", {"Redo from start"}},
        {"3x", {"Redo from start"}},
        {"3,4", {"Redo from start"}},
        {"2.5%", {"Type mismatch", "Redo from start"}},
    };
    for (const Case& c : cases) {
        HeadlessHost h;
        Console con{h};
        con.locate(10, 1);
        // Both lines are typed ahead. The second must still be there after the first is rejected,
        // and its 7 is the value returned.
        for (const char* line : {c.line, "7"}) {
            for (const char* p = line; *p; ++p) h.press(charKey(static_cast<std::uint8_t>(*p)));
            h.press("\r");
        }
        EXPECT_EQ(con.inputInteger("N? "), 7) << c.line;
        const Screen& s = con.screen();
        EXPECT_EQ(rowText(s, 10).substr(0, 3 + std::strlen(c.line)), std::string("N? ") + c.line);
        EXPECT_EQ(rowText(s, 11), std::string(80, ' ')) << "the row under the line stays empty";
        // Messages start two rows below the prompt. For "32768", Overflow is on row 12, Redo from
        // start on 13, the new prompt on 14, and the cursor ends on 15.
        int row = 12;
        for (const std::string& m : c.messages) {
            EXPECT_EQ(rowText(s, row).substr(0, m.size() + 1), m + " ") << c.line;
            ++row;
        }
        EXPECT_EQ(cellsText(s, row, 1, 5), "N? 7 ") << c.line;
        EXPECT_EQ(s.cursor().row, row + 1);
    }
}

TEST_F(InputInteger, RepeatedRejectionsScrollAndNeverTouchRow25)
{
    console.locate(25, 1);
    console.printText("bottom");
    console.locate(20, 1);
    // Ten rejected lines need far more rows than the few between 20 and 24, so the screen has to
    // scroll several times.
    for (int i = 0; i < 10; ++i) type("x\r");
    type("3\r");
    EXPECT_EQ(console.inputInteger("? "), 3);
    EXPECT_EQ(cellsText(console.screen(), 25, 1, 6), "bottom");
    EXPECT_EQ(console.screen().cursor().row, 24);
}

TEST_F(InputInteger, LongLinesWrapAndScrollWithTheScreen)
{
    console.locate(24, 1);
    type(std::string(100, ' ') + "5\r");
    EXPECT_EQ(console.inputInteger(std::string(52, '>')), 5);
    // 52 + 101 characters take two rows: typing past row 24 scrolled once,
    // and the newline after Enter once more.
    EXPECT_EQ(cellsText(console.screen(), 22, 1, 52), std::string(52, '>'));
    // The prompt, 100 spaces and the digit are 153 characters: 80 on the first row and 73 on the
    // second, which puts the 5 in column 73.
    EXPECT_EQ(cellsText(console.screen(), 23, 73, 74), "5 ");
    EXPECT_EQ(console.screen().cursor().row, 24);
}

TEST_F(InputInteger, ALineOf255TakesNoMoreAndRings)
{
    console.locate(1, 1);
    type(std::string(300, '1'));
    press(charKey(27));
    type("9\r");
    EXPECT_EQ(console.inputInteger(""), 9);
    // Of 300 digits 255 fit, and each of the other 45 rings once. Esc then empties the line, so
    // the 9 stands alone.
    EXPECT_EQ(host.bells(), 45u);
    EXPECT_EQ(rowText(console.screen(), 1), "9" + std::string(79, ' ')) << "Esc erased the echo too";
}

TEST_F(InputInteger, EditingIsEchoed)
{
    console.locate(5, 1);
    type("123");
    // Home and Delete remove the 1, End returns to the end of "23", and the 4 makes 234. The
    // blanks in the expected cells show that no old digit is left behind.
    press(extendedKey(scan::Home));
    press(extendedKey(scan::Delete));
    press(extendedKey(scan::End));
    type("4\r");
    EXPECT_EQ(console.inputInteger("> "), 234);
    EXPECT_EQ(cellsText(console.screen(), 5, 1, 7), "> 234  ");
}

TEST_F(InputInteger, F10NeverReachesTheEditor)
{
    int fired = 0;
    console.armMenuKeyTrap(functionKey(10), [&] { ++fired; });
    console.enableMenuKeyTrap();
    type("1");
    // The trap takes this key between the two digits, so the line reads "12" with no bell or gap.
    press(functionKey(10));
    type("2\r");
    EXPECT_EQ(console.inputInteger("? "), 12);
    EXPECT_EQ(fired, 1) << "fired by the poll after the line";
}

TEST_F(InputInteger, CtrlCAndCtrlBreakStopTheProgram)
{
    for (const Key& stop : {charKey(3), ctrlBreakKey}) {
        HeadlessHost h;
        Console con{h};
        con.locate(20, 1);
        for (char c : std::string("12")) h.press(charKey(static_cast<std::uint8_t>(c)));
        h.press(stop);
        h.press("x");  // typed before the pause ends: thrown away
        h.pressAt(seconds(3), " ");
        // A value that the program end is not expected to give, so a call that returns normally
        // fails the check for 0.
        int status = -1;
        try {
            con.inputInteger("? ");
        } catch (const ProgramEnd& end) {
            status = end.status;
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(h.now(), seconds(3)) << "waited for the key after the pause";
        EXPECT_EQ(cellsText(con.screen(), 20, 1, 11), "? 12*Break*");
        EXPECT_EQ(cellsText(con.screen(), 21, 1, 31), "Hit any key to return to system");
        EXPECT_TRUE(con.screen().cursor().visible) << "the cursor is handed back";
    }
}

TEST_F(InputInteger, CtrlBreakOutsideTheEditorGivesNoKey)
{
    host.press(ctrlBreakKey);
    EXPECT_EQ(console.readKey(), "");
}

} // namespace
} // namespace acidbase::test
