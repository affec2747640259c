#include <gtest/gtest.h>

#include "console/cp437.hpp"
#include "console/readable_text.hpp"
#include "shell/shell.hpp"
#include "support/harness.hpp"

namespace acidbase::test {
namespace {

// These rows stand on screen rows 8 to 18. Each M holds the place of a completion mark and is
// replaced before comparing.
const std::vector<std::string> menuRows = {
    "                  ╔═══════════════════════════════════════╗",
    "                  ║    SELECT AN ACID/BASE DISTURBANCE.   ║",
    "                  ╟───────────────────────────────────┬───╢",
    "                  ║   1.  Respiratory Acidosis        │ M ║",
    "                  ║   2.  Respiratory Alkalosis       │ M ║",
    "                  ║   3.  Metabolic Acidosis          │ M ║",
    "                  ║   4.  Metabolic Alkalosis         │ M ║",
    "                  ║                                   │ M ║",
    "                  ║                                   │ M ║",
    "                  ║   5.  RETURN TO VERDAN MAIN MENU  │   ║",
    "                  ╚═══════════════════════════════════╧═══╝",
};
const std::string prompt = "                    TYPE THE NUMBER OF YOUR CHOICE  ";

// Only trailing spaces go, so a row that is shifted sideways still fails the comparison.
std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Checks the whole menu page, with `marks` for cells 1 to 6.
void expectMenu(const Screen& s, std::string_view marks)
{
    for (int r = 1; r <= 7; ++r) EXPECT_EQ(trimmed(rowText(s, r)), "") << r;
    for (std::size_t i = 0; i < menuRows.size(); ++i) {
        std::string want = menuRows[i];
        // The first M is in entry 3, so marks[i - 3] pairs it with the first character of marks,
        // which must have six. Searching for M with a space on each side skips words such as MAIN
        // and MENU.
        if (const auto at = want.find(" M "); at != std::string::npos) want.replace(at + 1, 1, marks[i - 3] == '1' ? "☺" : " ");
        EXPECT_EQ(trimmed(rowText(s, 8 + static_cast<int>(i))), want) << "row " << 8 + i;
    }
    EXPECT_EQ(trimmed(rowText(s, 19)), "");
    EXPECT_EQ(rowText(s, 20).substr(0, prompt.size()), prompt);
    // The whole screen is checked, so a cell left in another page's colours is found even where it
    // is blank.
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            ASSERT_EQ(s.cell(r, c).bg, 1) << r << "," << c;
            ASSERT_EQ(s.cell(r, c).fg, 15) << r << "," << c;
        }
    EXPECT_EQ(s.cursor().row, 20);
    // The prompt fills 52 columns: 20 spaces, 30 characters of text and 2 more spaces.
    EXPECT_EQ(s.cursor().column, 53) << "digits appear from column 53";
    EXPECT_TRUE(s.typing());
}

// True once for each drawing of the menu: the frame after its top row.
struct MenuTopWatch {
    bool was = false;
    bool operator()(const Screen& s)
    {
        // Matches only the moment between two rows: the top border is written, the cursor has
        // moved to row 9, and the left edge of that row is still blank. The find result 18 means
        // column 19, since the cells before it are single-byte spaces.
        const bool now = s.cursor().row == 9 && rowText(s, 8).find("╔") == 18 && s.cell(9, 19).ch == ' ';
        // The same state can be presented in several frames, so only the change from false to true
        // counts. That needs one watch kept for the whole run.
        const bool rising = now && !was;
        was = now;
        return rising;
    }
};

TEST(MainMenu, FreshStartShowsBlankMarks)
{
    test::Run r;
    startUp(r.t);
    const auto idles = r.converse(mainMenu, {});
    ASSERT_EQ(idles.size(), 1u);
    expectMenu(idles[0].screen, "000000");
    // The mark's place is the middle one of the three blanks, column 57.
    EXPECT_EQ(cellsText(idles[0].screen, 11, 55, 59), "│   ║");
}

TEST(MainMenu, MarksShowInColumn57)
{
    test::Run r;
    startUp(r.t);
    // Marks are indexed by lesson number, so index 2 fills the second cell.
    r.t.completionMarks[2] = completionMark;
    r.t.completionMarks[7] = completionMark;  // never shown
    auto idles = r.converse(mainMenu, {});
    expectMenu(idles.at(0).screen, "010000");
    for (int k : {1, 3, 4}) r.t.completionMarks[static_cast<std::size_t>(k)] = completionMark;
    idles = r.converse(mainMenu, {});
    expectMenu(idles.at(0).screen, "111100");
    // The smiling face is character code 1 in the cell.
    EXPECT_EQ(idles.at(0).screen.cell(12, 57).ch, 1);
}

TEST(MainMenu, OtherNumbersRedrawTheMenuWithNoMessage)
{
    // Empty and blank lines are accepted as 0, the same value std::atoi gives them, so they redraw
    // the menu instead of asking for another line.
    for (const char* line : {"0", "6", "99", "-3", "", "  "}) {
        test::Run r;
        startUp(r.t);
        std::vector<Key> keys = typed(line);
        keys.push_back("\r");
        const auto idles = r.converse(mainMenu, {keys});
        // A single idle means the keys were used up without a second wait; drawing the menu again
        // is left to the caller's loop.
        EXPECT_EQ(idles.size(), 1u) << "mainMenu returned for another pass: '" << line << "'";
        EXPECT_EQ(r.t.menuChoice, std::atoi(line));
    }
}

TEST(MainMenu, RejectedLineAsksAgainBelowWithoutRedrawing)
{
    test::Run r;
    startUp(r.t);
    const auto idles = r.converse(mainMenu, {typed("abc\r")});
    ASSERT_EQ(idles.size(), 2u);
    // The rejected text stays on row 20, the message comes two rows down and the question is asked
    // again on row 23, all below the unchanged menu box.
    const Screen& s = idles[1].screen;
    EXPECT_EQ(trimmed(rowText(s, 20)), prompt + "abc");
    EXPECT_EQ(trimmed(rowText(s, 21)), "");
    EXPECT_EQ(trimmed(rowText(s, 22)), "Redo from start");
    EXPECT_EQ(rowText(s, 23).substr(0, prompt.size()), prompt);
    EXPECT_EQ(trimmed(rowText(s, 8)), menuRows[0]);
}

TEST(Shell, TitleBoxStandsFiveSecondsThenTheNotice)
{
    test::Run r;
    Nanos noticeAt = forever;
    bool boxShown = false;
    // The title stands through a timed wait and not at an idle, so it is caught in the presented
    // frames. The value forever means that the notice has not been seen yet.
    r.host.onPresent = [&](const Screen& s) {
        if (rowText(s, 11).find("VORTHALENQUIBRADISMOTE") != std::string::npos) boxShown = true;
        if (noticeAt == forever && rowText(s, 9).find("F10") != std::string::npos) noticeAt = r.host.now();
    };
    const auto idles = r.converse([](Tutorial& t) { runTutorial(t); }, {});
    ASSERT_EQ(idles.size(), 1u);
    EXPECT_TRUE(boxShown);
    // Five seconds at about 18.2 ticks a second make 91 ticks.
    EXPECT_EQ(noticeAt, startOfTick(91));
    const Screen& s = idles[0].screen;
    EXPECT_EQ(trimmed(rowText(s, 9)), "     At any time the function key F10 will get you back to the Main Menu");
    EXPECT_TRUE(Run::atContinuePrompt(s));
    EXPECT_FALSE(s.cursorShown());
    EXPECT_EQ(s.cursor().start, 0);
    EXPECT_EQ(s.cursor().stop, 0);
}

TEST(Shell, TitleBoxRows)
{
    test::Run r;
    startUp(r.t);
    r.host.pressAt(1s, "x");  // ends the wait, then is discarded by the prompt
    Screen box;
    r.host.onPresent = [&](const Screen& s) {
        // Each matching frame replaces the last, so box ends up as the final one presented at time
        // zero. It also shows that the bottom border is there before any waiting starts.
        if (rowText(s, 15).find("╚") != std::string::npos && r.host.now() == Nanos(0)) box = s;
    };
    r.converse(titleScreen, {});
    // The two null entries are credit rows, checked only for their borders here; the second is
    // examined further down.
    const char* rows[] = {
        "                   ╔══════════════════════════════════════╗",
        "                   ║        VORTHALENQUIBRADISMOTE        ║",
        "                   ║                                      ║",
        nullptr,
        nullptr,
        "                   ╚══════════════════════════════════════╝",
    };
    for (int i = 0; i < 6; ++i) {
        const std::string row = rowText(box, 10 + i);
        EXPECT_EQ(cellsText(box, 10 + i, 20, 20), i == 0 ? "╔" : i == 5 ? "╚" : "║");
        EXPECT_EQ(cellsText(box, 10 + i, 59, 59), i == 0 ? "╗" : i == 5 ? "╝" : "║");
        EXPECT_EQ(trimmed(cellsText(box, 10 + i, 60, 80)), "");
        if (rows[i]) {
            EXPECT_EQ(trimmed(row), rows[i]);
        }
    }
    EXPECT_EQ(trimmed(rowText(box, 9)), "");
    // The second credit row carries the version that --version prints, centred.
    const std::string credit = std::string("acidbase version ").append(programVersion);
    const std::string inside = cellsText(box, 14, 21, 58);
    const std::size_t left = inside.find(credit);
    ASSERT_NE(left, std::string::npos) << inside;
    const std::size_t right = inside.size() - left - credit.size();
    // Nothing but spaces may stand before the credit.
    EXPECT_EQ(inside.find_first_not_of(' '), left);
    // An odd number of spare columns cannot be shared equally: 38 columns with a text of 23 leave
    // 15, split 7 and 8, so a difference of one is allowed.
    EXPECT_LE(std::max(left, right) - std::min(left, right), 1u) << inside;
}

TEST(Shell, AKeyDuringTheTitleWaitShowsTheNoticeAtOnceAndThePromptStillWaits)
{
    test::Run r;
    r.host.pressAt(2s, " ");
    const auto idles = r.converse([](Tutorial& t) { runTutorial(t); }, {{" "}});
    ASSERT_EQ(idles.size(), 2u);
    // The key at 2 s ends the title wait but does not answer the prompt, which becomes idle at
    // that same moment and needs a second Space.
    EXPECT_EQ(idles[0].at, 2s) << "the prompt waits for a fresh key";
    EXPECT_TRUE(Run::atContinuePrompt(idles[0].screen));
    EXPECT_EQ(rowText(idles[1].screen, 20).substr(0, prompt.size()), prompt) << "the menu follows the fresh key";
}

TEST(Shell, F10DuringTheTitleWaitSkipsTheNotice)
{
    test::Run r;
    bool noticeShown = false;
    // Three presses in one step make one firing.
    r.host.pressAt(2s, functionKey(10));
    r.host.pressAt(2s, functionKey(10));
    r.host.pressAt(2s, functionKey(10));
    int menusDrawn = 0;
    MenuTopWatch menuTopJustWritten;
    r.host.onPresent = [&](const Screen& s) {
        noticeShown = noticeShown || rowText(s, 9).find("F10") != std::string::npos;
        menusDrawn += menuTopJustWritten(s);
    };
    const auto idles = r.converse([](Tutorial& t) { runTutorial(t); }, {});
    ASSERT_EQ(idles.size(), 1u);
    EXPECT_EQ(idles[0].at, 2s);
    EXPECT_FALSE(noticeShown);
    expectMenu(idles[0].screen, "000000");
    // A single drawing shows that the three presses did not restart the menu again after it
    // appeared. The trap must also be active again afterwards, so that later presses work.
    EXPECT_EQ(menusDrawn, 1);
    EXPECT_FALSE(r.t.menuKeyTrap().suspended());
}

TEST(Shell, F10DuringTheMenuRedrawStartsItOverOnce)
{
    test::Run r;
    int menusDrawn = 0;
    MenuTopWatch menuTopJustWritten;
    r.host.onPresent = [&](const Screen& s) {
        // The menu's top row has just been written.
        if (menuTopJustWritten(s) && ++menusDrawn == 2) r.host.press(functionKey(10));
    };
    r.converse([](Tutorial& t) { runTutorial(t); }, {{" "}, {"7", "\r"}});
    EXPECT_EQ(menusDrawn, 3);
}

TEST(Shell, F10AtTheMenuPromptActsOnlyOnAnAcceptedLine)
{
    test::Run r;
    const auto idles = r.converse([](Tutorial& t) { runTutorial(t); },
                                  {{" "}, {functionKey(10), "1", "\r"}, {functionKey(10), "a", "b", "c", "\r"}, {"2", "\r"}});
    // The five idles are the notice, the first menu and one after each of the three typed lines.
    ASSERT_EQ(idles.size(), 5u);
    // After F10, 1 and Enter: the menu again, not lesson 1.
    expectMenu(idles[2].screen, "000000");
    // After F10, abc and Enter: asked again, the key still pending.
    EXPECT_EQ(trimmed(rowText(idles[3].screen, 22)), "Redo from start");
    // Then 2 and Enter: the menu is drawn again, lesson 2 does not start.
    expectMenu(idles[4].screen, "000000");
}

TEST(Shell, ChoiceFiveShowsTheExitPageForTwoSecondsAndEndsWithZero)
{
    test::Run r;
    // Both times start at forever so that only the first matching frame sets them: pageAt when the
    // text appears, clearedAt when it is gone again.
    Nanos pageAt = forever, clearedAt = forever;
    Screen page;
    r.host.onPresent = [&](const Screen& s) {
        if (pageAt == forever && rowText(s, 12).find("Returning") != std::string::npos) {
            pageAt = r.host.now();
            page = s;
        }
        if (pageAt != forever && clearedAt == forever && rowText(s, 12).find("Returning") == std::string::npos) clearedAt = r.host.now();
    };
    r.converse([&](Tutorial& t) { r.status = runTutorial(t); }, {{" "}, {"5", "\r"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(cellsText(page, 12, 24, 52), "Returning to VERDAN main menu");
    EXPECT_EQ(trimmed(cellsText(page, 12, 1, 23)), "");
    EXPECT_EQ(page.cursor().row, 13);
    // Two seconds at about 18.2 ticks a second are 36 whole ticks.
    EXPECT_EQ(ticksAt(clearedAt) - ticksAt(pageAt), 36);
    const Screen& end = r.t.screen();
    EXPECT_EQ(trimmed(rowText(end, 12)), "");
    EXPECT_EQ(end.cell(12, 30).bg, 1) << "left blank and blue";
    EXPECT_TRUE(end.cursor().visible) << "the cursor is handed back";
    EXPECT_EQ(end.cursor().start, 7);
    EXPECT_FALSE(r.t.menuKeyTrap().enabled()) << "F10 is an ordinary key again";
}

TEST(Shell, F10DuringTheExitPageBringsTheMenuBack)
{
    test::Run r;
    r.host.onPresent = [&](const Screen& s) {
        // The page is presented many times while it stands. Asking for an empty script keeps the
        // key from being scheduled again on each frame.
        if (rowText(s, 12).find("Returning") != std::string::npos && r.host.scriptEmpty()) r.host.pressAfter(500ms, functionKey(10));
    };
    const auto back = r.converse([&](Tutorial& t) { r.status = runTutorial(t); }, {{" "}, {"5", "\r"}});
    // The status is still -1 because runTutorial has not returned: F10 led back to the menu, where
    // the run stopped for lack of keys.
    EXPECT_EQ(r.status, -1);
    ASSERT_EQ(back.size(), 3u);
    expectMenu(back[2].screen, "000000");
}

} // namespace
} // namespace acidbase::test

namespace acidbase::test {
namespace {

// Plays the program: at the menu prompt types the next choice, at every
// continue prompt presses Space; keeps the menu at each menu prompt.
std::vector<Screen> menusAlong(test::Run& r, std::vector<std::string> choices, const LessonRecord& record = {})
{
    std::vector<Screen> menus;
    std::size_t next = 0;
    r.host.onIdle = [&](HeadlessHost& h) {
        if (!r.t.screen().typing()) {
            h.pressAfter(10ms, " ");
            return;
        }
        menus.push_back(r.t.screen());
        // Throwing is the way out of runTutorial, which would otherwise go on waiting at the menu;
        // the catch below ends the run normally.
        if (next == choices.size()) throw HarnessStop{};
        for (char c : choices[next]) h.pressAfter(10ms, charKey(static_cast<std::uint8_t>(c)));
        // Enter is timed 10 ms after the characters, so it arrives when the whole number has been
        // typed.
        h.pressAfter(20ms, "\r");
        ++next;
    };
    try {
        // Set only if the program ends by itself, not when the harness stops it.
        r.status = runTutorial(r.t, record);
    } catch (const HarnessStop&) {
    }
    return menus;
}

// Reads rows 11 to 17: the six mark cells and the row of choice 5, which has none. A question mark
// in the result shows a cell holding something other than a mark or a blank.
std::string marksColumn(const Screen& s)
{
    std::string out;
    for (int row = 11; row <= 17; ++row) out += s.cell(row, 57).ch == 1 ? '1' : s.cell(row, 57).ch == ' ' ? '0' : '?';
    return out;
}

TEST(MainMenu, LessonsMarkTheirRowsAndARepeatLeavesTheMark)
{
    test::Run r;
    const auto menus = menusAlong(r, {"2", "1", "3", "4", "2"});
    // Five choices give six menus. The lessons are taken out of order, so a mark placed by count
    // instead of by lesson number would show in the wrong row.
    ASSERT_EQ(menus.size(), 6u);
    EXPECT_EQ(marksColumn(menus[0]), "0000000");
    EXPECT_EQ(marksColumn(menus[1]), "0100000");
    EXPECT_EQ(marksColumn(menus[2]), "1100000");
    EXPECT_EQ(marksColumn(menus[4]), "1111000");
    EXPECT_EQ(marksColumn(menus[5]), "1111000");
    EXPECT_EQ(menus[5].mode(), ScreenMode::Text);
    EXPECT_EQ(menus[5].cell(1, 1).bg, 1) << "back in bright white on blue";
}

// What a screen reader is given for the item rows: the same marks in words.
std::vector<std::string> readItems(const Screen& s)
{
    std::vector<std::string> out;
    for (int row = 11; row <= 17; ++row) out.push_back(cp437ToUtf8(readableLine(s, row)));
    return out;
}

TEST(MainMenu, TheReadableMenuNamesTheFinishedLessonsOnly)
{
    test::Run r;
    const auto menus = menusAlong(r, {"2", "1"});
    ASSERT_EQ(menus.size(), 3u);
    const std::string pad(22, ' ');
    const auto items = [&](const char* one, const char* two) {
        return std::vector<std::string>{pad + "1.  Respiratory Acidosis" + one, pad + "2.  Respiratory Alkalosis" + two,
                                        pad + "3.  Metabolic Acidosis", pad + "4.  Metabolic Alkalosis", "", "",
                                        pad + "5.  RETURN TO VERDAN MAIN MENU"};
    };
    EXPECT_EQ(readItems(menus[0]), items("", ""));
    EXPECT_EQ(readItems(menus[1]), items("", ", finished"));
    EXPECT_EQ(readItems(menus[2]), items(", finished", ", finished"));
}

TEST(MainMenu, ARecordMarksEarlierLessonsAndHearsEachLessonFinished)
{
    test::Run r;
    LessonRecord record;
    // Lesson 3 is marked on the very first menu, before anything has been played in this run.
    record.finishedBefore[3] = true;
    std::vector<int> heard;
    record.lessonFinished = [&](int lesson) {
        heard.push_back(lesson);
        // The mark must already be set when the callback runs, so a listener sees the updated
        // state.
        EXPECT_EQ(r.t.completionMarks[static_cast<std::size_t>(lesson)], completionMark);
    };
    const auto menus = menusAlong(r, {"2", "3", "6"}, record);
    ASSERT_EQ(menus.size(), 4u);
    EXPECT_EQ(marksColumn(menus[0]), "0010000");
    EXPECT_EQ(marksColumn(menus[1]), "0110000");
    EXPECT_EQ(heard, (std::vector<int>{2, 3})) << "a lesson finished again is told again; another number is none";
}

TEST(MainMenu, AnAbandonedLessonIsNotToldAsFinished)
{
    test::Run r;
    LessonRecord record;
    int heard = 0;
    record.lessonFinished = [&](int) { ++heard; };
    bool pressed = false;
    r.host.onPresent = [&](const Screen& s) {
        // The key is pressed at the first graphics frame, when the lesson has begun but cannot be
        // complete.
        if (!pressed && s.mode() == ScreenMode::Graphics) {
            pressed = true;
            r.host.press(functionKey(10));
        }
    };
    const auto menus = menusAlong(r, {"1"}, record);
    ASSERT_EQ(menus.size(), 2u);
    // Makes sure that the interruption really took place; without it a count of zero would prove
    // little.
    EXPECT_TRUE(pressed);
    EXPECT_EQ(heard, 0);
}

TEST(MainMenu, OnePointSixRoundsToLessonTwo)
{
    test::Run r;
    std::vector<std::string> firstRows;
    std::size_t idles = 0;
    r.host.onIdle = [&](HeadlessHost& h) {
        ++idles;
        // The first idle is the notice, the second the menu and the third a page of the chosen
        // lesson, whose heading in row 1 tells which lesson started.
        if (idles == 1) {
            h.press(" ");
        } else if (idles == 2) {
            for (char c : std::string("1.6\r")) h.pressAfter(10ms, charKey(static_cast<std::uint8_t>(c)));
        } else {
            firstRows.push_back(rowText(r.t.screen(), 1));
            throw HarnessStop{};
        }
    };
    try {
        runTutorial(r.t);
    } catch (const HarnessStop&) {
    }
    ASSERT_EQ(firstRows.size(), 1u);
    // Cutting off the fraction would have given lesson 1, so this heading tells rounding from
    // truncation.
    EXPECT_NE(firstRows[0].find("RESPIRATORY ALKALOSIS"), std::string::npos) << firstRows[0];
    EXPECT_EQ(r.t.menuChoice, 2);
}

TEST(MainMenu, TheMenuKeyFromADiagramPageBringsTheTextMenuBack)
{
    test::Run r;
    bool pressed = false;
    r.host.onPresent = [&](const Screen& s) {
        // An opened diagram page rests its pen at x 320, and trajectory 1 runs left to 280, so an
        // x below 300 is reached while such a line is being drawn.
        if (!pressed && s.mode() == ScreenMode::Graphics && s.pen().x < 300) {
            pressed = true;
            r.host.press(functionKey(10));
        }
    };
    const auto menus = menusAlong(r, {"1"});
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_TRUE(pressed);
    // The menu key must undo the switch to graphics as well as leave the lesson.
    EXPECT_EQ(menus[1].mode(), ScreenMode::Text);
    EXPECT_EQ(marksColumn(menus[1]), "0000000") << "an abandoned lesson gets no mark";
    EXPECT_EQ(menus[1].cursor().start, 7) << "the typing cursor is the underline again after graphics";
}

} // namespace
} // namespace acidbase::test
