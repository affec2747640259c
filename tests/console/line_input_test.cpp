/*
 * Tests the pieces that keyboard input is made of, each by itself: readLineNumber, which turns a
 * finished line into a 16-bit integer or a reason for refusing it, then the line editor, the key
 * queue and the menu key trap. The number cases form a table of lines with the expected kind and
 * value. The editor tests feed key scripts through edit(), while the queue and trap tests call
 * push, pop, swallow and fire directly, in an order that matters because each call changes the
 * state for the next.
 */
#include <gtest/gtest.h>

#include "console/keyboard.hpp"

namespace acidbase {
namespace {

using Kind = LineNumber::Kind;

// One input line with its expected outcome. The struct lives outside the test to keep the table
// rows short.
struct LineCase {
    const char* line;
    Kind kind;
    // Compared only when kind is Value; the 0 in the other rows is a filler.
    int value;
};

// Spaces and tabs are dropped wherever they stand, so "1 2" is 12, and a blank line is 0.
// Fractions round to the nearest integer, with exact halves going to the even neighbour: 2.5 gives
// 2, 3.5 gives 4, and 25d-1 is 2.5 and gives 2.
TEST(ReadLineNumber, AcceptedAndRejectedLines)
{
    // The range is tested after rounding: 32767.5 goes to 32768 and overflows, while
    // 32767.4999999999999999999 still fits. Hex and octal are read as 16-bit patterns, so &hffff
    // is -1 and &H10000 is too large. A suffix is judged first: 40000% does not fit its type and
    // is a mismatch, whereas 40000& does and fails later, as an overflow.
    const LineCase cases[] = {
        {"3", Kind::Value, 3},
        {"  3  ", Kind::Value, 3},
        {"1 2", Kind::Value, 12},
        {"\t-\t4 2 ", Kind::Value, -42},
        {"", Kind::Value, 0},
        {"    ", Kind::Value, 0},
        {"1.6", Kind::Value, 2},
        {"2.5", Kind::Value, 2},
        {"3.5", Kind::Value, 4},
        {"-1.5", Kind::Value, -2},
        {"0.4", Kind::Value, 0},
        {".5", Kind::Value, 0},
        {"5.", Kind::Value, 5},
        {"+7", Kind::Value, 7},
        {"1E1", Kind::Value, 10},
        {"1e+2", Kind::Value, 100},
        {"25d-1", Kind::Value, 2},
        {"-32768", Kind::Value, -32768},
        {"32767", Kind::Value, 32767},
        {"0000000000000000000000000005", Kind::Value, 5},
        // Rounded on the digits as typed: only a true half goes to even.
        {".50000000000000000000001", Kind::Value, 1},
        {"2.50000000000000000000001", Kind::Value, 3},
        {"32767.4999999999999999999", Kind::Value, 32767},
        {"-32768.4999999999999999999", Kind::Value, -32768},
        {"25000000000000000000000d-22", Kind::Value, 2},
        {"0.000000000000000000035e20", Kind::Value, 4},
        {"1E-9999999", Kind::Value, 0},
        {"5%", Kind::Value, 5},
        {"5&", Kind::Value, 5},
        {"2.5!", Kind::Value, 2},
        {"2.5#", Kind::Value, 2},
        {"&H1F", Kind::Value, 31},
        {"&hffff", Kind::Value, -1},
        {"&O17", Kind::Value, 15},
        {"&17", Kind::Value, 15},
        {"32768", Kind::Overflow, 0},
        {"-32769", Kind::Overflow, 0},
        {"32767.5", Kind::Overflow, 0},
        {"1E5", Kind::Overflow, 0},
        {"99999999999999999999999999999999", Kind::Overflow, 0},
        {"1E99999999", Kind::Overflow, 0},
        {"&H10000", Kind::Overflow, 0},
        {"40000&", Kind::Overflow, 0},
        {"2.5%", Kind::TypeMismatch, 0},
        {"40000%", Kind::TypeMismatch, 0},
        {"1E1%", Kind::TypeMismatch, 0},
        // A point or an exponent never fits an integer suffix, however large.
        {"1E7%", Kind::TypeMismatch, 0},
        {"1E2&", Kind::TypeMismatch, 0},
        {"1E7&", Kind::TypeMismatch, 0},
        {"200000000000.1&", Kind::TypeMismatch, 0},
        {"abc", Kind::Unreadable, 0},
        {"3x", Kind::Unreadable, 0},
        {"3,4", Kind::Unreadable, 0},
        {"-", Kind::Unreadable, 0},
        {".", Kind::Unreadable, 0},
        {"1.2.3", Kind::Unreadable, 0},
        {"1E", Kind::Unreadable, 0},
        {"%", Kind::Unreadable, 0},
        {"5%%", Kind::Unreadable, 0},
        {"&H", Kind::Unreadable, 0},
        {"&O9", Kind::Unreadable, 0},
        {"--5", Kind::Unreadable, 0},
        {"\x82", Kind::Unreadable, 0},
    };
    for (const LineCase& c : cases) {
        const LineNumber got = readLineNumber(c.line);
        // The line is printed in quotes because several cases differ just in their blanks.
        EXPECT_EQ(got.kind, c.kind) << '"' << c.line << '"';
        if (c.kind == Kind::Value) {
            EXPECT_EQ(got.value, c.value) << '"' << c.line << '"';
        }
    }
}

// Feeds keys written as: a plain character, or <Name> for a special key.
LineEditor edit(std::string_view keys, std::vector<LineEditor::Result>* results = nullptr)
{
    // Static, so the table is built on the first call and shared by later ones. A new special key
    // needs a row here before a script can use it.
    static const std::pair<std::string_view, Key> named[] = {
        {"<BS>", charKey(8)}, {"<Del>", extendedKey(scan::Delete)}, {"<Left>", extendedKey(scan::Left)},
        {"<Right>", extendedKey(scan::Right)}, {"<CLeft>", extendedKey(scan::CtrlLeft)}, {"<CRight>", extendedKey(scan::CtrlRight)},
        {"<Home>", extendedKey(scan::Home)}, {"<End>", extendedKey(scan::End)}, {"<CEnd>", extendedKey(scan::CtrlEnd)},
        {"<Esc>", charKey(27)}, {"<Ins>", extendedKey(scan::Insert)}, {"<Tab>", charKey(9)}, {"<Up>", extendedKey(scan::Up)},
        {"<F1>", functionKey(1)}, {"<AltX>", extendedKey(letterScanCode('x'))},
    };
    LineEditor e;
    while (!keys.empty()) {
        // Any byte that does not begin a known name goes in as a plain key. The cast keeps bytes
        // of 0x80 and above from turning negative.
        Key key = charKey(static_cast<std::uint8_t>(keys[0]));
        std::size_t used = 1;
        for (const auto& [name, k] : named)
            if (keys.starts_with(name)) {
                key = k;
                used = name.size();
            }
        const auto r = e.feed(key);
        // The results are wanted by just one of the tests; the others leave the pointer null.
        if (results) results->push_back(r);
        // Must remove the whole name, not one character, or the rest of "<Left>" would be typed as
        // text.
        keys.remove_prefix(used);
    }
    return e;
}

TEST(LineEditor, EditingKeys)
{
    struct Case {
        const char* keys;
        const char* text;
        std::size_t cursor;
    };
    // Two rows show what happens at the ends: Backspace at column 0 removes the character under
    // the cursor, so "123" becomes "23", and Right past the last character adds a space. The last
    // row shows that refused keys leave both text and cursor alone.
    const Case cases[] = {
        {"123", "123", 3},
        {"123<Left><Left>9", "193", 2},                 // overwrite
        {"123<Home><Ins>9", "9123", 1},                 // insert pushes right
        {"123<Home><Ins><Left>9", "923", 1},            // Left ends insert mode
        {"123<BS>", "12", 2},
        {"123<Home><BS>", "23", 0},                     // at the start: the character under the cursor
        {"123<Home><Right><Del>", "13", 1},
        {"12<Right>", "12 ", 3},                        // Right at the end adds a space
        {"ab cd ef<CLeft>", "ab cd ef", 6},
        {"ab cd ef<CLeft><CLeft>", "ab cd ef", 3},
        {"ab cd ef<Home><CRight>", "ab cd ef", 3},
        {"ab cd ef<Home><CRight><CRight><CRight>", "ab cd ef", 8},
        {"12345<Home><Right><Right><CEnd>", "12", 2},
        {"12345<Esc>", "", 0},
        {"1<Tab>", "1       ", 8},
        {"<Tab><Tab>", "                ", 16},
        {"12<Up><F1><AltX>3", "123", 3},
    };
    for (const Case& c : cases) {
        // Each case gets a new editor, so insert mode cannot leak from one row into the next.
        const LineEditor e = edit(c.keys);
        EXPECT_EQ(e.text(), c.text) << c.keys;
        EXPECT_EQ(e.cursor(), c.cursor) << c.keys;
    }
}

TEST(LineEditor, BellsEnterAndBreak)
{
    std::vector<LineEditor::Result> r;
    // Keys the editor cannot use fall into two groups: Up and Alt+X ring, while F1 passes in
    // silence.
    edit("<Up><AltX><F1>", &r);
    EXPECT_EQ(r, (std::vector{LineEditor::Result::Bell, LineEditor::Result::Bell, LineEditor::Result::Ignored}));

    LineEditor e;
    EXPECT_EQ(e.feed(charKey(13)), LineEditor::Result::Done);
    EXPECT_EQ(e.feed(charKey(3)), LineEditor::Result::Break);
    EXPECT_EQ(e.feed(ctrlBreakKey), LineEditor::Result::Break);
    // The empty key is what an empty queue's pop returns, so feeding it has to be harmless.
    EXPECT_EQ(e.feed(""), LineEditor::Result::Ignored);
}

TEST(LineEditor, HoldsAtMost255Characters)
{
    LineEditor e;
    // Stops at the first refusal, since the checks below need a line that is exactly full.
    for (int i = 0; i < 255; ++i) ASSERT_EQ(e.feed("7"), LineEditor::Result::Edited);
    EXPECT_EQ(e.feed("7"), LineEditor::Result::Bell);
    EXPECT_EQ(e.feed(extendedKey(scan::Right)), LineEditor::Result::Bell);
    EXPECT_EQ(e.feed(charKey(9)), LineEditor::Result::Bell);
    // Home and Insert put the editor in insert mode at column 0. The typed 1 is refused there,
    // Left ends the mode, and the same key then replaces the first 7 without changing the length.
    e.feed(extendedKey(scan::Home));
    e.feed(extendedKey(scan::Insert));
    EXPECT_EQ(e.feed("1"), LineEditor::Result::Bell) << "insert cannot grow a full line";
    EXPECT_EQ(e.feed(extendedKey(scan::Left)), LineEditor::Result::Edited);
    EXPECT_EQ(e.feed("1"), LineEditor::Result::Edited) << "overwriting still works";
    EXPECT_EQ(e.text().size(), 255u);
    EXPECT_EQ(e.text()[0], '1');
}

TEST(KeyQueue, FirstInFirstOutAndDropsPastCapacity)
{
    KeyQueue q;
    EXPECT_EQ(q.pop(), "");
    // The letters wrap round after z, so the fill works for any capacity. The first key is "a",
    // which the pop below relies on.
    for (std::size_t i = 0; i < KeyQueue::capacity; ++i) ASSERT_TRUE(q.push(charKey(static_cast<std::uint8_t>('a' + i % 26))));
    // A full queue refuses the new key and keeps the old ones, as the next pop shows by still
    // returning "a".
    EXPECT_FALSE(q.push("z"));
    EXPECT_EQ(q.pop(), "a");
    // The pop has freed one place, so this key fits and lines up behind the rest.
    EXPECT_TRUE(q.push(extendedKey(scan::Up)));
    for (std::size_t i = 1; i < KeyQueue::capacity; ++i) q.pop();
    EXPECT_EQ(q.pop(), extendedKey(scan::Up));
    EXPECT_TRUE(q.empty());
}

TEST(MenuKeyTrap, PendingIsAFlagAndWaitsWhileSuspended)
{
    MenuKeyTrap trap;
    int fired = 0;
    trap.arm(functionKey(10), [&] { ++fired; });
    EXPECT_FALSE(trap.swallow(functionKey(10))) << "armed but not enabled: an ordinary key";
    trap.enable();
    EXPECT_FALSE(trap.swallow(functionKey(9)));
    // A swallowed key is kept from the program and marks the trap as pending; the handler does not
    // run until fire is called.
    EXPECT_TRUE(trap.swallow(functionKey(10)));
    EXPECT_TRUE(trap.swallow(functionKey(10)));
    trap.fire();
    // Does nothing: the first call used up the pending press and left the trap suspended.
    trap.fire();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(trap.suspended());
    EXPECT_TRUE(trap.swallow(functionKey(10)));  // pressed while the handler runs
    // The press is remembered but must wait, which keeps the handler from being started again
    // while it is still running.
    trap.fire();
    EXPECT_EQ(fired, 1);
    // Resuming does not run the handler by itself. The press kept during the suspension is
    // delivered by the next fire, which brings the count to 2.
    trap.resume();
    trap.fire();
    EXPECT_EQ(fired, 2);
}

} // namespace
} // namespace acidbase
