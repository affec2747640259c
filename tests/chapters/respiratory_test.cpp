// The two respiratory lessons played on the headless host in virtual time:
// every page as it stands at its continue prompt, the lines traced on the
// diagrams, the waits and the speaker's queue, and the completion marks with
// and without the menu key.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "chapters/chapters.hpp"
#include "console/clock.hpp"
#include "console/cp437.hpp"
#include "console/keys.hpp"
#include "kit/banner.hpp"
#include "kit/diagram.hpp"
#include "shell/shell.hpp"
#include "support/harness.hpp"

namespace acidbase::test {
namespace {

// ---------------------------------------------------------------------------
// How each page should look at its prompt, written from the lesson's layout.

// A text as it stands on the screen. Colour is the number the script set: in
// Text mode 16 and up means the colour less 16, blinking.
struct Piece {
    // Both count from 1, so the tests take one away before turning them into an array index or a
    // pixel position.
    int row, column;
    // Held as a view, so the characters must outlive the table; string literals do. The text is
    // UTF-8 and is converted to code page 437 before use, which makes a glyph such as █ one cell
    // although it takes three bytes here.
    std::string_view text;
    int colour;
};

// A line on a diagram: a staircase of slope one half from `from` to `to`.
struct Trace {
    // The end must lie exactly twice as far across as it does up or down, as with {320, 175} to
    // {280, 155}: 40 across, 20 up. The staircase takes its length from y alone, so any other
    // slope would miss the stated end.
    PixelPoint from, to;
    int colour;
};

// What the speaker is given on a page: plain rests (the dash arrows), or one
// tone of 2 ticks and three rests a step.
struct Sounds {
    // Setting this alone, as in {32}, describes a page with 32 rests and no tones.
    int rests = 0;
    // The value that sounds at step i, counted from 1, is firstTone + toneStep * i, so firstTone
    // lies one step before the first tone heard. {0, 20, 40, +1} gives 41 up to 60, and {0, 20,
    // 60, -1} gives 59 down to 40.
    int tones = 0, firstTone = 0, toneStep = 0;
};

// One page as it must stand when the lesson stops at its prompt. Pages are matched to prompts by
// position, so a lesson's list must keep the order in which the pages are played.
struct Page {
    const char* name;
    bool graphics;
    int background;  // Text: the cells' background; Graphics: the look of colour 0
    int blankColour; // the foreground the clear gave the blank cells
    // Written in list order, so where two pieces share a cell the later one is what the test
    // expects to see.
    std::vector<Piece> pieces;
    // The page's waits added up, without the time its rests and tones take. A page with 0 here
    // lasts just as long as its sounds.
    double wholeSeconds;
    Sounds sounds;
    // In drawing order: a later line takes over a shared pixel, and the pen must finish at the end
    // of the last one.
    std::vector<Trace> traces;
};

struct Lesson {
    const char* name;
    void (*chapter)(Tutorial&);
    // Used as the digit typed at the menu, as the index into the completion marks and, added to
    // 10, as the menu's screen row. One test finds the other lesson as 3 - item, which holds for
    // the values 1 and 2.
    int item;  // menu item and completion mark cell
    std::vector<Page> pages;
};

// GoogleTest picks this overload up through the namespace of Lesson and prints the lesson's name
// for a parameter, where it would otherwise print a pointer value.
void PrintTo(const Lesson* lesson, std::ostream* os) { *os << lesson->name; }

constexpr std::string_view prompt = "**** SPACE to continue ****";

// Joins lists in reading order, which matters because later pieces overwrite earlier ones. Putting
// banner() before the block's rows is what lets the block cover the banner's left end.
std::vector<Piece> operator+(std::vector<Piece> a, const std::vector<Piece>& b)
{
    // The left operand is a copy, so the caller's list is untouched and the insertion is valid
    // even if both operands are the same vector.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The equation as it stands before a page changes it, on rows 15 to 18 in colour 2. Pages that
// draw over it add their own pieces after these.
std::vector<Piece> banner()
{
    return {{15, 1, equationBanner[0], 2}, {16, 1, equationBanner[1], 2}, {17, 1, equationBanner[2], 2}, {18, 1, equationBanner[3], 2}};
}

// The labels shared by the diagram pages. The three on row 22 adjoin without a gap: Acidotic fills
// columns 25 to 32, the padded 7.4 columns 33 to 42, and the last starts at 43. They are separate
// pieces because each has its own colour.
std::vector<Piece> diagramFrame()
{
    return {{6, 3, "Plasma", 15},          {7, 3, "bicarb.", 15},          {13, 2, "24 mmol", 10},
            {22, 25, "Acidotic", 12},      {22, 33, "       7.4", 10},     {22, 43, "      Alkalotic", 11},
            {23, 37, "plasma pH", 15}};
}

// On the first page the block's left-over rows 14 to 18 replace the first 13 columns of the
// banner, and the red block above them has colour 20, which is 4 blinking. Both diagram pages
// begin with the same line from {320, 175}; on the second its tones are not repeated, so the 18
// tones belong to the compensation line alone.
const Lesson acidosis{
    "RespiratoryAcidosis",
    respiratoryAcidosisChapter,
    1,
    {
        {"mechanism", false, 8, 15,
         std::vector<Piece>{
             {1, 1, "                             RESPIRATORY ACIDOSIS", 15},
             {3, 1, "     Respiratory failure means that Carbon Dioxide elimination is reduced.", 15},
             {5, 1, "                  Consequently the pCO2 rises in the tissues.", 15},
         } + banner() +
             std::vector<Piece>{
                 {20, 1, "reduced ventilation", 15},
                 // Every row the block climbed through keeps its bottom row.
                 {14, 1, " █▄▄▄ █▄▄█ █▄", 2},
                 {15, 1, " █▄▄▄ █▄▄█ █▄", 2},
                 {16, 1, " █▄▄▄ █▄▄█ █▄", 2},
                 {17, 1, " █▄▄▄ █▄▄█ █▄", 2},
                 {18, 1, " █▄▄▄ █▄▄█ █▄", 2},
                 {10, 1, " █▀▀▀ █▀▀█   ", 20},
                 {11, 1, " █    █  █ ▄▄", 20},
                 {12, 1, " █    █  █ ▄█", 20},
                 {13, 1, " █▄▄▄ █▄▄█ █▄", 20},
                 {7, 1, "               This forces the equilibrium to shift to the right.", 15},
                 {12, 27, "--------------------->", 20},
                 {22, 1, "   Therefore [H+] increases (pH falls....an acidosis) and [HCO3-] increases.", 15},
                 {13, 52, "↑                   ↑", 20},
                 {25, 26, prompt, 15},
             },
         35, {}, {}},
        {"cause", false, 8, 15,
         banner() + std::vector<Piece>{
                        {1, 1, "        The CAUSE of respiratory acidosis is therefore:", 15},
                        {3, 1, " 1. A RISE IN pCO2, which leads to a shift in the bicarbonate buffer system", 12},
                        {4, 1, "    equilibrium resulting in:", 12},
                        {13, 6, "↑", 12},
                        {13, 30, "---------------->", 12},
                        {6, 1, " 2. A rise in [H+] and [HCO3-]", 5},
                        {13, 53, "↑                   ↑", 5},
                        {9, 9, " This is shown on a pH/bicarbonate diagram on the next page", 15},
                        {25, 26, prompt, 15},
                    },
         12, {32}, {}},
        {"uncompensated diagram", true, 8, 15,
         diagramFrame() + std::vector<Piece>{{2, 22, "Uncompensated Respiratory Acidosis", 15}, {25, 26, prompt, 15}}, 0,
         {0, 20, 40, +1}, {{{320, 175}, {280, 155}, 12}}},
        {"compensation", false, 1, 15,
         std::vector<Piece>{
             {1, 1, "                       COMPENSATION for Respiratory Acidosis", 15},
             {3, 1, "    Faced with a fall in pH (a rise in [H+]) the KIDNEY SECRETES MORE H+.", 15},
         } + banner() +
             std::vector<Piece>{
                 {20, 68, " excreted ", 15},
                 {20, 78, "↓", 30},
                 {5, 1, " This tends to restore the pH towards normal, but the secretion of H+ by the", 15},
                 {6, 1, " kidney causes plasma bicarbonate to rise.", 15},
                 {13, 52, "↑", 30},
                 {8, 1, " (This relationship between renal H+ secretion and plasma bicarbonate levels", 7},
                 {9, 1, " is explained more fully in the verdan tutorial).", 7},
                 {22, 1, "     On the pH/bicarbonate diagram we can now show RENAL COMPENSATION.", 15},
                 {25, 26, prompt, 15},
             },
         26, {}, {}},
        {"compensation diagram", true, 8, 15,
         diagramFrame() + std::vector<Piece>{{2, 18, "Renal compensation ", 10},
                                              {2, 37, "for ", 15},
                                              {2, 41, "Respiratory Acidosis", 12},
                                              {7, 40, "pH restored", 15},
                                              {8, 40, "bicarbonate elevated further", 15},
                                              {25, 26, prompt, 15}},
         0, {0, 18, 40, +1}, {{{320, 175}, {280, 155}, 12}, {{280, 155}, {316, 137}, 10}}},
        {"causes", true, 1, 15,
         {
             {5, 1, "   Respiratory Acidosis may be caused by any factor impairing ventilation:", 15},
             {10, 1, "   Bronchitis and emphysema ", 14},
             {12, 1, "       Airway obstrucion (foreign body, tumour, constriction as in asthma)", 14},
             {14, 1, "          Damage or depression to brainstem respiratory centre, eg morphine", 14},
             {25, 26, prompt, 14},
         },
         16, {}, {}},
    }};

// Row 16 of the wiped block is given twice on purpose: 13 green blanks first, then the small CO2
// over the first eight, which leaves five green blanks. The blanks have to be listed because a
// cell's foreground is compared even under a space, and the page's own blanks have colour 15. Both
// disturbance and tones run opposite to acidosis: down and to the right, with values falling from
// 59 to 40.
const Lesson alkalosis{
    "RespiratoryAlkalosis",
    respiratoryAlkalosisChapter,
    2,
    {
        {"mechanism", false, 8, 15,
         std::vector<Piece>{
             {1, 1, "                             RESPIRATORY ALKALOSIS", 15},
             {3, 1, "   If ventilation increases above normal, CO2 will be lost at a greater rate.", 15},
             {5, 1, "                  Consequently the pCO2 falls in the tissues.", 15},
         } + banner() +
             std::vector<Piece>{
                 // The wiped block: green blanks, and the small CO2 on row 16.
                 {15, 1, "             ", 2},
                 {16, 1, "             ", 2},
                 {17, 1, "             ", 2},
                 {18, 1, "             ", 2},
                 {19, 1, "             ", 2},
                 {16, 1, "     CO2", 2},
                 {7, 1, "               This forces the equilibrium to shift to the left.", 15},
                 {12, 27, "<---------------------", 20},
                 {22, 1, "   Therefore [H+] decreases (pH rises....an alkalosis) and [HCO3-] decreases.", 15},
                 {20, 52, "↓                   ↓", 20},
                 {25, 26, prompt, 15},
             },
         30, {}, {}},
        {"cause", false, 8, 15,
         banner() + std::vector<Piece>{
                        {1, 1, "        The CAUSE of respiratory alkalosis is therefore:", 15},
                        {3, 1, " 1. A FALL IN pCO2, which leads to a shift in the bicarbonate buffer system", 12},
                        {4, 1, "    equilibrium resulting in:", 12},
                        {20, 6, "↓", 12},
                        {13, 31, "<--------------", 12},
                        {6, 1, " 2. A fall in [H+] and [HCO3-]", 5},
                        {20, 53, "↓                  ↓", 5},
                        {9, 9, " This is shown on a pH/bicarbonate diagram on the next page", 15},
                        {25, 26, prompt, 15},
                    },
         12, {30}, {}},
        {"uncompensated diagram", true, 8, 15,
         diagramFrame() + std::vector<Piece>{{2, 22, "Uncompensated Respiratory Alkalosis", 15}, {25, 26, prompt, 15}}, 0,
         {0, 20, 60, -1}, {{{320, 175}, {360, 195}, 11}}},
        {"compensation", false, 1, 15,
         std::vector<Piece>{
             {1, 1, "                       COMPENSATION for Respiratory Alkalosis", 15},
             {3, 1, "    Faced with a rise in pH (a fall in [H+]) the KIDNEY SECRETES LESS H+.", 15},
         } + banner() +
             std::vector<Piece>{
                 {13, 68, " retained ", 15},
                 // Row 5 stays blank: the explanation did not fit after column 78.
                 {6, 1, " This tends to restore the pH towards normal, but reduced H+ secretion by the", 15},
                 {7, 1, "  kidney reduces the reabsorption and manufacture of bicarbonate. Therefore", 15},
                 {8, 1, "                           plasma HCO3- falls", 15},
                 {20, 52, "↓", 30},
                 {10, 1, " (This relationship between renal H+ secretion and plasma bicarbonate levels", 7},
                 {11, 1, " is explained more fully in the verdan tutorial).", 7},
                 {22, 1, "     On the pH/bicarbonate diagram we can now show RENAL COMPENSATION.", 15},
                 {25, 26, prompt, 15},
             },
         26, {}, {}},
        {"compensation diagram", true, 8, 15,
         diagramFrame() + std::vector<Piece>{{2, 18, "Renal compensation ", 10},
                                              {2, 37, "for ", 15},
                                              {2, 41, "Respiratory Alkalosis", 11},
                                              {18, 40, "pH restored", 15},
                                              {19, 40, "bicarbonate depressed further", 15},
                                              {25, 26, prompt, 15}},
         0, {0, 18, 60, -1}, {{{320, 175}, {360, 195}, 11}, {{360, 195}, {324, 213}, 10}}},
        {"causes", true, 1, 15,
         {
             {5, 1, "   Respiratory Alkalosis is associated with increased ventilation:", 15},
             {10, 1, "   Fever and damage to the pontine brainstem area ", 14},
             {12, 1, "       Hysterical overbreathing", 14},
             {14, 1, "          Ascent to high altitudes (10,000 ft or more) where the low pO2 drives", 14},
             {15, 1, "          respiration via hypoxic stimuli to the peripheral chemoreceptors.", 14},
             {16, 1, "          This leads to normal arterial pO2 but pCO2 is reduced.", 14},
             {25, 26, prompt, 14},
         },
         16, {}, {}},
    }};

// ---------------------------------------------------------------------------
// Playing a lesson from the state the main menu leaves.

struct PromptShot {
    // A copy, since the lesson goes on drawing on the live screen once the prompt is answered.
    Screen screen;
    Nanos at;
    // The length of the sound log at this prompt. It ends this page's range of sounds and begins
    // the next page's, so page p owns the items from the previous shot's count up to, but not
    // including, this one.
    std::size_t soundsSoFar;
};

// Everything the timing, sound and layout tests need from one run, kept after the host and the
// tutorial that produced it are gone.
struct Playthrough {
    std::vector<PromptShot> prompts;
    std::vector<SoundItem> sounds;
    Nanos end;
};

// `hurry` presses a key at that virtual time, to cut a wait short.
Playthrough play(const Lesson& lesson, Nanos hurry = Nanos(-1))
{
    Run r;
    r.t.setMode(ScreenMode::Text);
    r.t.setColor(15, 1);
    r.t.clear();
    // The default of -1 stands for no key. The key is queued before the lesson starts, so its time
    // counts from the start of the first page.
    if (hurry >= Nanos(0)) r.host.pressAt(hurry, "x");
    Playthrough out;
    // Each idle moment is taken to be a continue prompt and is answered at once. The callback does
    // not check this itself; a stop anywhere else shows up as a wrong number of shots or a wrong
    // screen. It refers to locals by reference, which is fine because the chapter runs to its end
    // inside this function.
    r.host.onIdle = [&](HeadlessHost& h) {
        // Recorded before the space is pressed, so that screen, time and sound count all belong to
        // the page still waiting.
        out.prompts.push_back({r.t.screen(), h.now(), r.t.speaker().log().size()});
        h.press(" ");
    };
    lesson.chapter(r.t);
    // Copied after the chapter returns, so that sounds given after the last prompt would be
    // included and could be noticed.
    out.sounds = r.t.speaker().log();
    out.end = r.host.now();
    return out;
}

// Plays both lessons once, on the first call, and lets the tests share the results. The lesson is
// recognised by its address, so callers must pass acidosis or alkalosis itself; a copy of acidosis
// would get the alkalosis run.
const Playthrough& unhurried(const Lesson& lesson)
{
    static const Playthrough a = play(acidosis), b = play(alkalosis);
    return &lesson == &acidosis ? a : b;
}

// Puts a cell into words for a failure message. The colours are cast to int because a stream would
// write a byte-sized number as a character.
std::string describe(const TextCell& c)
{
    std::ostringstream o;
    std::string glyph;
    appendUtf8(glyph, cp437ToUnicode(c.ch));
    o << "'" << glyph << "' fg " << int(c.fg) << " bg " << int(c.bg) << (c.blink ? " blinking" : "");
    return o.str();
}

// Every cell of the screen against the page's pieces; blanks elsewhere.
::testing::AssertionResult laidOutAs(const Screen& s, const Page& page)
{
    // On a graphics page the cells keep background 0 and do not blink; the page's background is
    // the look of colour 0 and is checked through the palette instead. In Text mode the background
    // is reduced modulo 8, so the 8 in the tables is stored in the cell as 0.
    const TextCell blank = page.graphics ? TextCell{' ', static_cast<std::uint8_t>(page.blankColour), 0, false}
                                         : TextCell{' ', static_cast<std::uint8_t>(page.blankColour % 16),
                                                    static_cast<std::uint8_t>(page.background % 8), page.blankColour >= 16};
    // The expected screen, row after row, starting out blank. Cells that no piece covers stay that
    // way, so stray text from an earlier page is caught too.
    std::vector<TextCell> want(Screen::rows * Screen::columns, blank);
    for (const Piece& p : page.pieces) {
        // One byte per glyph after conversion, which is what allows the byte index to serve as the
        // column offset.
        const std::string bytes = utf8ToCp437(p.text);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const int column = p.column + static_cast<int>(i);
            // Stops here because the index below would otherwise carry the rest of the text onto
            // the start of the next row.
            if (column > Screen::columns) return ::testing::AssertionFailure() << "piece runs off row " << p.row;
            TextCell& c = want[static_cast<std::size_t>((p.row - 1) * Screen::columns + column - 1)];
            c.ch = static_cast<std::uint8_t>(bytes[i]);
            c.fg = static_cast<std::uint8_t>(p.colour % 16);
            c.bg = page.graphics ? 0 : static_cast<std::uint8_t>(page.background % 8);
            // Colour 30 becomes foreground 14 with blink set in Text mode. A graphics cell is
            // never expected to blink.
            c.blink = !page.graphics && p.colour >= 16;
        }
    }
    std::ostringstream diff;
    int wrong = 0;
    for (int row = 1; row <= Screen::rows; ++row)
        for (int column = 1; column <= Screen::columns; ++column) {
            const TextCell& got = s.cell(row, column);
            const TextCell& expected = want[static_cast<std::size_t>((row - 1) * Screen::columns + column - 1)];
            if (got == expected) continue;
            // Counts all differing cells but describes just the first twelve, to keep the message
            // readable when a whole page is off.
            if (++wrong <= 12)
                diff << "\n  row " << row << " column " << column << ": " << describe(got) << ", want " << describe(expected);
        }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " cells differ" << diff.str() << "\nscreen:\n" << screenText(s);
}

// The exact pixels of a line that moves two across for one up or down. From {320, 175} to {280,
// 155} there are 20 steps: (320,175), (319,174), (318,174), (317,173) and so on to (280,155), 41
// pixels in all.
std::set<std::pair<int, int>> staircase(const Trace& line)
{
    const int dx = line.to.x > line.from.x ? 1 : -1;
    const int dy = line.to.y > line.from.y ? 1 : -1;
    const int steps = std::abs(line.to.y - line.from.y);
    std::set<std::pair<int, int>> pixels;
    // The pixels at the whole steps, both ends included, hence the <= in the condition.
    for (int k = 0; k <= steps; ++k) pixels.insert({line.from.x + 2 * k * dx, line.from.y + k * dy});
    // The pixel between two whole steps lies on the row of the step to come, which is why y uses k
    // + 1. Using k would give a different staircase with the same ends.
    for (int k = 0; k < steps; ++k) pixels.insert({line.from.x + (2 * k + 1) * dx, line.from.y + (k + 1) * dy});
    return pixels;
}

// Collects one colour strictly inside the plot area. The limits keep out the captions in the same
// colours: row 2 ends at y 27, row 22 begins at y 294, and the 24 mmol label ends at x 63. Texts
// that do stand inside, such as pH restored, have colour 15, which the caller does not ask for.
std::set<std::pair<int, int>> interiorPixelsOf(const Screen& s, int colour)
{
    std::set<std::pair<int, int>> found;
    for (int y = 71; y <= 279; ++y)
        for (int x = 81; x <= 559; ++x)
            if (s.pixel(x, y) == colour) found.insert({x, y});
    return found;
}

// Spells a page's sounds out as pairs of frequency and length in steps, with frequency 0 for a
// rest. Twenty tones give 80 pairs, since each tone of 66 steps is followed by three rests of 60,
// or 246 steps a tone.
std::vector<std::pair<int, std::int64_t>> expectedSounds(const Sounds& page)
{
    std::vector<std::pair<int, std::int64_t>> out;
    for (int i = 0; i < page.rests; ++i) out.push_back({0, 60});
    for (int i = 1; i <= page.tones; ++i) {
        out.push_back({page.firstTone + page.toneStep * i, 66});
        for (int j = 0; j < 3; ++j) out.push_back({0, 60});
    }
    return out;
}

// Adds the lengths of the items from the first index up to, but not including, the second. Any gap
// between items is not counted, so the result is sounding and resting time only.
std::int64_t stepsOf(const std::vector<SoundItem>& items, std::size_t from, std::size_t to)
{
    std::int64_t steps = 0;
    for (std::size_t i = from; i < to; ++i) steps += items[i].end - items[i].start;
    return steps;
}

double secondsOf(Nanos n) { return std::chrono::duration<double>(n).count(); }

// ---------------------------------------------------------------------------
// One lesson at a time, both lessons.

struct RespiratoryLesson : ::testing::TestWithParam<const Lesson*> {};

// Compares screen, mode and palette at each prompt of the undisturbed run.
TEST_P(RespiratoryLesson, EveryPageStopsAtItsPromptLaidOutAsWritten)
{
    const Lesson& lesson = *GetParam();
    const Playthrough& run = unhurried(lesson);
    // Fatal on a mismatch, because the loop below uses the same index for prompts and pages.
    ASSERT_EQ(run.prompts.size(), lesson.pages.size());
    for (std::size_t p = 0; p < lesson.pages.size(); ++p) {
        const Page& page = lesson.pages[p];
        const Screen& s = run.prompts[p].screen;
        SCOPED_TRACE(page.name);
        EXPECT_EQ(s.mode(), page.graphics ? ScreenMode::Graphics : ScreenMode::Text);
        EXPECT_TRUE(laidOutAs(s, page));
        // Text pages carry their background in the cells, which laidOutAs has already compared;
        // the palette entry matters for graphics pages.
        if (page.graphics) {
            EXPECT_EQ(s.palette()[0], page.background);
        }
    }
}

TEST_P(RespiratoryLesson, TextOnTheGraphicsScreenOwnsItsCells)
{
    // A text cell on the graphics screen holds only its glyph and colour 0:
    // no caption, label or prompt lies across a line or the border.
    const Lesson& lesson = *GetParam();
    // The shared run again. The loops here compare pixels, which the cell comparison cannot do.
    const Playthrough& run = unhurried(lesson);
    for (std::size_t p = 0; p < lesson.pages.size(); ++p) {
        const Page& page = lesson.pages[p];
        if (!page.graphics) continue;
        const Screen& s = run.prompts[p].screen;
        SCOPED_TRACE(page.name);
        for (const Piece& piece : page.pieces) {
            // Measured after conversion, as the UTF-8 length would be too wide for glyphs outside
            // ASCII.
            const int length = static_cast<int>(utf8ToCp437(piece.text).size());
            // The first shows that the glyphs were really drawn, the second that another colour
            // lies in the cells. Colours are compared unreduced, so graphics pieces need a colour
            // below 16.
            bool inked = false, foreign = false;
            // A cell is 8 pixels wide and 14 high, so row 25, column 26 covers y 336 to 349 and x
            // 200 to 207.
            for (int y = (piece.row - 1) * 14; y < piece.row * 14; ++y)
                for (int x = (piece.column - 1) * 8; x < (piece.column - 1 + length) * 8; ++x) {
                    const int v = s.pixel(x, y);
                    inked = inked || v == piece.colour;
                    foreign = foreign || (v != 0 && v != piece.colour);
                }
            // Needs at least one lit pixel, so a piece made only of spaces could not be listed on
            // a graphics page.
            EXPECT_TRUE(inked) << piece.text;
            EXPECT_FALSE(foreign) << piece.text;
        }
    }
}

TEST_P(RespiratoryLesson, DiagramPagesTraceExactlyTheirLines)
{
    const Lesson& lesson = *GetParam();
    const Playthrough& run = unhurried(lesson);
    for (std::size_t p = 0; p < lesson.pages.size(); ++p) {
        const Page& page = lesson.pages[p];
        // Leaves out the text pages and also the causes page, which is in graphics mode but has no
        // diagram.
        if (page.traces.empty()) continue;
        const Screen& s = run.prompts[p].screen;
        SCOPED_TRACE(page.name);
        // A later line wins where two meet (the compensation starts on the
        // far end of the disturbance).
        std::map<std::pair<int, int>, int> want;
        // On the compensation page of acidosis the pixel (280,155) is first set to 12 and then to
        // 10, so it is expected in the second line's colour and missing from the first's.
        for (const Trace& line : page.traces)
            for (const auto& px : staircase(line)) want[px] = line.colour;
        // All three line colours are checked on each diagram. For a colour the page does not use
        // the expected set is empty, so any pixel of it inside the plot fails the test.
        for (int colour : {10, 11, 12}) {
            std::set<std::pair<int, int>> expected;
            for (const auto& [px, c] : want)
                if (c == colour) expected.insert(px);
            EXPECT_EQ(interiorPixelsOf(s, colour), expected) << "colour " << colour;
        }
        // What the first step left of the white normal point.
        for (int y = 174; y <= 176; ++y)
            for (int x = 319; x <= 321; ++x)
                if (!want.count({x, y})) {
                    // The three by three square is centred on (320,175), where the first line
                    // starts. That line covers the centre and one corner, (319,174) for acidosis
                    // or (321,176) for alkalosis, and the other seven pixels must still be white.
                    EXPECT_EQ(s.pixel(x, y), 15) << x << "," << y;
                }
        // The pen position shows which line was drawn last and that it ran to its full length,
        // since drawing the same pixels from the other end would leave it elsewhere.
        EXPECT_EQ(s.pen().x, page.traces.back().to.x);
        EXPECT_EQ(s.pen().y, page.traces.back().to.y);
    }
}

TEST_P(RespiratoryLesson, EachPageGivesTheSpeakerItsTonesAndRestsInOrder)
{
    const Lesson& lesson = *GetParam();
    const Playthrough& run = unhurried(lesson);
    std::size_t from = 0;
    for (std::size_t p = 0; p < lesson.pages.size(); ++p) {
        SCOPED_TRACE(lesson.pages[p].name);
        // The range runs from the previous prompt's count to this one's, so a sound given one page
        // too early or too late appears in the wrong list.
        const std::size_t to = run.prompts[p].soundsSoFar;
        std::vector<std::pair<int, std::int64_t>> got;
        for (std::size_t i = from; i < to; ++i) got.push_back({run.sounds[i].frequency, run.sounds[i].end - run.sounds[i].start});
        EXPECT_EQ(got, expectedSounds(lesson.pages[p].sounds));
        // One queue: each item starts where the one before it ended.
        for (std::size_t i = from + 1; i < to; ++i) EXPECT_EQ(run.sounds[i].start, run.sounds[i - 1].end) << i;
        from = to;
    }
    // After the loop, from holds the count at the last prompt, so a longer log means something was
    // queued afterwards.
    EXPECT_EQ(run.sounds.size(), from) << "nothing sounds after the last prompt";
}

TEST_P(RespiratoryLesson, PagesWaitTheirWholeSecondsBesideTheSounds)
{
    const Lesson& lesson = *GetParam();
    const Playthrough& run = unhurried(lesson);
    Nanos start{0};
    std::size_t from = 0;
    for (std::size_t p = 0; p < lesson.pages.size(); ++p) {
        SCOPED_TRACE(lesson.pages[p].name);
        // Measured from prompt to prompt. That equals the page's own length because the previous
        // prompt was answered at the same virtual moment it appeared.
        const double page = secondsOf(run.prompts[p].at - start);
        // Steps turned into seconds. Taking this away leaves the waits, so a page of tones alone
        // should come out near 0.
        const double sound = static_cast<double>(stepsOf(run.sounds, from, run.prompts[p].soundsSoFar)) * stepSeconds;
        // Whole seconds are counted in rounded clock ticks, each wait from
        // the tick in progress: a page lands within a few ticks of its
        // seconds, far from the next whole second.
        EXPECT_NEAR(page - sound, lesson.pages[p].wholeSeconds, 0.15) << "page " << page << " s, sound " << sound << " s";
        start = run.prompts[p].at;
        from = run.prompts[p].soundsSoFar;
    }
    // Answering the last prompt takes no virtual time, so any difference means a wait was left
    // after it.
    EXPECT_EQ(run.end, run.prompts.back().at) << "the lesson ends at its last prompt";
}

TEST_P(RespiratoryLesson, AKeyInAWaitCutsThatWaitOnlyAndThePromptStillStops)
{
    const Lesson& lesson = *GetParam();
    const Playthrough& calm = unhurried(lesson);
    // Page 1 waits 4, 4 and then 8 seconds from 8.0 s: a key at 10 s cuts
    // the 8-second wait by 6 seconds and nothing else.
    const Playthrough hurried = play(lesson, seconds(10));
    ASSERT_EQ(hurried.prompts.size(), lesson.pages.size());
    // The wait would have lasted from 8 to 16 s, so the key at 10 s saves 16 - 10 = 6 seconds.
    EXPECT_NEAR(secondsOf(hurried.prompts[0].at), secondsOf(calm.prompts[0].at) - 6.0, 0.06);
    // Cutting a wait must not skip any drawing, so the page has to look the same as in the calm
    // run.
    EXPECT_TRUE(laidOutAs(hurried.prompts[0].screen, lesson.pages[0]));
    // Compares the time between prompts and not the prompt times, as these all come about 6
    // seconds earlier in the hurried run.
    for (std::size_t p = 1; p < lesson.pages.size(); ++p)
        EXPECT_NEAR(secondsOf(hurried.prompts[p].at - hurried.prompts[p - 1].at),
                    secondsOf(calm.prompts[p].at - calm.prompts[p - 1].at), 0.06)
            << lesson.pages[p].name;
}

// Checks the lesson's total length and prints it, so the figures can be read from the test log
// even when the test passes. For acidosis the whole seconds come to 35 + 12 + 26 + 16 = 89, for
// alkalosis to 84.
TEST_P(RespiratoryLesson, LengthWithPromptsAnsweredAtOnce)
{
    const Lesson& lesson = *GetParam();
    const Playthrough& run = unhurried(lesson);
    double whole = 0;
    for (const Page& page : lesson.pages) whole += page.wholeSeconds;
    const double sound = static_cast<double>(stepsOf(run.sounds, 0, run.sounds.size())) * stepSeconds;
    const double length = secondsOf(run.end);
    std::printf("%s: %.3f s virtual; whole-second waits %.0f s, rests and tones %.3f s\n", lesson.name, length, whole, sound);
    // Wider than the limit for one page, because small rounding differences can add up over six
    // pages.
    EXPECT_NEAR(length, whole + sound, 0.3);
}

// Passes the addresses of the two tables themselves, which unhurried relies on. The names become
// part of the test names, so they must be plain letters and digits.
INSTANTIATE_TEST_SUITE_P(Lessons, RespiratoryLesson, ::testing::Values(&acidosis, &alkalosis),
                         [](const auto& param) { return std::string(param.param->name); });

// ---------------------------------------------------------------------------
// The whole program: menu choice, completion marks and the menu key.

bool atMenuPrompt(const Screen& s) { return s.mode() == ScreenMode::Text && s.typing(); }

// When the menu key goes down in the run that should not finish: `delay`
// after the key that answered prompt `prompt` (0: the menu choice), or, with
// a negative delay, instead of that key.
struct MenuKeyAt {
    const char* name;
    const Lesson* lesson;
    // Counted from 1 within the interrupted run. With a delay of zero or more the key lands after
    // this prompt, so prompt 1 with 3.0 means three seconds into page 2.
    int prompt;
    double delay;
    // With 1 the mark is already set when the interrupted run starts, which tests that leaving
    // early does not clear it.
    int completeRunsBefore = 0;
};

void PrintTo(const MenuKeyAt& key, std::ostream* os) { *os << key.name; }

struct ProgramRun {
    // Goes back to zero at each menu choice, so it speaks of the last run alone.
    int promptsInLastRun = 0;
    // Stays at -1 if the key was never sent, which the test checks before it subtracts times.
    Nanos menuKeyAt{-1};
    Nanos menuBackAt{-1};
    Screen menu;
    // Thirteen places, so that a cell number from 1 to 12 can be used as the index directly.
    std::array<char, 13> marks{};
};

// Plays `completeRuns` full lessons from the menu, then, if `key` is given,
// one more run cut short by the menu key; stops at the menu that follows.
ProgramRun runProgram(const Lesson& lesson, int completeRuns, const MenuKeyAt* key)
{
    Run r;
    ProgramRun out;
    // The interrupted run counts as one more choice from the menu, after the complete ones.
    const int runs = completeRuns + (key ? 1 : 0);
    int menus = 0;
    bool chosen = false;
    // Runs whenever the program waits for a key, and tells the situations apart by the screen: the
    // menu, the title notice or a lesson's prompt. The counters outside it carry the progress from
    // one stop to the next.
    r.host.onIdle = [&](HeadlessHost& h) {
        const Screen& s = r.t.screen();
        if (atMenuPrompt(s)) {
            // The menu is seen once before each run, so the one after the last run has number runs
            // + 1. With one complete run and one cut short, the third menu ends the play.
            if (++menus > runs) {
                out.menuBackAt = h.now();
                out.menu = s;
                // The program would go on waiting at its menu, so the exception is what leaves it.
                // Time and screen are stored first.
                throw HarnessStop{};
            }
            h.press(std::string(1, static_cast<char>('0' + lesson.item)));
            h.press("\r");
            out.promptsInLastRun = 0;
            chosen = true;
            // There is no prompt before the first page, so prompt 0 is handled here, with the
            // delay counted from the menu choice.
            if (key && menus == runs && key->prompt == 0) {
                out.menuKeyAt = h.now() + seconds(key->delay);
                h.pressAt(out.menuKeyAt, functionKey(10));
            }
            return;
        }
        ASSERT_TRUE(Run::atContinuePrompt(s)) << screenText(s);
        // Before the first menu choice a continue prompt belongs to the title screen and must not
        // be counted as one of the lesson's.
        if (!chosen) {  // the title screen's notice
            h.press(" ");
            return;
        }
        // Raised before the comparison below, so the first page's prompt is number 1.
        ++out.promptsInLastRun;
        if (key && menus == runs && key->prompt == out.promptsInLastRun) {
            // The menu key takes the place of the space. Returning here matters, since a space
            // sent as well would also answer the prompt.
            if (key->delay < 0) {
                out.menuKeyAt = h.now();
                h.press(functionKey(10));
                return;
            }
            // The key is queued for later and the space below still answers the prompt, so the
            // lesson is inside the following page when the key arrives.
            out.menuKeyAt = h.now() + seconds(key->delay);
            h.pressAt(out.menuKeyAt, functionKey(10));
        }
        h.press(" ");
    };
    // The predicate refuses every screen, which leaves the callback's exception as the intended
    // end; stopped must then be true.
    const bool stopped = r.runUntilIdle([](Tutorial& t) { runTutorial(t); }, [](const Screen&) { return false; });
    EXPECT_TRUE(stopped);
    out.marks = r.t.completionMarks;
    return out;
}

// Item 1 stands on row 11 of the menu and item 2 on row 12.
std::string menuItemRow(const Screen& menu, int item) { return rowText(menu, 10 + item); }

struct CompleteRuns : ::testing::TestWithParam<const Lesson*> {};

// Looks at the marks in memory and at the menu drawn from them, for this lesson and for the other
// one.
TEST_P(CompleteRuns, TheEndSetsTheMarkAndASecondRunLeavesIt)
{
    const Lesson& lesson = *GetParam();
    // The second round catches a mark that is toggled instead of set.
    for (int runs : {1, 2}) {
        SCOPED_TRACE(runs);
        const ProgramRun run = runProgram(lesson, runs, nullptr);
        EXPECT_EQ(run.promptsInLastRun, 6);
        // All twelve cells are checked, so a lesson that also marks a neighbour's cell fails.
        for (int cell = 1; cell <= 12; ++cell)
            EXPECT_EQ(run.marks[static_cast<std::size_t>(cell)], cell == lesson.item ? completionMark : ' ') << cell;
        EXPECT_NE(menuItemRow(run.menu, lesson.item).find("☺"), std::string::npos) << screenText(run.menu);
        // With items 1 and 2, 3 - item names the other lesson, whose row must not show the sign.
        EXPECT_EQ(menuItemRow(run.menu, 3 - lesson.item).find("☺"), std::string::npos) << screenText(run.menu);
    }
}

INSTANTIATE_TEST_SUITE_P(Lessons, CompleteRuns, ::testing::Values(&acidosis, &alkalosis),
                         [](const auto& param) { return std::string(param.param->name); });

struct MenuKey : ::testing::TestWithParam<MenuKeyAt> {};

TEST_P(MenuKey, BringsTheMenuBackAtOnceAndLeavesTheMarkAsItWas)
{
    const MenuKeyAt& key = GetParam();
    const ProgramRun run = runProgram(*key.lesson, key.completeRunsBefore, &key);
    // Fatal, because with the key unsent the time would be -1 and the difference below would mean
    // nothing.
    ASSERT_GE(run.menuKeyAt, Nanos(0));
    ASSERT_GE(run.menuBackAt, run.menuKeyAt);
    // At once in a wait or at a prompt; after the rest or tone in progress
    // on a traced step.
    EXPECT_LT(secondsOf(run.menuBackAt - run.menuKeyAt), 0.25);
    // The count includes the prompt at which the key was sent or timed. For prompt 2 with a delay
    // of 3 seconds, two prompts are counted and page 3 must be left before it reaches its own.
    EXPECT_EQ(run.promptsInLastRun, key.prompt) << "no prompt after the menu key";
    const char before = key.completeRunsBefore > 0 ? completionMark : ' ';
    EXPECT_EQ(run.marks[static_cast<std::size_t>(key.lesson->item)], before);
    EXPECT_NE(rowText(run.menu, 9).find("SELECT AN ACID/BASE DISTURBANCE."), std::string::npos) << screenText(run.menu);
    // Compared as two truths, so the sign must be there after an earlier complete run and must be
    // absent without one.
    EXPECT_EQ(menuItemRow(run.menu, key.lesson->item).find("☺") != std::string::npos, key.completeRunsBefore > 0);
}

// The delays are tied to the pages' timing and need another look when that changes. 20.5 s after
// the menu choice falls on page 1, past its opening 16 seconds of waits and before its 35 or 30
// are over, while 6.0 s after prompt 5 falls within the 16 seconds of the causes page.
INSTANTIATE_TEST_SUITE_P(
    Steps, MenuKey,
    ::testing::Values(MenuKeyAt{"AcidosisInTheFirstWait", &acidosis, 0, 2.0},
                      MenuKeyAt{"AcidosisWhileTheCo2Climbs", &acidosis, 0, 20.5},
                      MenuKeyAt{"AcidosisDuringTheDashArrow", &acidosis, 1, 3.0},
                      MenuKeyAt{"AcidosisDuringTheTracedDisturbance", &acidosis, 2, 3.0},
                      MenuKeyAt{"AcidosisAtTheCompensationDiagramPrompt", &acidosis, 5, -1},
                      MenuKeyAt{"AcidosisAtTheLastPrompt", &acidosis, 6, -1},
                      MenuKeyAt{"AcidosisAfterACompleteRun", &acidosis, 4, 2.5, 1},
                      MenuKeyAt{"AlkalosisWhileTheCo2IsWiped", &alkalosis, 0, 20.5},
                      MenuKeyAt{"AlkalosisDuringTheDashArrow", &alkalosis, 1, 3.0},
                      MenuKeyAt{"AlkalosisDuringTheTracedCompensation", &alkalosis, 4, 2.0},
                      MenuKeyAt{"AlkalosisInTheCausesWaits", &alkalosis, 5, 6.0},
                      MenuKeyAt{"AlkalosisAtTheLastPrompt", &alkalosis, 6, -1},
                      MenuKeyAt{"AlkalosisAfterACompleteRun", &alkalosis, 6, -1, 1}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace acidbase::test
