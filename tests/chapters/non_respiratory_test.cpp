// The two non-respiratory lessons played on the headless host in virtual
// time: every page as it stands at its continue prompt, the lines traced on
// the diagrams, the waits and the speaker's queue, and the completion marks
// with and without the menu key.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chapters/chapters.hpp"
#include "console/clock.hpp"
#include "console/cp437.hpp"
#include "console/keys.hpp"
#include "kit/banner.hpp"
#include "shell/shell.hpp"
#include "support/harness.hpp"

namespace acidbase::test {
namespace {

// ---------------------------------------------------------------------------
// The pages as they should stand at their prompts.

// A text at a row and column, UTF-8.
struct Placed {
    int row, column;
    std::string_view text;
};

// Cells of rows `row` to `lastRow`, columns `from` to `to`, whose colour is
// not the page's white. The colour is the number the script set: on the text
// screen 16 and up is the colour less 16, blinking.
struct Paint {
    int row, lastRow, from, to, colour;
};

struct PageLook {
    int page;
    std::vector<Placed> texts;   // later texts cover earlier ones
    std::vector<Paint> paints;
    int background;              // of every cell on a text page; -1 on the graphics screen
};

constexpr std::string_view prompt = "**** SPACE to continue ****";

std::vector<Placed> banner()
{
    std::vector<Placed> rows;
    for (int i = 0; i < 4; ++i) rows.push_back({15 + i, 1, equationBanner[static_cast<std::size_t>(i)]});
    return rows;
}

std::vector<Placed> operator+(std::vector<Placed> a, const std::vector<Placed>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A green line across the banner's rows 15 to 18.
constexpr Paint bannerGreen{15, 18, 1, 79, 2};

const PageLook acidosisMechanism{
    1,
    std::vector<Placed>{
        {1, 1, "                  NON-RESPIRATORY (METABOLIC) ACIDOSIS"},
        {3, 1, "Any addition of H+ other than by changes in respiration are often referred"},
        {4, 1, "to as a METABOLIC ACIDOSIS, although the term NON-RESPIRATORY ACIDOSIS is "},
        {5, 1, "   better since the H+ may come by non-metabolic routes such as orally."},
        {7, 1, "         Thus there is a direct rise in tissue [H+] (a fall in pH)."},
        {9, 1, "               This forces the equilibrium to shift to the left..."},
        {12, 27, "<---------------------"},
        {13, 52, "↓"},
    } + banner() + std::vector<Placed>{
        {21, 1, "    ... buffering the H+ to some extent, but reducing [HCO3-]. "},
        {23, 9, " This is shown on a pH/bicarbonate diagram on the next page"},
        {25, 26, prompt},
    },
    // The climbing line leaves green blanks in columns 70 to 78 of rows 19 to
    // 22; its last pass leaves the banner's H+ blinking red, and the blank
    // after it on row 17.
    {{12, 12, 27, 48, 20}, {13, 13, 52, 52, 26}, bannerGreen, {15, 18, 70, 77, 20}, {17, 17, 78, 78, 20},
     {19, 22, 70, 78, 2}, {23, 23, 9, 77, 14}, {25, 25, 26, 52, 14}},
    0,
};

const PageLook acidosisCompensation{
    3,
    std::vector<Placed>{
        {1, 1, "                    COMPENSATION for Non-Respiratory Acidosis"},
        {3, 1, "   A fall in pH, sensed by the peripheral chemoreceptors, is a powerful"},
        {4, 1, "  stimulus to respiration. The prompt increase in ventilation 'blows off'"},
        {5, 1, "      Carbon Dioxide, pulling the equilibrium further to the left."},
        {7, 1, "  This tends to restore the pH towards normal, causing both H+ and HCO3-"},
        {8, 1, "  to fall together."},
        {12, 7, "↑"},
        {13, 5, "lungs"},
        {13, 29, "<----------------"},
    } + banner() + std::vector<Placed>{
        {20, 52, "↓                   ↓"},
        {22, 1, "   On the pH/bicarbonate diagram we can now show RESPIRATORY COMPENSATION."},
        {25, 26, prompt},
    },
    {{12, 12, 7, 7, 30}, {13, 13, 5, 9, 11}, {13, 13, 29, 45, 14}, bannerGreen, {20, 20, 52, 72, 30}},
    1,
};

const PageLook acidosisCauses{
    5,
    {
        {5, 1, " Non-Respiratory Acidosis may be caused by any factor other than respiratory"},
        {6, 1, " that directly lowers pH."},
        {10, 1, "   Ingestion of acids (eg. aspirin overdose). "},
        {12, 1, "       Metabolic production of excess acids"},
        {13, 1, "       eg. lactic acidosis in severe exercise or hypoxia."},
        // 80 characters: row 14 exactly, and the blank line is row 15.
        {14, 1, "           diabetic acidosis (acetoacetic acid and hydroxybutyric acid buildup)."},
        {16, 1, "          Loss of bicarbonate by the body, as when duodenal contents are"},
        {17, 1, "          lost. Bicarbonate loss is equivalent to H+ gain."},
        {25, 26, prompt},
    },
    {{10, 10, 1, 46, 14}, {12, 12, 1, 43, 14}, {13, 13, 1, 57, 14}, {14, 14, 1, 80, 14}, {16, 16, 1, 72, 14},
     {17, 17, 1, 58, 14}, {25, 25, 26, 52, 14}},
    -1,
};

const PageLook alkalosisMechanism{
    1,
    std::vector<Placed>{
        {1, 1, "Any fall of [H+] other than those caused by changes in respiration are often"},
        {2, 1, "  referred to as a METABOLIC ALKALOSIS, although the term NON-RESPIRATORY"},
        {3, 1, "   ALKALOSIS  is better since the H+ loss is usually not associated with"},
        {4, 1, "                         disturbed metabolism."},
        {6, 1, "       The problem is thus a direct fall in tissue [H+] (a rise in pH)."},
        {9, 1, "               This forces the equilibrium to shift to the right..."},
        {12, 27, "--------------------->"},
        {13, 52, "↑"},
    } + banner() + std::vector<Placed>{
        // The block-letter H+ is wiped; a small one stays in its middle.
        {15, 70, "        "},
        {16, 70, "        "},
        {17, 70, "   H+   "},
        {18, 70, "        "},
        {21, 1, "   .... so the initial fall in [H+] leads to an increase in [HCO3-] "},
        {23, 9, " This is shown on a pH/bicarbonate diagram on the next page"},
        {25, 26, prompt},
    },
    {{12, 12, 27, 48, 20}, {13, 13, 52, 52, 26}, bannerGreen, {19, 22, 70, 78, 2}, {23, 23, 9, 77, 14},
     {25, 25, 26, 52, 14}},
    0,
};

const PageLook alkalosisCompensation{
    3,
    std::vector<Placed>{
        {1, 1, "            RESPIRATORY COMPENSATION for Non-Respiratory Alkalosis"},
        {3, 1, "  A rise in pH, sensed by the peripheral chemoreceptors, causes a prompt"},
        {4, 1, "  inhibition of respiration. The reduced ventilation results in retention"},
        {5, 1, "  of more Carbon Dioxide,"},
        {5, 27, "and the equilibrium is shifted further to the right."},
        {7, 1, "      This tends to restore the pH, building up [H+] to normal levels,"},
        {8, 1, "      but [HCO3-] rises still further."},
    } + banner() + std::vector<Placed>{
        // The risen CO2, with its bottom row left behind on rows 14 to 18.
        {10, 1, " █▀▀▀ █▀▀█   "},
        {11, 1, " █    █  █ ▄▄"},
        {12, 1, " █    █  █ ▄█"},
        {13, 1, " █▄▄▄ █▄▄█ █▄"},
        {14, 1, " █▄▄▄ █▄▄█ █▄"},
        {15, 1, " █▄▄▄ █▄▄█ █▄"},
        {16, 1, " █▄▄▄ █▄▄█ █▄"},
        {17, 1, " █▄▄▄ █▄▄█ █▄"},
        {18, 1, " █▄▄▄ █▄▄█ █▄"},
        {13, 30, "---------------->"},
        {13, 52, "↑                   ↑"},
        {20, 1, "reduced ventilation "},
        {22, 1, "   On the pH/bicarbonate diagram we can now show RESPIRATORY COMPENSATION."},
        {25, 26, prompt},
    },
    {{10, 14, 1, 13, 2}, bannerGreen, {13, 13, 30, 46, 14}, {13, 13, 52, 72, 30}},
    1,
};

const PageLook alkalosisCauses{
    5,
    {
        {5, 1, " Non-Respiratory Alkalosis may be caused by any factor other than respiratory"},
        {6, 1, " that directly raises pH (loss of acid or gain of alkali)."},
        {10, 1, "   Vomiting... loss of HCl from stomach. "},
        {12, 1, "       Excessive ingestion of bicarbonate or other antacids."},
        {25, 26, prompt},
    },
    {{10, 10, 1, 41, 14}, {12, 12, 1, 60, 14}, {25, 25, 26, 52, 14}},
    -1,
};

// A staircase of slope one half: `steps` steps from a point, each one pixel
// diagonally and one along the row, in the given directions.
struct Line {
    int x, y, dx, dy, steps, colour;
};

// A text on a diagram page, in the colour it was written in.
struct Label {
    int row, column, colour;
    std::string_view text;
};

// What a page gives the speaker: falling or rising tones, each followed by
// three rests, then rests on their own.
struct Sounds {
    int firstTone = 0, lastTone = 0;  // none when 0
    int rests = 0;
};

struct Lesson {
    std::string_view name;
    void (*chapter)(Tutorial&);
    int item;                          // menu item and completion mark cell
    std::string_view menuLabel;
    std::array<const PageLook*, 3> textPages;
    std::array<int, 5> waitSeconds;    // whole-second waits of each page
    int firstWait;                     // the first of them, in seconds
    std::array<Sounds, 5> sounds;
    Line disturbance, compensation;
    std::vector<Label> uncompensatedLabels, compensationLabels;
};

const Lesson acidosis{
    "Acidosis",
    nonRespiratoryAcidosisChapter,
    3,
    "3.  Metabolic Acidosis",
    {&acidosisMechanism, &acidosisCompensation, &acidosisCauses},
    {39, 0, 19, 0, 16},
    4,
    {{Sounds{}, Sounds{59, 40, 0}, Sounds{0, 0, 32}, Sounds{59, 42, 0}, Sounds{}}},
    {320, 175, -1, +1, 20, 12},
    {280, 195, +1, +1, 18, 10},
    {{2, 22, 15, "Uncompensated Non-Respiratory Acidosis"}, {25, 26, 15, prompt}},
    {{2, 18, 10, "Respiratory compensation "}, {2, 43, 15, "for "}, {2, 47, 12, "Non-Respiratory Acidosis"},
     {17, 40, 15, "pH restored"}, {18, 40, 15, "bicarbonate depressed further"}, {25, 26, 15, prompt}},
};

const Lesson alkalosis{
    "Alkalosis",
    nonRespiratoryAlkalosisChapter,
    4,
    "4.  Metabolic Alkalosis",
    {&alkalosisMechanism, &alkalosisCompensation, &alkalosisCauses},
    {33, 0, 25, 0, 8},
    6,
    {{Sounds{}, Sounds{41, 60, 0}, Sounds{0, 0, 32}, Sounds{41, 58, 0}, Sounds{}}},
    {320, 175, +1, -1, 20, 11},
    {360, 155, -1, -1, 18, 10},
    {{2, 22, 15, "Uncompensated Non-Respiratory Alkalosis"}, {25, 26, 15, prompt}},
    {{2, 15, 10, "Respiratory compensation "}, {2, 40, 15, "for "}, {2, 44, 11, "Non-Respiratory Alkalosis"},
     {7, 40, 10, "pH restored"}, {8, 40, 10, "bicarbonate elevated further"}, {25, 26, 10, prompt}},
};

// ---------------------------------------------------------------------------
// Playing.

// A wait for a key with nothing scripted: a continue prompt or the menu.
struct Halt {
    Screen screen;
    Nanos at;
};

// What is pressed at a halt: keys at once, and F10 a while later if asked.
struct Answer {
    std::vector<Key> keys;
    Nanos menuKeyAfter{-1};
};

struct Played {
    std::vector<Halt> halts;
};

// Runs `body`, keeping the screen and the time at each halt and giving the
// next answer; stops at the halt after the last answer.
Played play(Run& r, const std::function<void(Tutorial&)>& body, const std::vector<Answer>& answers)
{
    Played out;
    r.host.onIdle = [&](HeadlessHost& h) {
        out.halts.push_back({r.t.screen(), h.now()});
        if (out.halts.size() > answers.size()) throw HarnessStop{};
        const Answer& answer = answers[out.halts.size() - 1];
        for (const Key& key : answer.keys) h.press(key);
        if (answer.menuKeyAfter >= Nanos(0)) h.pressAfter(answer.menuKeyAfter, functionKey(10));
    };
    try {
        body(r.t);
    } catch (const HarnessStop&) {
    }
    r.host.onIdle = nullptr;
    return out;
}

const Answer space{{Key(" ")}};

// The lesson on its own, from the screen the menu leaves, every prompt
// answered at once.
struct Lone {
    test::Run r;
    Played played;
    Nanos end{0};
    std::vector<SoundItem> sounds;

    explicit Lone(const Lesson& lesson, const std::vector<std::pair<Nanos, Key>>& keys = {})
    {
        for (const auto& [at, key] : keys) r.host.pressAt(at, key);
        played = play(
            r,
            [&](Tutorial& t) {
                t.setMode(ScreenMode::Text);
                t.setColor(15, 1);
                t.clear();
                lesson.chapter(t);
                end = t.now();
            },
            std::vector<Answer>(5, space));
        sounds = r.t.speaker().log();
    }

    Nanos pageStart(int page) const { return page == 1 ? Nanos(0) : played.halts[static_cast<std::size_t>(page - 2)].at; }
    const Halt& promptOf(int page) const { return played.halts[static_cast<std::size_t>(page - 1)]; }

    // The speaker items queued while the page ran.
    std::vector<SoundItem> soundsOf(int page) const
    {
        const std::int64_t from = stepsAt(pageStart(page)), to = stepsAt(promptOf(page).at);
        std::vector<SoundItem> out;
        for (const SoundItem& item : sounds)
            if (item.start >= from && item.start < to) out.push_back(item);
        return out;
    }
};

const Lone& unhurried(const Lesson& lesson)
{
    static const Lone acid(acidosis), alk(alkalosis);
    return &lesson == &acidosis ? acid : alk;
}

double secondsOf(Nanos n) { return static_cast<double>(n.count()) / 1e9; }
double secondsOfSteps(std::int64_t steps) { return static_cast<double>(steps) * stepSeconds; }

// ---------------------------------------------------------------------------
// Looking.

std::string utf8Of(std::string_view cp437) { return cp437ToUtf8(cp437); }

// A row's foregrounds as hex digits, and its blinking cells as '*': two rows
// read more easily than one mixed code.
std::string foregroundRow(const Screen& s, int row)
{
    std::string out;
    for (int c = 1; c <= Screen::columns; ++c) out.push_back("0123456789abcdef"[s.cell(row, c).fg & 15]);
    return out;
}

std::string blinkRow(const Screen& s, int row)
{
    std::string out;
    for (int c = 1; c <= Screen::columns; ++c) out.push_back(s.cell(row, c).blink ? '*' : '.');
    return out;
}

void expectLook(const Screen& s, const PageLook& look, std::string_view lesson)
{
    std::array<std::string, Screen::rows + 1> text, fg, blink;
    for (int row = 1; row <= Screen::rows; ++row) {
        text[static_cast<std::size_t>(row)] = std::string(Screen::columns, ' ');
        fg[static_cast<std::size_t>(row)] = std::string(Screen::columns, 'f');
        blink[static_cast<std::size_t>(row)] = std::string(Screen::columns, '.');
    }
    for (const Placed& p : look.texts) {
        const std::string bytes = utf8ToCp437(p.text);
        text[static_cast<std::size_t>(p.row)].replace(static_cast<std::size_t>(p.column - 1), bytes.size(), bytes);
    }
    for (const Paint& p : look.paints)
        for (int row = p.row; row <= p.lastRow; ++row)
            for (int c = p.from; c <= p.to; ++c) {
                fg[static_cast<std::size_t>(row)][static_cast<std::size_t>(c - 1)] = "0123456789abcdef"[p.colour & 15];
                blink[static_cast<std::size_t>(row)][static_cast<std::size_t>(c - 1)] = p.colour >= 16 ? '*' : '.';
            }
    for (int row = 1; row <= Screen::rows; ++row) {
        const auto i = static_cast<std::size_t>(row);
        SCOPED_TRACE(std::string(lesson) + " page " + std::to_string(look.page) + ", row " + std::to_string(row));
        EXPECT_EQ(rowText(s, row), utf8Of(text[i]));
        EXPECT_EQ(foregroundRow(s, row), fg[i]);
        if (look.background >= 0) {
            EXPECT_EQ(blinkRow(s, row), blink[i]);
            for (int c = 1; c <= Screen::columns; ++c) EXPECT_EQ(s.cell(row, c).bg, look.background) << "column " << c;
        }
    }
}

using PixelSet = std::set<std::pair<int, int>>;

PixelSet staircase(const Line& l)
{
    PixelSet out;
    for (int k = 0; k <= l.steps; ++k) out.insert({l.x + 2 * k * l.dx, l.y + k * l.dy});
    for (int k = 0; k < l.steps; ++k) out.insert({l.x + (2 * k + 1) * l.dx, l.y + (k + 1) * l.dy});
    return out;
}

// Inside the frame, between the rows of the result labels: only the normal
// point and the lines are drawn there.
constexpr int plotLeft = 81, plotRight = 559, plotTop = 112, plotBottom = 223;

void expectPlot(const Screen& s, const std::vector<Line>& lines, const std::string& what)
{
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(Screen::width * Screen::height), 0);
    auto at = [&](int x, int y) -> std::uint8_t& { return expected[static_cast<std::size_t>(y * Screen::width + x)]; };
    for (int y = 174; y <= 176; ++y)
        for (int x = 319; x <= 321; ++x) at(x, y) = 15;
    for (const Line& l : lines)
        for (const auto& [x, y] : staircase(l)) at(x, y) = static_cast<std::uint8_t>(l.colour);
    int wrong = 0;
    std::ostringstream first;
    for (int y = plotTop; y <= plotBottom; ++y)
        for (int x = plotLeft; x <= plotRight; ++x)
            if (s.pixel(x, y) != at(x, y) && wrong++ < 8)
                first << " (" << x << ", " << y << ") is " << int(s.pixel(x, y)) << " not " << int(at(x, y)) << ";";
    EXPECT_EQ(wrong, 0) << what << ":" << first.str();
}

void expectLabels(const Screen& s, const std::vector<Label>& labels, const std::string& what)
{
    for (const Label& l : labels) {
        const int last = l.column + static_cast<int>(utf8ToCp437(l.text).size()) - 1;
        EXPECT_EQ(cellsText(s, l.row, l.column, last), l.text) << what;
        for (int c = l.column; c <= last; ++c) EXPECT_EQ(s.cell(l.row, c).fg, l.colour) << what << ": " << l.text << ", column " << c;
    }
}

bool atMenu(const Screen& s)
{
    return s.mode() == ScreenMode::Text && s.typing() && screenText(s).find("SELECT AN ACID/BASE DISTURBANCE.") != std::string::npos;
}

// The menu row of the lesson, from its number to the border: "... │ ☺ ║".
std::string menuMarkOf(const Screen& s, const Lesson& lesson)
{
    for (int row = 1; row <= Screen::rows; ++row) {
        const std::string text = rowText(s, row);
        const std::size_t label = text.find(lesson.menuLabel);
        if (label == std::string::npos) continue;
        const std::size_t bar = text.find("│", label);
        if (bar == std::string::npos) return "no bar on the menu row";
        return text.substr(bar, text.find("║", bar) + std::string("║").size() - bar);
    }
    return "no menu row";
}

const std::string markShown = "│ ☺ ║", markBlank = "│   ║";

// ---------------------------------------------------------------------------
// The lesson played through.

struct NonRespiratoryLesson : ::testing::TestWithParam<const Lesson*> {};

TEST_P(NonRespiratoryLesson, StopsAtFivePromptsAndEndsWithItsMark)
{
    const Lesson& lesson = *GetParam();
    const Lone& run = unhurried(lesson);
    ASSERT_EQ(run.played.halts.size(), 5u) << "one halt a page, and the lesson ran to its end";
    for (const Halt& h : run.played.halts) EXPECT_TRUE(Run::atContinuePrompt(h.screen));
    for (int cell = 1; cell <= 12; ++cell)
        EXPECT_EQ(run.r.t.completionMarks[static_cast<std::size_t>(cell)], cell == lesson.item ? completionMark : '\0') << cell;
}

TEST_P(NonRespiratoryLesson, TextPagesStandAsLaidOutAtTheirPrompts)
{
    const Lesson& lesson = *GetParam();
    const Lone& run = unhurried(lesson);
    ASSERT_EQ(run.played.halts.size(), 5u);
    for (const PageLook* look : lesson.textPages) {
        const Screen& s = run.promptOf(look->page).screen;
        EXPECT_EQ(s.mode(), look->background >= 0 ? ScreenMode::Text : ScreenMode::Graphics) << look->page;
        expectLook(s, *look, lesson.name);
    }
}

TEST_P(NonRespiratoryLesson, CausesAreTextOnABlueGraphicsScreenWithNothingOfTheDiagramLeft)
{
    const Lesson& lesson = *GetParam();
    const Screen& s = unhurried(lesson).promptOf(5).screen;
    ASSERT_EQ(s.mode(), ScreenMode::Graphics);
    EXPECT_EQ(s.palette()[0], 1) << "colour 0 shows blue";
    int stray = 0;
    for (std::uint8_t p : s.pixels())
        if (p != 0 && p != 14 && p != 15) ++stray;
    EXPECT_EQ(stray, 0) << "only the white heading and the yellow causes and prompt are drawn";
    // The prompt is yellow in the pixels too, not only in the cell.
    bool yellow = false;
    for (int y = 24 * 14; y < 25 * 14; ++y)
        for (int x = 25 * 8; x < 26 * 8; ++x) yellow = yellow || s.pixel(x, y) == 14;
    EXPECT_TRUE(yellow) << "the first '*' of the prompt";
}

TEST_P(NonRespiratoryLesson, UncompensatedDiagramTracesTheDisturbanceFromTheNormalPoint)
{
    const Lesson& lesson = *GetParam();
    const Lone& run = unhurried(lesson);
    const Screen& s = run.promptOf(2).screen;
    ASSERT_EQ(s.mode(), ScreenMode::Graphics);
    EXPECT_EQ(s.palette()[0], 8) << "dark blue";
    EXPECT_EQ(s.pixel(0, 0), 2);
    EXPECT_EQ(s.pixel(3, 100), 2);
    expectPlot(s, {lesson.disturbance}, "page 2");
    expectLabels(s, lesson.uncompensatedLabels, "page 2");
    const Line& d = lesson.disturbance;
    EXPECT_EQ(s.pen().x, d.x + 2 * d.steps * d.dx);
    EXPECT_EQ(s.pen().y, d.y + d.steps * d.dy);
    EXPECT_EQ(run.r.t.captionText, lesson.uncompensatedLabels[0].text);
}

TEST_P(NonRespiratoryLesson, CompensationDiagramRedrawsTheLineAndTracesOnFromItsEnd)
{
    const Lesson& lesson = *GetParam();
    const Screen& s = unhurried(lesson).promptOf(4).screen;
    ASSERT_EQ(s.mode(), ScreenMode::Graphics);
    EXPECT_EQ(s.palette()[0], 8);
    // The compensation starts on the far end of the redrawn line.
    const Line& d = lesson.disturbance;
    const Line& c = lesson.compensation;
    EXPECT_EQ(c.x, d.x + 2 * d.steps * d.dx);
    EXPECT_EQ(c.y, d.y + d.steps * d.dy);
    expectPlot(s, {d, c}, "page 4");
    expectLabels(s, lesson.compensationLabels, "page 4");
    // Four pixels short of pH 7.4, 38 pixels off the normal level.
    EXPECT_EQ(s.pen().x, 320 + 4 * d.dx);
    EXPECT_EQ(s.pen().y, 175 + 38 * d.dy);
}

TEST_P(NonRespiratoryLesson, EachPageGivesTheSpeakerItsTonesAndRestsInOrder)
{
    const Lesson& lesson = *GetParam();
    const Lone& run = unhurried(lesson);
    ASSERT_EQ(run.played.halts.size(), 5u);
    for (int page = 1; page <= 5; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const Sounds& want = lesson.sounds[static_cast<std::size_t>(page - 1)];
        std::vector<std::pair<int, std::int64_t>> expected;
        if (want.firstTone != 0) {
            const int step = want.lastTone > want.firstTone ? 1 : -1;
            for (int f = want.firstTone; f != want.lastTone + step; f += step) {
                expected.push_back({f, 66});  // 2 clock ticks
                for (int j = 0; j < 3; ++j) expected.push_back({0, 60});
            }
        }
        for (int j = 0; j < want.rests; ++j) expected.push_back({0, 60});
        const std::vector<SoundItem> items = run.soundsOf(page);
        std::vector<std::pair<int, std::int64_t>> got;
        for (const SoundItem& item : items) got.push_back({item.frequency, item.end - item.start});
        EXPECT_EQ(got, expected);
        for (std::size_t i = 1; i < items.size(); ++i) EXPECT_EQ(items[i].start, items[i - 1].end) << "no gap and no overlap at item " << i;
    }
}

TEST_P(NonRespiratoryLesson, PagesWaitTheirWholeSecondsBesideTheSounds)
{
    const Lesson& lesson = *GetParam();
    const Lone& run = unhurried(lesson);
    ASSERT_EQ(run.played.halts.size(), 5u);
    for (int page = 1; page <= 5; ++page) {
        std::int64_t soundSteps = 0;
        for (const SoundItem& item : run.soundsOf(page)) soundSteps += item.end - item.start;
        const double elapsed = secondsOf(run.promptOf(page).at - run.pageStart(page));
        const double waits = elapsed - secondsOfSteps(soundSteps);
        // A wait counts 18.2 ticks a second and ends on a tick, so a page's
        // waits come a few ticks short of their seconds; a missing or extra
        // second is far outside that.
        EXPECT_NEAR(waits, lesson.waitSeconds[static_cast<std::size_t>(page - 1)], 0.3) << "page " << page;
        RecordProperty("page" + std::to_string(page) + "_waits_s", std::to_string(waits));
    }
    // Answered at once, the last prompt is the lesson's end.
    EXPECT_EQ(run.end, run.promptOf(5).at);
}

TEST_P(NonRespiratoryLesson, LengthWithPromptsAnsweredAtOnce)
{
    const Lesson& lesson = *GetParam();
    const Lone& run = unhurried(lesson);
    std::int64_t toneSteps = 0, restSteps = 0;
    for (const SoundItem& item : run.sounds) (item.frequency ? toneSteps : restSteps) += item.end - item.start;
    int waits = 0;
    for (int w : lesson.waitSeconds) waits += w;
    const double length = secondsOf(run.end);
    RecordProperty("length_s", std::to_string(length));
    RecordProperty("waits_s", std::to_string(waits));
    RecordProperty("waits_measured_s", std::to_string(length - secondsOfSteps(toneSteps + restSteps)));
    RecordProperty("tones_s", std::to_string(secondsOfSteps(toneSteps)));
    RecordProperty("rests_s", std::to_string(secondsOfSteps(restSteps)));
    // 38 toned steps of 66 + 3 x 60 speaker steps and 32 dash rests of 60.
    EXPECT_EQ(toneSteps, 38 * 66);
    EXPECT_EQ(restSteps, (38 * 3 + 32) * 60);
    EXPECT_NEAR(length, waits + secondsOfSteps(toneSteps + restSteps), 0.3);
}

TEST_P(NonRespiratoryLesson, AKeyInAWaitCutsThatWaitOnlyAndThePromptStillStops)
{
    const Lesson& lesson = *GetParam();
    const Lone& calm = unhurried(lesson);
    const Lone hurried(lesson, {{seconds(1.0), Key("x")}});
    ASSERT_EQ(hurried.played.halts.size(), 5u) << "the key is thrown away at the prompt, which still waits";
    // The first wait ends at once; the rest of the lesson runs as before.
    EXPECT_NEAR(secondsOf(calm.promptOf(1).at - hurried.promptOf(1).at), lesson.firstWait - 1.0, 0.06);
    for (int page = 1; page <= 5; ++page) {
        const Screen& a = calm.promptOf(page).screen;
        const Screen& b = hurried.promptOf(page).screen;
        EXPECT_EQ(screenText(a), screenText(b)) << "page " << page;
        bool sameCells = true;
        for (int row = 1; row <= Screen::rows; ++row)
            for (int c = 1; c <= Screen::columns; ++c) sameCells = sameCells && a.cell(row, c) == b.cell(row, c);
        EXPECT_TRUE(sameCells) << "page " << page;
        EXPECT_TRUE(a.pixels() == b.pixels()) << "page " << page;
    }
    EXPECT_EQ(hurried.r.t.completionMarks[static_cast<std::size_t>(lesson.item)], completionMark);
}

INSTANTIATE_TEST_SUITE_P(Lessons, NonRespiratoryLesson, ::testing::Values(&acidosis, &alkalosis),
                         [](const ::testing::TestParamInfo<const Lesson*>& p) { return std::string(p.param->name); });

// ---------------------------------------------------------------------------
// The whole program: the menu, the marks and the menu key.

// The keys of `runs` complete runs of the lesson from the menu.
std::vector<Answer> completeRuns(const Lesson& lesson, int runs)
{
    std::vector<Answer> answers;
    for (int i = 0; i < runs; ++i) {
        answers.push_back({{Key(std::to_string(lesson.item)), Key("\r")}});
        for (int page = 1; page <= 5; ++page) answers.push_back(space);
    }
    return answers;
}

TEST_P(NonRespiratoryLesson, TheEndSetsTheMarkAndASecondRunLeavesIt)
{
    const Lesson& lesson = *GetParam();
    test::Run r;
    std::vector<Answer> answers{space};  // the title screen's prompt
    for (const Answer& a : completeRuns(lesson, 2)) answers.push_back(a);
    answers.push_back({{Key("5"), Key("\r")}});
    int status = -1;
    const Played played = play(r, [&](Tutorial& t) { status = runTutorial(t); }, answers);
    EXPECT_EQ(status, 0) << "option 5 ends the program";
    ASSERT_EQ(played.halts.size(), 14u);
    const std::array<std::pair<std::size_t, std::string>, 3> menus{{{1, markBlank}, {7, markShown}, {13, markShown}}};
    for (const auto& [halt, mark] : menus) {
        const Screen& s = played.halts[halt].screen;
        ASSERT_TRUE(atMenu(s)) << "halt " << halt << "\n" << screenText(s);
        EXPECT_EQ(menuMarkOf(s, lesson), mark) << "halt " << halt;
    }
    for (int cell = 1; cell <= 12; ++cell)
        EXPECT_EQ(r.t.completionMarks[static_cast<std::size_t>(cell)], cell == lesson.item ? completionMark : ' ') << cell;
}

// F10 at a chosen moment of a lesson: `after` seconds into a page, or at its
// prompt (after < 0), perhaps after complete runs that set the mark.
struct MenuKeyCase {
    const Lesson* lesson;
    std::string_view where;
    int page;
    double after;
    double within;  // how soon the menu must be back
    int runsBefore = 0;
};

struct NonRespiratoryMenuKey : ::testing::TestWithParam<MenuKeyCase> {};

TEST_P(NonRespiratoryMenuKey, BringsTheMenuBackAndLeavesTheMarkAsItWas)
{
    const MenuKeyCase& k = GetParam();
    const Lesson& lesson = *k.lesson;
    test::Run r;
    std::vector<Answer> answers{space};
    for (const Answer& a : completeRuns(lesson, k.runsBefore)) answers.push_back(a);
    answers.push_back({{Key(std::to_string(lesson.item)), Key("\r")}});
    for (int page = 1; page < k.page; ++page) answers.push_back(space);
    // The answer that starts the page, or the one at its prompt.
    if (k.after >= 0) {
        answers.back().menuKeyAfter = seconds(k.after);
    } else {
        answers.push_back(Answer{{}, Nanos(0)});
    }
    const Played played = play(r, [](Tutorial& t) { runTutorial(t); }, answers);
    ASSERT_EQ(played.halts.size(), answers.size() + 1);
    const Halt& pressedAt = played.halts[answers.size() - 1];
    const Halt& menu = played.halts.back();
    if (k.after < 0) {
        ASSERT_TRUE(Run::atContinuePrompt(pressedAt.screen)) << "F10 is pressed at a prompt";
    }
    ASSERT_TRUE(atMenu(menu.screen)) << screenText(menu.screen);
    const double delay = secondsOf(menu.at - pressedAt.at) - std::max(k.after, 0.0);
    EXPECT_GE(delay, -1e-9);
    EXPECT_LE(delay, k.within + 1e-9) << "the menu comes back at once, or after the rest in progress";
    EXPECT_EQ(menuMarkOf(menu.screen, lesson), k.runsBefore ? markShown : markBlank);
    EXPECT_EQ(r.t.completionMarks[static_cast<std::size_t>(lesson.item)], k.runsBefore ? completionMark : ' ');
}

// Within a rest of a tenth of a second, or a tone and a rest.
constexpr double inARest = 0.25;

INSTANTIATE_TEST_SUITE_P(
    Moments, NonRespiratoryMenuKey,
    ::testing::Values(MenuKeyCase{&acidosis, "FirstWait", 1, 2.0, 0.0}, MenuKeyCase{&acidosis, "ClimbingLine", 1, 25.5, 0.0},
                      MenuKeyCase{&acidosis, "UncompensatedTrace", 2, 4.0, inARest},
                      MenuKeyCase{&acidosis, "DashArrow", 3, 11.0, inARest},
                      MenuKeyCase{&acidosis, "CompensationTrace", 4, 5.0, inARest},
                      MenuKeyCase{&acidosis, "CompensationTraceAfterARun", 4, 5.0, inARest, 1},
                      MenuKeyCase{&acidosis, "ThirdPrompt", 3, -1, 0.0}, MenuKeyCase{&acidosis, "LastPrompt", 5, -1, 0.0},
                      MenuKeyCase{&alkalosis, "FirstWait", 1, 2.0, 0.0}, MenuKeyCase{&alkalosis, "DroppingLine", 1, 18.5, 0.0},
                      MenuKeyCase{&alkalosis, "UncompensatedTrace", 2, 4.0, inARest},
                      MenuKeyCase{&alkalosis, "RisingCO2", 3, 8.5, 0.0}, MenuKeyCase{&alkalosis, "DashArrow", 3, 12.5, inARest},
                      MenuKeyCase{&alkalosis, "CompensationTrace", 4, 5.0, inARest},
                      MenuKeyCase{&alkalosis, "FirstPrompt", 1, -1, 0.0}, MenuKeyCase{&alkalosis, "LastPrompt", 5, -1, 0.0},
                      MenuKeyCase{&alkalosis, "LastPromptAfterARun", 5, -1, 0.0, 1}),
    [](const ::testing::TestParamInfo<MenuKeyCase>& p) { return std::string(p.param.lesson->name) + std::string(p.param.where); });

} // namespace
} // namespace acidbase::test
