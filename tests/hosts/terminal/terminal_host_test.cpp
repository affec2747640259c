// What the host decides from what it learns of the terminal, without one.
#include "hosts/terminal/terminal_host.hpp"
#include "hosts/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace acidbase::terminal {
namespace {

TEST(TerminalHostDecisions, TheModesTheAnswersSwitchOnAreUndoneOnTheWayOut)
{
    struct Case {
        const char* name;
        Graphics method;
        bool keyboard;
        ExtraModes modes;
    };
    // The first string deletes the picture by its id; the second ends a chunked picture transfer
    // that was cut off halfway, with m=0 meaning that no more chunks follow.
    const std::string deletePicture = "\x1b_Ga=d,d=I,i=4242,q=2\x1b\\", endChunks = "\x1b_Gm=0,q=2;\x1b\\";
    const std::vector<Case> cases = {
        {"cells", Graphics::Cells, false, {}},
        {"sixel", Graphics::Sixel, false, {}},
        {"kitty keyboard", Graphics::Cells, true, {"\x1b[>27u", "\x1b[<u", ""}},
        {"kitty pictures", Graphics::Kitty, false, {"", deletePicture, endChunks}},
        // The keyboard flags are popped first, then the picture deleted.
        {"kitty", Graphics::Kitty, true, {"\x1b[>27u", "\x1b[<u" + deletePicture, endChunks}},
    };
    for (const Case& c : cases) {
        const ExtraModes m = modesFor(c.method, c.keyboard);
        EXPECT_EQ(m.take, c.modes.take) << c.name;
        EXPECT_EQ(m.giveBack, c.modes.giveBack) << c.name;
        EXPECT_EQ(m.close, c.modes.close) << c.name;
    }
}

TEST(TerminalHostDecisions, AWaitsTimeoutIsRoundedUpSoThatItNeverEndsEarly)
{
    using std::chrono::milliseconds;
    const Nanos t = milliseconds(1000);
    // poll() takes -1 as a wait without end, which is what `forever` asks for.
    EXPECT_EQ(pollTimeout(t, forever), -1);
    EXPECT_EQ(pollTimeout(t, t), 0);
    // A deadline already past must give 0: a negative number would make poll() wait without end.
    EXPECT_EQ(pollTimeout(t, t - milliseconds(5)), 0);
    // One nanosecond left becomes a whole millisecond. Rounded down it would be 0, and the wait
    // would end before its time.
    EXPECT_EQ(pollTimeout(t, t + Nanos(1)), 1);
    EXPECT_EQ(pollTimeout(t, t + milliseconds(1)), 1);
    EXPECT_EQ(pollTimeout(t, t + milliseconds(1) + Nanos(1)), 2);
    // One nanosecond short of `forever` is still a finite wait, so it must not become -1. Its
    // milliseconds do not fit an int, and the result stops at INT_MAX.
    EXPECT_EQ(pollTimeout(t, forever - Nanos(1)), INT_MAX);
}

// Esc alone waits long only while the start-up question's answers may still
// come: not once they have, and, when they never do, not past a bound after
// the question or after the last byte that was an answer's, however long the
// student types.
TEST(TerminalHostDecisions, EscAloneWaitsForTheStartsAnswersOnlyBrieflyWhetherOrNotTheyCome)
{
    using std::chrono::milliseconds;
    const Nanos asked = milliseconds(20), bound = KeyDecoder::replyTimeout, none{0};
    struct Case {
        const char* name;
        bool pending;
        Nanos answeredAt, now;
        bool awaited;
    };
    const std::vector<Case> cases = {
        {"right after the question", true, none, asked, true},
        {"just before the bound", true, none, asked + bound - Nanos(1), true},
        {"at the bound, never answered", true, none, asked + bound, false},
        {"long after, never answered", true, none, asked + 60 * bound, false},
        {"an answer coming a byte at a time", true, asked + 3 * bound, asked + 4 * bound - Nanos(1), true},
        {"an answer that stopped coming", true, asked + 3 * bound, asked + 4 * bound, false},
        {"answered", false, asked + milliseconds(1), asked + milliseconds(2), false},
    };
    for (const Case& c : cases) EXPECT_EQ(startAnswersAwaited(c.pending, asked, c.answeredAt, c.now), c.awaited) << c.name;
    // What the decoder then waits for a lone Esc.
    KeyDecoder d;
    std::vector<Key> keys;
    d.feed("\x1b", keys);
    d.expectReplies(startAnswersAwaited(true, asked, none, asked + 60 * bound));
    EXPECT_EQ(d.patience(), KeyDecoder::escTimeout);
    // A lone Esc is no answer under way, whatever is awaited; ESC [ is.
    EXPECT_FALSE(d.replyUnderWay());
    d.feed("[?6", keys);
    EXPECT_TRUE(d.replyUnderWay());
}

TEST(TerminalHostDecisions, TheCellSizeComesFromTheTerminalsPixelsWhereItGivesThem)
{
    Abilities answered;
    answered.cellWidth = 9;
    answered.cellHeight = 18;
    struct Case {
        const char* name;
        unsigned short xpixel, ypixel;
        CellSize size;
    };
    const std::vector<Case> cases = {
        {"pixels given", 800, 500, {10, 20}},
        {"none given", 0, 0, {9, 18}},
        {"only a width", 800, 0, {9, 18}},
        {"fewer pixels than cells", 79, 500, {9, 18}},
        {"as many pixels as cells", 80, 25, {1, 1}},
        {"fewer pixel rows than rows", 800, 24, {9, 18}},
    };
    for (const Case& c : cases) {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        ws.ws_xpixel = c.xpixel;
        ws.ws_ypixel = c.ypixel;
        EXPECT_EQ(cellSizeOf(ws, 80, 25, answered), c.size) << c.name;
    }
}

} // namespace
} // namespace acidbase::terminal
