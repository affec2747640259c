/*
 * Tests the two ways a page is held: the continue prompt, which waits for a key, and the tenths
 * pause, which waits for a set time. The prompt first clears out a limited number of old keys,
 * then writes on row 25, waits, erases its text and restores the cursor. The pause logs its rests
 * with the speaker and leaves the key queue alone.
 */
#include <gtest/gtest.h>

#include "kit/pacing.hpp"
#include "support/harness.hpp"

namespace acidbase::test {
namespace {

TEST(ContinuePrompt, DiscardsUpTo21WaitingKeysThenWaitsForAFreshOne)
{
    // With 21 keys waiting all are dropped and the prompt waits. The 22nd is taken as the answer,
    // so nothing waits, and a 23rd stays in the queue.
    for (int waiting : {1, 21, 22, 23}) {
        test::Run r;
        for (int i = 0; i < waiting; ++i) r.host.press(charKey(static_cast<std::uint8_t>('a' + i % 26)));
        r.t.pollEvents();
        const bool waited = r.runUntilIdle(continuePrompt);
        EXPECT_EQ(waited, waiting <= 21) << waiting;
        EXPECT_EQ(r.t.keyQueue().size(), static_cast<std::size_t>(std::max(0, waiting - 22))) << waiting;
    }
}

TEST(ContinuePrompt, AnyKeyEndsIt)
{
    for (const Key& key : {Key(" "), Key("\r"), Key("\x1b"), extendedKey(scan::Up), functionKey(1), Key("q")}) {
        test::Run r;
        const auto idles = r.converse(continuePrompt, {{key}});
        EXPECT_EQ(idles.size(), 1u);
        EXPECT_TRUE(r.t.keyQueue().empty()) << "the key that ended the wait is consumed";
    }
}

TEST(ContinuePrompt, WritesOnRow25ErasesInThePageColoursAndPutsTheCursorBack)
{
    test::Run r;
    r.t.setColor(14, 1);
    r.t.clear();
    r.t.locate(10, 5);
    r.t.printText("abc");
    const auto idles = r.converse(continuePrompt, {{" "}});
    ASSERT_EQ(idles.size(), 1u);
    const Screen& during = idles[0].screen;
    EXPECT_EQ(cellsText(during, 25, 26, 52), "**** SPACE to continue ****");
    EXPECT_EQ(during.cell(25, 26).fg, 14);
    const Screen& s = r.t.screen();
    EXPECT_EQ(cellsText(s, 25, 26, 52), std::string(27, ' '));
    for (int c = 26; c <= 52; ++c) EXPECT_EQ(s.cell(25, c).bg, 1);
    EXPECT_EQ(s.cursor().row, 10);
    // Three letters from column 5 leave the cursor at column 8, and the prompt must return it
    // there.
    EXPECT_EQ(s.cursor().column, 8);
}

TEST(ContinuePrompt, FromThePendingColumnTheNextLineStartsBelow)
{
    test::Run r;
    r.t.locate(3, 73);
    // Eight characters from column 73 fill the row through column 80, leaving the wrap pending.
    // Restoring the cursor must keep that state, or the next line would land on the wrong row.
    r.t.printText("12345678");
    r.converse(continuePrompt, {{" "}});
    r.t.printLine("next");
    EXPECT_EQ(cellsText(r.t.screen(), 4, 1, 4), "next");
}

TEST(ContinuePrompt, OnTheGraphicsScreenItIsTextOnRow25)
{
    test::Run r;
    r.t.setMode(ScreenMode::Graphics);
    r.t.setColor(14, 8);
    r.t.clear();
    r.t.drawBox(0, 0, 639, 349, 2);
    const auto idles = r.converse(continuePrompt, {{" "}});
    const Screen& during = idles.at(0).screen;
    EXPECT_EQ(cellsText(during, 25, 26, 52), "**** SPACE to continue ****");
    // A cell is 8 by 14 pixels, so columns 26 to 52 cover x 200 to 415 and row 25 covers y 336 to
    // 349.
    EXPECT_EQ(during.pixel(200, 349), 0) << "the prompt's cells cover the bottom border";
    EXPECT_EQ(during.pixel(199, 349), 2);
    int lit = 0;
    for (int y = 336; y < 350; ++y)
        for (int x = 200; x < 416; ++x) lit += during.pixel(x, y) == 14;
    EXPECT_GT(lit, 100);
    // Erasing fills the cells with background, so the stretch of border under the prompt stays
    // missing.
    for (int y = 336; y < 350; ++y)
        for (int x = 200; x < 416; ++x) ASSERT_EQ(r.t.screen().pixel(x, y), 0) << x << "," << y;
}

TEST(TenthsPause, MakesPauseTenthsRests)
{
    for (int tenths : {-1, 0, 2, 3}) {
        test::Run r;
        r.t.pauseTenths = static_cast<std::int16_t>(tenths);
        tenthsPause(r.t);
        EXPECT_EQ(r.t.speaker().log().size(), static_cast<std::size_t>(std::max(0, tenths)));
        // Each rest lasts 60 steps, about 0.103 s; a negative count makes none.
        EXPECT_NEAR(std::chrono::duration<double>(r.host.now()).count(), std::max(0, tenths) * 60 * stepSeconds, 0.003);
    }
}

TEST(TenthsPause, AfterATwoTickToneLastsTheToneAndThreeRests)
{
    test::Run r;
    r.t.pauseTenths = 3;
    // The key arrives while the tone still sounds, ahead of all three rests.
    r.host.pressAt(50ms, " ");
    r.t.tone(45, 2);
    tenthsPause(r.t);
    EXPECT_NEAR(std::chrono::duration<double>(r.host.now()).count(), 0.113 + 0.309, 0.004);
    EXPECT_EQ(r.t.keyQueue().size(), 1u) << "keys do not shorten a rest and stay queued";
}

} // namespace
} // namespace acidbase::test
