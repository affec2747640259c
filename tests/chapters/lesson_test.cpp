// The four lessons played on the headless host in virtual time, each against
// its data: every page as it stands at its continue prompt, the lines traced
// on the diagrams, the waits and the speaker's queue, and the completion
// marks with and without the menu key.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chapters/lesson.hpp"
#include "console/clock.hpp"
#include "console/cp437.hpp"
#include "console/keys.hpp"
#include "shell/shell.hpp"
#include "support/harness.hpp"

namespace acidbase::test::lesson {

// gtest finds this by argument-dependent lookup on Lesson, which does not look inside the unnamed
// namespace below, so it has to stand outside it. Without it a parameter prints as a bare address.
void PrintTo(const Lesson* lesson, std::ostream* os) { *os << lesson->name; }

namespace {

// ---------------------------------------------------------------------------
// Playing.

const Run::Answer space{{Key(" ")}};

// The lesson on its own, from the screen the menu leaves, every prompt
// answered at once; `hurry` presses a key at that time to cut a wait short.
struct Alone {
    test::Run r;
    std::vector<Run::Idle> prompts;
    std::vector<SoundItem> sounds;
    // Stays at -1 until the chapter has returned.
    Nanos end{-1};

    // Plays the chapter directly, without title screen or menu, and keeps a record of each prompt.
    // A negative `hurry` means that no key is pressed.
    explicit Alone(const Lesson& lesson, Nanos hurry = Nanos(-1))
    {
        r.t.setMode(ScreenMode::Text);
        r.t.setColor(15, 1);
        r.t.clear();
        if (hurry >= Nanos(0)) r.host.pressAt(hurry, Key("x"));
        prompts = r.play(
            [&](Tutorial& t) {
                lesson.menu.chapter(t);
                end = t.now();
            },
            std::vector<Run::Answer>(lesson.pages.size(), space));
        // Taken after the run, so that the sound counts kept with the prompts can serve as indexes
        // into this log.
        sounds = r.t.speaker().log();
    }

    // Prompts are answered with no delay, so a page starts at the very time the prompt before it
    // was reached, and page 0 at time 0.
    Nanos pageStart(std::size_t page) const { return page == 0 ? Nanos(0) : prompts[page - 1].at; }
    // The items of page p are those from soundsBefore(p) up to, but not including,
    // prompts[p].sounds.
    std::size_t soundsBefore(std::size_t page) const { return page == 0 ? 0 : prompts[page - 1].sounds; }
};

// Plays each lesson once and keeps the result, keyed by the lesson's address, so the tests on one
// lesson share a single run. They only read it; a run with a key pressed is made afresh instead.
const Alone& unhurried(const Lesson& lesson)
{
    static std::map<const Lesson*, std::unique_ptr<Alone>> runs;
    auto& run = runs[&lesson];
    if (!run) run = std::make_unique<Alone>(lesson);
    return *run;
}

double secondsOf(Nanos n) { return std::chrono::duration<double>(n).count(); }

// Sums the lengths of the logged items in the half-open range [from, to), in whole speaker steps,
// so no rounding comes in.
std::int64_t stepsOf(const std::vector<SoundItem>& items, std::size_t from, std::size_t to)
{
    std::int64_t steps = 0;
    for (std::size_t i = from; i < to; ++i) steps += items[i].end - items[i].start;
    return steps;
}

std::int64_t stepsOf(const Sounds& sounds)
{
    std::int64_t steps = 0;
    for (const Sound& s : sounds) steps += s.steps;
    return steps;
}

// ---------------------------------------------------------------------------
// Looking.

// The cells a page's pieces make, blanks elsewhere, and which cells the
// pieces cover.
struct Cells {
    std::vector<TextCell> cells;
    std::vector<bool> covered;
    std::string fault;  // a piece that runs off its row

    const TextCell& at(int row, int column) const { return cells[index(row, column)]; }
    bool isCovered(int row, int column) const { return covered[index(row, column)]; }
    // Rows and columns count from 1: row 1, column 1 is index 0, and row 2, column 1 is index
    // Screen::columns.
    static std::size_t index(int row, int column) { return static_cast<std::size_t>((row - 1) * Screen::columns + column - 1); }
};

Cells cellsOf(const Page& page)
{
    // On the graphics screen a cell has background 0 and never blinks, because the page's
    // background is there the palette's entry for colour 0. On the text screen the background goes
    // into each cell.
    const TextCell blank = page.graphics ? TextCell{' ', static_cast<std::uint8_t>(page.blankColour), 0, false}
                                         : TextCell{' ', static_cast<std::uint8_t>(page.blankColour % 16),
                                                    static_cast<std::uint8_t>(page.background % 8), page.blankColour >= 16};
    Cells out{std::vector<TextCell>(Screen::rows * Screen::columns, blank), std::vector<bool>(Screen::rows * Screen::columns), ""};
    for (const Piece& p : page.pieces) {
        // In code page 437 a character is one byte, so the byte's index is also its column offset.
        // In UTF-8 a box-drawing character would count as three.
        const std::string bytes = utf8ToCp437(p.text);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const int column = p.column + static_cast<int>(i);
            // Stops before the write: the index of a column past the edge would fall on the start
            // of the next row.
            if (column > Screen::columns) {
                out.fault = "piece runs off row " + std::to_string(p.row) + ": " + std::string(p.text);
                break;
            }
            TextCell& c = out.cells[Cells::index(p.row, column)];
            c.ch = static_cast<std::uint8_t>(bytes[i]);
            // Colour 28 on the text screen is 28 % 16 = 12, blinking since 28 is at least 16.
            c.fg = static_cast<std::uint8_t>(p.colour % 16);
            c.bg = page.graphics ? 0 : static_cast<std::uint8_t>(page.background % 8);
            c.blink = !page.graphics && p.colour >= 16;
            // Spaces within a piece count as covered too, so the leading blanks of a label such as
            // "       7.4" are held to the rules for text, and the pixel comparisons skip them.
            out.covered[Cells::index(p.row, column)] = true;
        }
    }
    return out;
}

std::string describe(const TextCell& c)
{
    std::ostringstream o;
    std::string glyph;
    appendUtf8(glyph, cp437ToUnicode(c.ch));
    // The casts make the colours print as numbers; a std::uint8_t would go to the stream as a
    // character.
    o << "'" << glyph << "' fg " << int(c.fg) << " bg " << int(c.bg) << (c.blink ? " blinking" : "");
    return o.str();
}

// Every cell of the screen against the page's pieces.
::testing::AssertionResult laidOutAs(const Screen& s, const Page& page)
{
    const Cells want = cellsOf(page);
    // A piece that does not fit is a mistake in the lesson's data, so it is told first, before a
    // list of cells that differ because of it.
    if (!want.fault.empty()) return ::testing::AssertionFailure() << want.fault;
    std::ostringstream diff;
    int wrong = 0;
    for (int row = 1; row <= Screen::rows; ++row)
        for (int column = 1; column <= Screen::columns; ++column) {
            const TextCell& got = s.cell(row, column);
            if (got == want.at(row, column)) continue;
            // Every differing cell is counted, but only the first twelve are described, to keep
            // the message readable.
            if (++wrong <= 12)
                diff << "\n  row " << row << " column " << column << ": " << describe(got) << ", want " << describe(want.at(row, column));
        }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " cells differ" << diff.str() << "\nscreen:\n" << screenText(s);
}

// The pixels of a staircase: each step one pixel diagonally, then one along
// the row.
std::vector<PixelPoint> staircase(const Trace& line)
{
    // The height alone sets the number of steps, and the width is taken to be twice it, which the
    // diagram test checks separately. From (320, 175) to (324, 177) there are two steps: the first
    // loop gives (320, 175), (322, 176) and (324, 177), the second fills in (321, 176) and (323,
    // 177).
    const int dx = line.to.x > line.from.x ? 1 : -1;
    const int dy = line.to.y > line.from.y ? 1 : -1;
    const int steps = std::abs(line.to.y - line.from.y);
    std::vector<PixelPoint> pixels;
    for (int k = 0; k <= steps; ++k) pixels.push_back({line.from.x + 2 * k * dx, line.from.y + k * dy});
    for (int k = 0; k < steps; ++k) pixels.push_back({line.from.x + (2 * k + 1) * dx, line.from.y + (k + 1) * dy});
    return pixels;
}

// A cell is 8 pixels wide and 14 high; pixels count from 0 and cells from 1, so pixel (8, 14) lies
// in row 2, column 2.
bool inCell(const Cells& cells, int x, int y) { return cells.isCovered(y / 14 + 1, x / 8 + 1); }

// Compares the pixels in [left, right] x [top, bottom] outside the pieces'
// cells with `want` (-1: any).
::testing::AssertionResult pixelsOutsideTheText(const Screen& s, const Cells& cells, int left, int top, int right, int bottom,
                                                const std::function<int(int x, int y)>& want)
{
    int wrong = 0;
    std::ostringstream first;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const int w = want(x, y);
            // Skips pixels with no expectation and those under text, whose cells have a test of
            // their own.
            if (w < 0 || inCell(cells, x, y) || s.pixel(x, y) == w) continue;
            if (wrong++ < 8) first << " (" << x << ", " << y << ") is " << int(s.pixel(x, y)) << " not " << w << ";";
        }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ:" << first.str();
}

bool atMenu(const Screen& s)
{
    // The words alone are not enough: the screen must also be in text mode and report that it is
    // typing.
    return s.mode() == ScreenMode::Text && s.typing() && screenText(s).find("SELECT AN ACID/BASE DISTURBANCE.") != std::string::npos;
}

// The menu row of the lesson, from its bar to the border: "│ ☺ ║".
std::string menuMarkOf(const Screen& s, const Lesson& lesson)
{
    // Finds the row by the lesson's number and name, not by a fixed position. When the row or its
    // bar is missing, the text returned equals neither markShown nor markBlank, so the comparison
    // fails and shows the reason.
    for (int row = 1; row <= Screen::rows; ++row) {
        const std::string text = rowText(s, row);
        const std::size_t label = text.find(std::to_string(lesson.menu.number) + ".  " + std::string(lesson.menu.menuName));
        if (label == std::string::npos) continue;
        const std::size_t bar = text.find("│", label);
        if (bar == std::string::npos) return "no bar on the menu row";
        // The border character takes several bytes in UTF-8, so its whole size is added to keep it
        // in the result.
        return text.substr(bar, text.find("║", bar) + std::string("║").size() - bar);
    }
    return "no menu row";
}

const std::string markShown = "│ ☺ ║", markBlank = "│   ║";

// ---------------------------------------------------------------------------
// One lesson at a time, all four.

struct LessonPlay : ::testing::TestWithParam<const Lesson*> {
    const Lesson& lesson = *GetParam();
    const Alone& run = unhurried(lesson);

    // A fatal failure here keeps the test body from running, so the tests can index run.prompts by
    // page without checking.
    void SetUp() override { ASSERT_EQ(run.prompts.size(), lesson.pages.size()) << "one prompt a page"; }
};

TEST_P(LessonPlay, StopsAtEachPagesPromptAndEndsWithItsMark)
{
    for (const Run::Idle& prompt : run.prompts) EXPECT_TRUE(Run::atContinuePrompt(prompt.screen)) << screenText(prompt.screen);
    // The chapter may spend no time after its last prompt is answered.
    EXPECT_EQ(run.end, run.prompts.back().at) << "answered at once, the last prompt is the lesson's end";
    // The chapter runs here without the menu, so the other cells are expected to hold '\0'; the
    // run of the whole program below expects blanks there.
    for (int cell = 1; cell <= 12; ++cell)
        EXPECT_EQ(run.r.t.completionMarks[static_cast<std::size_t>(cell)], cell == lesson.menu.number ? completionMark : '\0') << cell;
}

TEST_P(LessonPlay, EveryPageStandsAtItsPromptAsLaidOut)
{
    for (std::size_t p = 0; p < lesson.pages.size(); ++p) {
        const Page& page = lesson.pages[p];
        const Screen& s = run.prompts[p].screen;
        SCOPED_TRACE(page.name);
        EXPECT_EQ(s.mode(), page.graphics ? ScreenMode::Graphics : ScreenMode::Text);
        EXPECT_TRUE(laidOutAs(s, page));
        // laidOutAs compares the background only as part of text cells; on a graphics page it
        // shows in the palette, so it is checked here.
        if (page.graphics) {
            EXPECT_EQ(s.palette()[0], page.background);
        }
    }
}

TEST_P(LessonPlay, TextOnTheGraphicsScreenOwnsItsCells)
{
    // A text cell on the graphics screen holds only its glyph, in its colour,
    // and colour 0: no caption, label or prompt lies across a line or the
    // border.
    for (std::size_t p = 0; p < lesson.pages.size(); ++p) {
        const Page& page = lesson.pages[p];
        if (!page.graphics) continue;
        const Screen& s = run.prompts[p].screen;
        const Cells cells = cellsOf(page);
        SCOPED_TRACE(page.name);
        for (int row = 1; row <= Screen::rows; ++row)
            for (int column = 1; column <= Screen::columns; ++column) {
                if (!cells.isCovered(row, column)) continue;
                const TextCell& cell = cells.at(row, column);
                bool inked = false, foreign = false;
                for (int y = (row - 1) * 14; y < row * 14; ++y)
                    for (int x = (column - 1) * 8; x < column * 8; ++x) {
                        const int v = s.pixel(x, y);
                        // The two flags complement each other. A line in another colour sets
                        // `foreign`; a line in the text's own colour does not, but in a blank cell
                        // it sets `inked`, where no ink is expected.
                        inked = inked || v == cell.fg;
                        foreign = foreign || (v != 0 && v != cell.fg);
                    }
                EXPECT_EQ(inked, cell.ch != ' ') << "row " << row << ", column " << column;
                EXPECT_FALSE(foreign) << "row " << row << ", column " << column;
            }
    }
}

TEST_P(LessonPlay, DiagramPagesTraceExactlyTheirLinesFromTheNormalPoint)
{
    int diagrams = 0;
    for (std::size_t p = 0; p < lesson.pages.size(); ++p) {
        const Page& page = lesson.pages[p];
        if (page.traces.empty()) continue;
        ++diagrams;
        const Screen& s = run.prompts[p].screen;
        const Cells cells = cellsOf(page);
        SCOPED_TRACE(page.name);
        // Each line starts where the one before it ended: the compensation
        // starts on the far end of the disturbance.
        PixelPoint start = normalPoint;
        for (const Trace& line : page.traces) {
            EXPECT_EQ(line.from, start);
            EXPECT_EQ(std::abs(line.to.x - line.from.x), 2 * std::abs(line.to.y - line.from.y)) << "a slope of one half";
            start = line.to;
        }
        // Inside the frame: the white normal point and the lines, a later
        // line winning where two meet; nothing else but text.
        std::vector<int> plot(static_cast<std::size_t>(Screen::width * Screen::height), 0);
        // Gives a reference, so the same lambda first draws the expected picture and is then
        // passed as the expectation that reads it back.
        auto at = [&](int x, int y) -> int& { return plot[static_cast<std::size_t>(y * Screen::width + x)]; };
        // The normal point is the 3 by 3 block from (319, 174) to (321, 176). It is drawn before
        // the lines, which therefore cover the pixels they cross.
        for (int y = normalPoint.y - 1; y <= normalPoint.y + 1; ++y)
            for (int x = normalPoint.x - 1; x <= normalPoint.x + 1; ++x) at(x, y) = 15;
        for (const Trace& line : page.traces)
            for (const PixelPoint& px : staircase(line)) at(px.x, px.y) = line.colour;
        // Pixels that neither the point nor a line has set stay 0 in `plot`, so a stray pixel in
        // this rectangle fails too.
        EXPECT_TRUE(pixelsOutsideTheText(s, cells, 81, 71, 559, 279, at));
        // The green border, four pixels wide.
        EXPECT_TRUE(pixelsOutsideTheText(s, cells, 0, 0, Screen::width - 1, Screen::height - 1, [](int x, int y) {
            return x < 4 || x >= Screen::width - 4 || y < 4 || y >= Screen::height - 4 ? 2 : -1;
        })) << "the border";
        EXPECT_EQ(penOf(s), page.traces.back().to);
        if (page.traces.size() == 2) {
            // The compensation ends four pixels short of pH 7.4 and 38 pixels
            // off the normal level, on the side the disturbance went.
            const PixelPoint went = page.traces[0].to;
            // The signs pick the quadrant, with y growing downwards. A disturbance that went right
            // and up gives sx = 1 and sy = -1, so the compensation must end at (324, 137).
            const int sx = went.x > normalPoint.x ? 1 : -1, sy = went.y > normalPoint.y ? 1 : -1;
            EXPECT_EQ(page.traces[1].to, (PixelPoint{normalPoint.x + 4 * sx, normalPoint.y + 38 * sy}));
        }
    }
    // Counted because pages without traces are skipped above: a lesson whose data lacked them
    // would otherwise pass with nothing compared.
    EXPECT_EQ(diagrams, 2) << "the uncompensated and the compensation diagram";
    EXPECT_EQ(run.r.t.captionText, lesson.caption);
}

TEST_P(LessonPlay, OtherGraphicsPagesLeaveNothingOfTheDiagram)
{
    for (std::size_t p = 0; p < lesson.pages.size(); ++p) {
        const Page& page = lesson.pages[p];
        if (!page.graphics || !page.traces.empty()) continue;
        SCOPED_TRACE(page.name);
        // Covers the whole screen, so the green border has to be gone as well as the lines.
        EXPECT_TRUE(pixelsOutsideTheText(run.prompts[p].screen, cellsOf(page), 0, 0, Screen::width - 1, Screen::height - 1,
                                         [](int, int) { return 0; }));
    }
}

TEST_P(LessonPlay, EachPageGivesTheSpeakerItsTonesAndRestsInOrder)
{
    for (std::size_t p = 0; p < lesson.pages.size(); ++p) {
        SCOPED_TRACE(lesson.pages[p].name);
        const std::size_t from = run.soundsBefore(p), to = run.prompts[p].sounds;
        Sounds got;
        for (std::size_t i = from; i < to; ++i) got.push_back({run.sounds[i].frequency, run.sounds[i].end - run.sounds[i].start});
        EXPECT_EQ(got, lesson.pages[p].sounds);
        // One queue: each item starts where the one before it ended.
        for (std::size_t i = from + 1; i < to; ++i) EXPECT_EQ(run.sounds[i].start, run.sounds[i - 1].end) << i;
    }
    // Items logged later would belong to no page, and the loop above would miss them.
    EXPECT_EQ(run.sounds.size(), run.prompts.back().sounds) << "nothing sounds after the last prompt";
}

TEST_P(LessonPlay, PagesWaitTheirWholeSecondsBesideTheSounds)
{
    for (std::size_t p = 0; p < lesson.pages.size(); ++p) {
        SCOPED_TRACE(lesson.pages[p].name);
        // What is left of the page's time once its sounds are taken away must be its whole-second
        // waits. A page of 3 s with ten rests of a tenth of a second leaves 2 s.
        const double page = secondsOf(run.prompts[p].at - run.pageStart(p));
        const double sound = static_cast<double>(stepsOf(run.sounds, run.soundsBefore(p), run.prompts[p].sounds)) * stepSeconds;
        // Whole seconds are counted in rounded clock ticks, each wait from
        // the tick in progress: a page lands within a few ticks of its
        // seconds, far from the next whole second.
        EXPECT_NEAR(page - sound, lesson.pages[p].wholeSeconds, 0.2) << "page " << page << " s, sound " << sound << " s";
        RecordProperty("page" + std::to_string(p + 1) + "_waits_s", std::to_string(page - sound));
    }
}

TEST_P(LessonPlay, LengthWithPromptsAnsweredAtOnce)
{
    int whole = 0;
    Sounds sounds;
    for (const Page& page : lesson.pages) {
        whole += page.wholeSeconds;
        sounds = sounds + page.sounds;
    }
    const double sound = static_cast<double>(stepsOf(run.sounds, 0, run.sounds.size())) * stepSeconds;
    const double length = secondsOf(run.end);
    // A string_view need not end in a zero byte, so printf is given its length, which has to be an
    // int.
    std::printf("%.*s: %.3f s virtual; whole-second waits %d s, rests and tones %.3f s\n", static_cast<int>(lesson.name.size()),
                lesson.name.data(), length, whole, sound);
    RecordProperty("length_s", std::to_string(length));
    RecordProperty("waits_s", std::to_string(whole));
    RecordProperty("sounds_s", std::to_string(sound));
    // Steps are whole numbers and must agree exactly; only the length in seconds gets a tolerance.
    EXPECT_EQ(stepsOf(run.sounds, 0, run.sounds.size()), stepsOf(sounds));
    // The tolerance is for the whole lesson, hardly more than the 0.2 s a single page gets, so
    // rounding may not pile up from page to page.
    EXPECT_NEAR(length, whole + sound, 0.3);
}

TEST_P(LessonPlay, AKeyInAWaitCutsThatWaitOnlyAndThePromptStillStops)
{
    const Alone& calm = run;
    // With no hurries the loop would check nothing and the test would pass.
    ASSERT_FALSE(lesson.hurries.empty());
    for (const Hurry& hurry : lesson.hurries) {
        SCOPED_TRACE("a key at " + std::to_string(hurry.at) + " s");
        const Alone hurried(lesson, seconds(hurry.at));
        ASSERT_EQ(hurried.prompts.size(), lesson.pages.size()) << "the key is thrown away at the prompt, which still waits";
        // The key falls in page 1, so the time saved shows in full at the first prompt.
        EXPECT_NEAR(secondsOf(calm.prompts[0].at - hurried.prompts[0].at), hurry.saves, 0.06);
        for (std::size_t p = 0; p < lesson.pages.size(); ++p) {
            SCOPED_TRACE(lesson.pages[p].name);
            const Screen& a = calm.prompts[p].screen;
            const Screen& b = hurried.prompts[p].screen;
            EXPECT_EQ(screenText(a), screenText(b));
            // Gathers the cells into one result, so a difference gives one failure and not one for
            // each cell; the text comparison above shows where to look.
            bool sameCells = true;
            for (int row = 1; row <= Screen::rows; ++row)
                for (int c = 1; c <= Screen::columns; ++c) sameCells = sameCells && a.cell(row, c) == b.cell(row, c);
            EXPECT_TRUE(sameCells);
            // Compared with == inside EXPECT_TRUE so that a failure does not print both pixel
            // buffers.
            EXPECT_TRUE(a.pixels() == b.pixels());
            // From the second page on, the time from prompt to prompt must be as in the calm run:
            // the key may not shorten a later wait.
            if (p > 0) {
                EXPECT_NEAR(secondsOf(hurried.prompts[p].at - hurried.prompts[p - 1].at), secondsOf(calm.prompts[p].at - calm.prompts[p - 1].at),
                            0.06);
            }
        }
        EXPECT_EQ(hurried.r.t.completionMarks[static_cast<std::size_t>(lesson.menu.number)], completionMark);
    }
}

// ---------------------------------------------------------------------------
// The whole program: the menu, the marks and the menu key.

Run::Answer choose(const Lesson& lesson) { return {{Key(std::to_string(lesson.menu.number)), Key("\r")}}; }

// The answers of `runs` complete runs of the lesson from the menu.
std::vector<Run::Answer> completeRuns(const Lesson& lesson, int runs)
{
    std::vector<Run::Answer> answers;
    for (int i = 0; i < runs; ++i) {
        answers.push_back(choose(lesson));
        // A run takes one answer for the menu and one for each page, so two runs of a lesson with
        // 6 pages make 14 answers.
        for (std::size_t page = 0; page < lesson.pages.size(); ++page) answers.push_back(space);
    }
    return answers;
}

TEST_P(LessonPlay, TheEndSetsTheMarkAndASecondRunLeavesIt)
{
    test::Run r;
    std::vector<Run::Answer> answers{space};  // the title screen's prompt
    for (const Run::Answer& a : completeRuns(lesson, 2)) answers.push_back(a);
    answers.push_back({{Key("5"), Key("\r")}});
    const auto halts = r.play([&](Tutorial& t) { r.status = runTutorial(t); }, answers);
    EXPECT_EQ(r.status, 0) << "option 5 ends the program";
    // Equal counts mean that each answer met a halt and that the program stopped nowhere else. The
    // indexes below rely on it.
    ASSERT_EQ(halts.size(), answers.size());
    // The menu before the first run and after each; the prompts between.
    const std::size_t runLength = lesson.pages.size() + 1;
    for (std::size_t runs = 0; runs <= 2; ++runs) {
        // Halt 0 is the title screen and halt 1 the first menu. With 6 pages a run spans 7 halts,
        // so the menus stand at 1, 8 and 15.
        const std::size_t at = 1 + runs * runLength;
        SCOPED_TRACE("after " + std::to_string(runs) + " runs");
        const Screen& s = halts[at].screen;
        ASSERT_TRUE(atMenu(s)) << screenText(s);
        for (const Lesson* other : lessons())
            EXPECT_EQ(menuMarkOf(s, *other), runs > 0 && other == &lesson ? markShown : markBlank) << other->name;
        // The menu after the second run is answered with option 5, so no prompts follow it and the
        // indexes below would run past the end.
        if (runs == 2) continue;
        for (std::size_t p = 1; p < runLength; ++p) EXPECT_TRUE(Run::atContinuePrompt(halts[at + p].screen)) << p;
    }
    for (int cell = 1; cell <= 12; ++cell)
        EXPECT_EQ(r.t.completionMarks[static_cast<std::size_t>(cell)], cell == lesson.menu.number ? completionMark : ' ') << cell;
}

// gtest puts these names into the test names and takes only letters, digits and underscores, with
// no two alike, so a lesson's name may hold no spaces.
INSTANTIATE_TEST_SUITE_P(Lessons, LessonPlay, ::testing::ValuesIn(lessons()),
                         [](const ::testing::TestParamInfo<const Lesson*>& p) { return std::string(p.param->name); });

struct LessonMenuKeyCase {
    const Lesson* lesson;
    MenuKey key;
};

// Stands beside its type in the unnamed namespace, where the lookup for that type finds it.
void PrintTo(const LessonMenuKeyCase& c, std::ostream* os) { *os << c.lesson->name << c.key.where; }

std::vector<LessonMenuKeyCase> menuKeyCases()
{
    std::vector<LessonMenuKeyCase> cases;
    // Makes a separate test of each lesson's every menu key moment, so a failure names the moment.
    for (const Lesson* lesson : lessons())
        for (const MenuKey& key : lesson->menuKeys) cases.push_back({lesson, key});
    return cases;
}

struct LessonMenuKey : ::testing::TestWithParam<LessonMenuKeyCase> {};

TEST_P(LessonMenuKey, BringsTheMenuBackAndLeavesTheMarkAsItWas)
{
    const Lesson& lesson = *GetParam().lesson;
    const MenuKey& k = GetParam().key;
    test::Run r;
    std::vector<Run::Answer> answers{space};
    for (const Run::Answer& a : completeRuns(lesson, k.runsBefore)) answers.push_back(a);
    answers.push_back(choose(lesson));
    // Answers the pages before the one wanted, so the last answer in the list is the one that
    // starts page k.page: for page 1 the menu choice, for page 3 the space at page 2's prompt.
    for (int page = 1; page < k.page; ++page) answers.push_back(space);
    // F10 a while after the answer that starts the page, or at its prompt
    // instead of an answer.
    if (k.after >= 0) {
        answers.back().later = functionKey(10);
        answers.back().laterAfter = seconds(k.after);
    } else {
        // An answer without keys of its own: the halt at the page's prompt gets F10 alone, with no
        // delay.
        answers.push_back({{}, Nanos(0), functionKey(10), Nanos(0)});
    }
    const auto halts = r.play([](Tutorial& t) { runTutorial(t); }, answers);
    // The one halt beyond the answers is the menu that F10 brought back, for which no answer is
    // left.
    ASSERT_EQ(halts.size(), answers.size() + 1) << "no prompt after the menu key";
    // The halt that the last answer was given to; the F10 delay counts from its time.
    const Run::Idle& pressedAt = halts[answers.size() - 1];
    const Run::Idle& menu = halts.back();
    if (k.after < 0) {
        ASSERT_TRUE(Run::atContinuePrompt(pressedAt.screen)) << "F10 is pressed at a prompt";
    }
    ASSERT_TRUE(atMenu(menu.screen)) << screenText(menu.screen);
    // Takes off the time before the press, which is 0 at a prompt, where k.after is -1. If F10
    // comes 2 s into the page and the menu stands 2.2 s after the halt, the delay is 0.2 s, within
    // afterTheRest.
    const double delay = secondsOf(menu.at - pressedAt.at) - std::max(k.after, 0.0);
    // The small margins here and below absorb floating-point rounding; a delay truly below zero
    // would mean the menu stood there before the key was pressed.
    EXPECT_GE(delay, -1e-9);
    EXPECT_LE(delay, k.within + 1e-9) << "the menu comes back at once, or after the rest in progress";
    // A run cut short neither sets the mark nor clears one from an earlier complete run. Both the
    // menu row and the stored cell are checked.
    EXPECT_EQ(menuMarkOf(menu.screen, lesson), k.runsBefore ? markShown : markBlank);
    EXPECT_EQ(r.t.completionMarks[static_cast<std::size_t>(lesson.menu.number)], k.runsBefore ? completionMark : ' ');
}

// The lesson's name and the moment's `where` together form the test name, so within a lesson each
// `where` must differ and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Moments, LessonMenuKey, ::testing::ValuesIn(menuKeyCases()),
                         [](const ::testing::TestParamInfo<LessonMenuKeyCase>& p) {
                             return std::string(p.param.lesson->name) + std::string(p.param.key.where);
                         });

} // namespace
} // namespace acidbase::test::lesson
