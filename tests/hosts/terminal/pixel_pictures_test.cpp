#include "hosts/terminal/pixel_pictures.hpp"
#include "hosts/terminal/kitty_terminal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>


namespace acidbase::terminal {
namespace {

using namespace acidbase::test;

constexpr int W = Screen::width, H = Screen::height;

// A graphics page: border, a filled label, text, on dark blue.
IndexedPicture diagramPage()
{
    Screen s;
    s.setMode(ScreenMode::Graphics);
    s.setColor(15, 8);
    s.drawBox(0, 0, 639, 349, 14);
    s.drawBox(100, 60, 540, 300, 10);
    s.locate(2, 22);
    s.printText("pH 7.4, bicarbonate 24 mmol/l");
    // Starts at (320, 175) in colour 12 and draws 20 up, then 30 to the left.
    s.drawFigure("BM320,175C12U20L30");
    return indexedPicture(s);
}

// A traced step: three pixels of light red.
IndexedPicture traced(IndexedPicture p)
{
    // The pixels are (300, 200), (301, 199) and (302, 198), a diagonal over three pixel rows. The
    // picture was taken by value, so the caller's page stays as it was and can serve for
    // comparison.
    for (int i = 0; i < 3; ++i) p.pixels[static_cast<std::size_t>((200 - i) * W + 300 + i)] = 12;
    return p;
}


TEST(PixelPictures, FitsAtASharpZoomOrScalesToTheTighterSide)
{
    struct Case {
        int cw, ch, columns, rows;
        int zoom, columnsOut, rowsOut;
    };
    // Cells of 17x40 give 1360x1000 pixels, room for 640x350 twice, so zoom is 2. Cells of 7x15
    // give 560x375: too narrow for zoom 1, and the width is the tighter side, so the picture is
    // scaled to 80 columns. Cells of 4x6 give 320x150, where the height is tighter (150/350
    // against 320/640), so it is scaled to 25 rows. 0x0 is an unknown cell size and also falls
    // back to 80 columns.
    const std::vector<Case> cases = {
        {8, 14, 80, 25, 1, 0, 0},   {16, 28, 80, 25, 2, 0, 0}, {10, 20, 80, 25, 1, 0, 0}, {17, 40, 80, 25, 2, 0, 0},
        {7, 15, 80, 25, 0, 80, 0},  {9, 13, 80, 25, 0, 0, 25}, {0, 0, 80, 25, 0, 80, 0},  {8, 14, 80, 24, 0, 0, 24},
        // Never beyond 2560x1400, however much room there is.
        {32, 56, 80, 25, 4, 0, 0},  {64, 128, 80, 25, 4, 0, 0}, {24, 42, 80, 25, 3, 0, 0}, {16, 28, 300, 100, 4, 0, 0},
        {4, 6, 80, 25, 0, 0, 25},
    };
    for (const Case& c : cases) {
        const PixelFit f = fitPicture(c.cw, c.ch, c.columns, c.rows);
        EXPECT_TRUE(f.believed) << c.cw << "x" << c.ch;
        EXPECT_EQ(f.zoom, c.zoom) << c.cw << "x" << c.ch;
        EXPECT_EQ(f.columns, c.columnsOut) << c.cw << "x" << c.ch;
        EXPECT_EQ(f.rows, c.rowsOut) << c.cw << "x" << c.ch;
        // At zoom 0 the terminal does the scaling, so there is no pixel size to check.
        if (f.zoom > 0) {
            EXPECT_EQ(f.width, W * f.zoom);
            EXPECT_EQ(f.height, H * f.zoom);
        }
    }
}

TEST(PixelPictures, ACellSizeNoTerminalHasIsNotBelieved)
{
    struct Case {
        int cw, ch;
    };
    // Each side just outside its range, and the answers of broken or hostile terminals.
    const std::vector<Case> cases = {{3, 14}, {65, 28}, {8, 5}, {8, 129}, {1, 1}, {999, 999}, {819, 2621}, {65535, 65535}, {0, 14}, {-8, 14}};
    // A single zero, as in 0x14, is refused, while 0x0 is accepted by the test above as a size not
    // known.
    for (const Case& c : cases) {
        EXPECT_FALSE(fitPicture(c.cw, c.ch, 80, 25).believed) << c.cw << "x" << c.ch;
        EXPECT_FALSE(plausibleCell(c.cw, c.ch)) << c.cw << "x" << c.ch;
    }
    // The limits themselves still count: 4 to 64 wide and 6 to 128 high.
    EXPECT_TRUE(plausibleCell(4, 6));
    EXPECT_TRUE(plausibleCell(64, 128));
}

TEST(PixelPictures, KittyShowsThePageExactlyAndThenOnlyWhatChanged)
{
    KittyPicture k;
    k.setCellSize(16, 28);  // room for zoom 2
    KittyTerminal t;
    const IndexedPicture page = diagramPage();
    const std::string first = k.update(page);
    t.feed(first);
    ASSERT_TRUE(t.placed);
    EXPECT_EQ(t.image.pixels, expected(page, 2).pixels);
    // The cursor is put back where it was.
    EXPECT_TRUE(first.starts_with("\x1b" "7"));
    // The literal is in two parts because \x takes every hex digit that follows: "\x1b8" would be
    // the one number 0x1b8, not an escape and an 8.
    EXPECT_TRUE(first.ends_with("\x1b" "8"));

    // The picture is compared with the last one sent, so the same page again costs no bytes.
    EXPECT_EQ(k.update(page), "");

    const IndexedPicture step = traced(page);
    const std::string edit = k.update(step);
    t.feed(edit);
    EXPECT_EQ(t.image.pixels, expected(step, 2).pixels);
    EXPECT_NE(edit.find("a=f"), std::string::npos);
    EXPECT_LT(edit.size(), 400u) << "a step sends its few pixels, not the page";

    // An edit larger than one chunk.
    IndexedPicture big = step;
    for (int y = 50; y < 250; ++y)
        for (int x = 50; x < 600; ++x) big.pixels[static_cast<std::size_t>(y * W + x)] = static_cast<std::uint8_t>((x * 7 + y * 3) % 16);
    const std::string bigEdit = k.update(big);
    // A chunk has two escapes, one opening and one closing it. Even with the two that save and
    // restore the cursor, more than 4 means more than one chunk.
    EXPECT_GT(std::count(bigEdit.begin(), bigEdit.end(), '\x1b'), 4);
    t.feed(bigEdit);
    EXPECT_EQ(t.image.pixels, expected(big, 2).pixels);

    // A new background colour sends the page again.
    IndexedPicture blue = big;
    // The pixels hold colour numbers and stay the same here, so comparing them alone would miss
    // this change.
    blue.colours[0] = Rgb{0, 0, 170};
    t.feed(k.update(blue));
    EXPECT_EQ(t.image.pixels, expected(blue, 2).pixels);

    // Leaving graphics mode takes it away, once.
    t.feed(k.remove());
    EXPECT_FALSE(t.placed);
    // Nothing is on the screen any more, so there is nothing to delete.
    EXPECT_EQ(k.remove(), "");
    // And it comes back whole.
    t.feed(k.update(blue));
    EXPECT_TRUE(t.placed);
    EXPECT_EQ(t.image.pixels, expected(blue, 2).pixels);
}

// 80 cells of 7 pixels are 560, less than the 640 of the page. The page therefore goes out at zoom
// 1 with c=80, and the terminal shrinks it; giving no row count leaves the proportions to the
// terminal.
TEST(PixelPictures, KittyLetsTheTerminalScaleWhatDoesNotFit)
{
    KittyPicture k;
    k.setCellSize(7, 15);
    KittyTerminal t;
    const IndexedPicture page = diagramPage();
    t.feed(k.update(page));
    EXPECT_EQ(t.image.pixels, expected(page, 1).pixels);
    EXPECT_EQ(t.placedColumns, 80);
    EXPECT_EQ(t.placedRows, 0);
    // A new cell size sends it again, now sharp.
    k.setCellSize(8, 16);
    // The page is the same one, yet it has to be sent: the old placement was scaled, and cells of
    // 8x16 have room for zoom 1 without that.
    t.feed(k.update(page));
    EXPECT_EQ(t.placedColumns, 0);
    EXPECT_EQ(t.image.pixels, expected(page, 1).pixels);
}

// A terminal that understands just what SixelPicture sends.
struct SixelTerminal {
    int cellWidth, cellHeight;
    Canvas screen;
    int strips = 0;
    long sixelPixels = 0;    // pixels drawn, counted again where strips overlap
    int lowestPixelRow = 0;  // one past the lowest pixel row any sixel reached

    SixelTerminal(int width, int height, int cellW, int cellH) : cellWidth(cellW), cellHeight(cellH) { screen.resize(width, height); }

    void feed(std::string_view bytes)
    {
        for (std::size_t at = bytes.find("\x1b" "7\x1b["); at != std::string_view::npos; at = bytes.find("\x1b" "7\x1b[", at)) {
            const std::size_t semi = bytes.find(';', at), h = bytes.find('H', at);
            const int row = std::stoi(std::string(bytes.substr(at + 4, semi - at - 4)));
            const int column = std::stoi(std::string(bytes.substr(semi + 1, h - semi - 1)));
            const std::size_t q = bytes.find("\x1bP0;1;0q", h);
            ASSERT_EQ(q, h + 1);
            const std::size_t end = bytes.find("\x1b\\", q);
            ASSERT_NE(end, std::string_view::npos);
            EXPECT_EQ(bytes.substr(end + 2, 2), "\x1b" "8");
            draw((column - 1) * cellWidth, (row - 1) * cellHeight, bytes.substr(q + 8, end - q - 8));
            ++strips;
            at = end;
        }
    }

    // Leaves i on the first character that is no digit, so the caller steps over the separator
    // itself. Without digits it returns 0 and i does not move.
    static int readNumber(std::string_view s, std::size_t& i)
    {
        int n = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') n = n * 10 + (s[i++] - '0');
        return n;
    }

    void draw(int left, int top, std::string_view s)
    {
        std::array<Rgb, 256> registers{};
        int x = left, band = 0, colour = 0;
        std::size_t i = 0;
        ASSERT_EQ(s[i++], '"');
        EXPECT_EQ(readNumber(s, i), 1);
        ++i;
        EXPECT_EQ(readNumber(s, i), 1);  // square pixels
        ++i;
        const int width = readNumber(s, i);
        ++i;
        const int height = readNumber(s, i);
        sixelPixels += static_cast<long>(width) * height;
        while (i < s.size()) {
            const char ch = s[i++];
            if (ch == '#') {
                colour = readNumber(s, i);
                if (i < s.size() && s[i] == ';') {
                    ++i;
                    EXPECT_EQ(readNumber(s, i), 2);
                    std::array<int, 3> pc{};
                    for (int& v : pc) {
                        ++i;
                        v = readNumber(s, i);
                    }
                    registers[static_cast<std::size_t>(colour)] =
                        Rgb{static_cast<std::uint8_t>(pc[0] * 255 / 100), static_cast<std::uint8_t>(pc[1] * 255 / 100), static_cast<std::uint8_t>(pc[2] * 255 / 100)};
                }
            } else if (ch == '$') {
                x = left;
            } else if (ch == '-') {
                x = left;
                band += 6;
            } else {
                int n = 1;
                char c = ch;
                if (ch == '!') {
                    n = readNumber(s, i);
                    c = s[i++];
                }
                ASSERT_GE(c, 63);
                ASSERT_LE(c, 126);
                for (int k = 0; k < n; ++k, ++x) {
                    for (int b = 0; b < 6; ++b) {
                        if (!(((c - 63) >> b) & 1)) continue;
                        ASSERT_LT(band + b, height) << "a sixel below the strip";
                        const int y = top + band + b;
                        ASSERT_LT(y, screen.height);
                        ASSERT_LT(x, screen.width);
                        ASSERT_LT(x, left + width) << "a sixel right of the strip";
                        screen.at(x, y) = registers[static_cast<std::size_t>(colour)];
                        lowestPixelRow = std::max(lowestPixelRow, y + 1);
                    }
                }
            }
        }
    }
};

// Sixel colours travel as whole percents, and one percent is 2.55 levels, so exact equality cannot
// be asked for: 85 sent as 33 percent comes back as 84. x0 and y0 say where the wanted picture
// begins on the shown canvas.
bool closeTo(const Canvas& shown, const Canvas& want, int x0 = 0, int y0 = 0)
{
    for (int y = 0; y < want.height; ++y) {
        for (int x = 0; x < want.width; ++x) {
            const Rgb a = shown.pixels[static_cast<std::size_t>(y + y0) * shown.width + x + x0];
            const Rgb b = want.pixels[static_cast<std::size_t>(y) * want.width + x];
            if (std::abs(a.r - b.r) > 3 || std::abs(a.g - b.g) > 3 || std::abs(a.b - b.b) > 3) {
                ADD_FAILURE() << "pixel " << x << "," << y;
                // Stops at the first difference, so a shifted picture reports one failure and not
                // one for each pixel.
                return false;
            }
        }
    }
    return true;
}

TEST(PixelPictures, SixelShowsThePageAndResendsOnlyTheRowsThatChanged)
{
    struct Case {
        int cw, ch, columns, rows, zoom;
    };
    for (const Case& c : std::vector<Case>{{10, 20, 80, 25, 1}, {8, 14, 80, 26, 1}, {9, 17, 160, 50, 2}}) {
        SixelPicture p;
        p.setGeometry(c.cw, c.ch, c.columns, c.rows);
        ASSERT_TRUE(p.fits());
        SixelTerminal t(c.cw * c.columns, c.ch * c.rows, c.cw, c.ch);
        const IndexedPicture page = diagramPage();
        t.feed(p.update(page));
        EXPECT_TRUE(closeTo(t.screen, expected(page, c.zoom))) << c.cw << "x" << c.ch;
        // Nothing reaches the last row.
        EXPECT_LE(t.lowestPixelRow, (c.rows - 1) * c.ch);
        EXPECT_EQ(p.update(page), "");

        const int before = t.strips;
        const std::string step = p.update(traced(page));
        t.feed(step);
        EXPECT_TRUE(closeTo(t.screen, expected(traced(page), c.zoom)));
        EXPECT_LE(t.strips - before, 2) << "a step sends the row it is in";
        EXPECT_LT(step.size(), 2000u * static_cast<std::size_t>(c.zoom));
    }
}

// A cursor in the bottom right cell and an arrow in the top left one: an
// edit for each, of its own cell, not of the page between them.
IndexedPicture cursorAndArrow(IndexedPicture p)
{
    for (int x = 632; x < 640; ++x) p.pixels[static_cast<std::size_t>(348 * W + x)] = 15;
    for (int i = 0; i < 5; ++i) p.pixels[static_cast<std::size_t>((3 + i) * W + 3)] = 12;
    return p;
}

TEST(PixelPictures, ACursorInOneCornerAndAnArrowInTheOtherCostTheirCellsNotThePage)
{
    const IndexedPicture page = diagramPage(), changed = cursorAndArrow(page);
    // Kitty: two edits of a few pixels each.
    for (const int zoom : {1, 2, 3}) {
        KittyPicture k;
        k.setCellSize(8 * zoom, 14 * zoom);
        KittyTerminal t;
        t.feed(k.update(page));
        const std::string edit = k.update(changed);
        t.feed(edit);
        EXPECT_EQ(t.image.pixels, expected(changed, zoom).pixels) << "zoom " << zoom;
        std::size_t edits = 0;
        long area = 0;
        for (std::size_t at = edit.find("a=f,i="); at != std::string::npos; at = edit.find("a=f,i=", at + 1)) {
            ++edits;
            const std::size_t s = edit.find(",s=", at), v = edit.find(",v=", at);
            area += std::stol(edit.substr(s + 3)) * std::stol(edit.substr(v + 3));
        }
        EXPECT_EQ(edits, 2u) << "zoom " << zoom;
        EXPECT_LE(area, 2L * 8 * 14 * zoom * zoom) << "zoom " << zoom << ": pixels edited";
    }
    // Sixel: a strip of a cell or two for each, at cell sizes that a screen
    // pixel divides and ones it does not.
    struct Case {
        int cw, ch, columns, rows;
    };
    for (const Case& c : std::vector<Case>{{10, 20, 80, 25}, {8, 14, 80, 26}, {9, 17, 160, 50}, {24, 42, 80, 26}}) {
        SixelPicture p;
        p.setGeometry(c.cw, c.ch, c.columns, c.rows);
        ASSERT_TRUE(p.fits());
        SixelTerminal t(c.cw * c.columns, c.ch * c.rows, c.cw, c.ch);
        t.feed(p.update(page));
        const int strips = t.strips;
        const long pixels = t.sixelPixels;
        t.feed(p.update(changed));
        const int zoom = std::min(c.cw * c.columns / W, c.ch * (c.rows - 1) / H);
        EXPECT_TRUE(closeTo(t.screen, expected(changed, zoom))) << c.cw << "x" << c.ch;
        // A screen row may fall across two strips.
        const int sent = t.strips - strips;
        EXPECT_GE(sent, 2) << c.cw << "x" << c.ch;
        EXPECT_LE(sent, 4) << c.cw << "x" << c.ch;
        EXPECT_LE(t.sixelPixels - pixels, 2L * sent * c.cw * c.ch) << c.cw << "x" << c.ch << ": pixels sent, two cells a strip at most";
    }
}

// A sixel image that touches the bottom row can make a terminal scroll. Here 25 rows of 14 are
// exactly the 350 of the picture, so none is left and update() sends nothing.
TEST(PixelPictures, SixelNeedsARowFreeBelowThePicture)
{
    SixelPicture p;
    p.setGeometry(8, 14, 80, 25);
    EXPECT_FALSE(p.fits());
    EXPECT_EQ(p.update(diagramPage()), "");
}

Screen graphicsScreen()
{
    Screen s;
    s.setMode(ScreenMode::Graphics);
    s.setColor(15, 8);
    s.drawBox(10, 10, 600, 300, 14);
    return s;
}

TEST(PixelScreen, DrawsGraphicsPagesOnlyAndTakesThePictureAwayAfter)
{
    using namespace std::chrono_literals;
    for (const PixelMethod method : {PixelMethod::Kitty, PixelMethod::Sixel}) {
        PixelScreen p(method);
        // PixelScreen takes the columns and rows first and the cell size after them, the reverse
        // of SixelPicture. All four are ints, so the compiler does not notice a swap.
        p.setGeometry(80, 26, 8, 14);
        Screen text;
        EXPECT_FALSE(p.drawsPixels(ScreenMode::Text));
        EXPECT_EQ(p.leave(ScreenMode::Text, "CLEAR"), "");
        EXPECT_EQ(p.update(text, 0s), "");

        Screen g = graphicsScreen();
        ASSERT_TRUE(p.drawsPixels(ScreenMode::Graphics));
        // Staying in graphics mode must not take the picture away, even before the first update.
        EXPECT_EQ(p.leave(ScreenMode::Graphics, "CLEAR"), "");
        EXPECT_NE(p.update(g, 0s), "");
        EXPECT_EQ(p.update(g, 1s), "") << "an unchanged screen costs nothing";
        g.drawBox(20, 20, 21, 20, 12);
        EXPECT_NE(p.update(g, 2s), "");

        // Back to text: the picture goes, once.
        const std::string gone = p.leave(ScreenMode::Text, "CLEAR");
        // Kitty deletes its picture by a command and leaves the text alone. Sixel pixels are part
        // of the screen, so the caller's clearing sequence is handed back, and cleared() tells
        // that the text has to be drawn again.
        if (method == PixelMethod::Kitty) {
            EXPECT_NE(gone.find("a=d"), std::string::npos);
            EXPECT_FALSE(p.cleared());
        } else {
            EXPECT_EQ(gone, "CLEAR");
            EXPECT_TRUE(p.cleared());
        }
        EXPECT_EQ(p.leave(ScreenMode::Text, "CLEAR"), "");
        // A graphics page again is sent whole.
        EXPECT_GT(p.update(g, 3s).size(), 1000u);
    }
}

TEST(PixelScreen, TooSmallATerminalKeepsTheCellArt)
{
    struct Case {
        PixelMethod method;
        int columns, rows, cw, ch;
        bool pixels;
    };
    // Kitty can do without a cell size, as the terminal scales to 80 columns; sixel cannot, as it
    // has to know how many pixels a row takes. The text grid counts as well: 79 columns of 10
    // pixels would hold the 640, and 24 rows of 20 the 350, but both are refused.
    const std::vector<Case> cases = {
        {PixelMethod::Kitty, 80, 25, 8, 14, true},   {PixelMethod::Kitty, 80, 25, 0, 0, true},
        {PixelMethod::Kitty, 79, 25, 10, 20, false}, {PixelMethod::Sixel, 80, 25, 10, 20, true},
        {PixelMethod::Sixel, 80, 25, 8, 14, false},  {PixelMethod::Sixel, 80, 25, 0, 0, false},
        {PixelMethod::Sixel, 80, 24, 10, 20, false},
        // Cells no terminal has: the cell art, whatever the method.
        {PixelMethod::Kitty, 80, 25, 999, 999, false}, {PixelMethod::Sixel, 80, 26, 999, 999, false},
        {PixelMethod::Kitty, 80, 25, 1, 1, false},     {PixelMethod::Sixel, 80, 26, 819, 2621, false},
    };
    for (const Case& c : cases) {
        PixelScreen p(c.method);
        p.setGeometry(c.columns, c.rows, c.cw, c.ch);
        EXPECT_EQ(p.drawsPixels(ScreenMode::Graphics), c.pixels) << c.columns << "x" << c.rows << " cells of " << c.cw << "x" << c.ch;
    }
}

TEST(PixelScreen, TheLargestPictureIs2560x1400WhateverTheRoom)
{
    using namespace std::chrono_literals;
    // Cells of 64x128 in a terminal of 200x60: room for zoom 10.
    PixelScreen kitty(PixelMethod::Kitty);
    kitty.setGeometry(200, 60, 64, 128);
    const std::string k = kitty.update(graphicsScreen(), 0s);
    EXPECT_NE(k.find("s=2560,v=1400"), std::string::npos);
    PixelScreen sixel(PixelMethod::Sixel);
    sixel.setGeometry(200, 60, 64, 128);
    const std::string s = sixel.update(graphicsScreen(), 0s);
    EXPECT_NE(s.find("\"1;1;2560;128"), std::string::npos) << "strips of 2560 pixels";
    EXPECT_EQ(s.find("\"1;1;2561"), std::string::npos);
    // 1400 rows in strips of 128: 11 strips, the last of 120 rows.
    EXPECT_NE(s.find("\"1;1;2560;120"), std::string::npos);
}

TEST(PixelScreen, TheFirstFrameEditAsksForAnAnswerAndWithoutOneEveryChangeIsSentWhole)
{
    using namespace std::chrono_literals;
    enum class Answer { None, Ok, Error };
    for (const Answer answer : {Answer::None, Answer::Ok, Answer::Error}) {
        SCOPED_TRACE(static_cast<int>(answer));
        PixelScreen p(PixelMethod::Kitty);
        p.setGeometry(80, 25, 8, 14);
        KittyTerminal t;
        // Just the terminal that answers Ok carries out edits; the other two ignore them, so their
        // canvas stays behind until the page is sent whole.
        t.doesEdits = answer == Answer::Ok;
        Screen g = graphicsScreen();
        t.feed(p.update(g, 0s));
        EXPECT_FALSE(p.awaitingAnswer()) << "a whole picture is not asked about";
        // The first traced step asks for an answer.
        g.drawBox(20, 20, 21, 20, 12);
        const std::string step = p.update(g, 1s);
        t.feed(step);
        EXPECT_NE(step.find("a=f"), std::string::npos);
        EXPECT_EQ(t.answersAsked, 1);
        ASSERT_TRUE(p.awaitingAnswer());
        EXPECT_EQ(p.dueAt(), 1s + PixelScreen::editAnswerTime);
        // The screen has not changed, and the unanswered edit is not given up before its time has
        // run out.
        EXPECT_EQ(p.update(g, 1500ms), "") << "nothing to send before the answer is due";
        if (answer == Answer::Ok) p.editAnswered(true);
        if (answer == Answer::Error) p.editAnswered(false);
        // Silence until the due time counts the same as a refusal: both bring the whole page
        // again, which also repairs the step that was lost.
        const std::string due = p.update(g, p.dueAt());
        if (answer == Answer::Ok) {
            EXPECT_EQ(due, "");
            EXPECT_FALSE(p.awaitingAnswer());
        } else {
            EXPECT_NE(due.find("a=T"), std::string::npos) << "the page again, whole";
            t.feed(due);
        }
        EXPECT_EQ(t.image.pixels, expected(indexedPicture(g), 1).pixels) << "the step shows";
        // Later steps: edits where they work, whole pictures where not; never asked again.
        for (int i = 0; i < 3; ++i) {
            // The box moves one pixel each time, so every round has something to send.
            g.drawBox(40 + i, 40, 41 + i, 40, 12);
            const std::string later = p.update(g, 5s + i * 1s);
            EXPECT_NE(later.find(answer == Answer::Ok ? "a=f" : "a=T"), std::string::npos);
            EXPECT_EQ(later.find(answer == Answer::Ok ? "a=T" : "a=f"), std::string::npos);
            t.feed(later);
            EXPECT_EQ(t.image.pixels, expected(indexedPicture(g), 1).pixels);
        }
        EXPECT_EQ(t.answersAsked, 1);
        // An answer that comes too late changes nothing.
        p.editAnswered(true);
        g.drawBox(60, 40, 61, 40, 12);
        EXPECT_NE(p.update(g, 10s).find(answer == Answer::Ok ? "a=f" : "a=T"), std::string::npos);
    }
}

TEST(PixelScreen, OnlyAnEditOfOneChunkAsksForAnAnswer)
{
    using namespace std::chrono_literals;
    PixelScreen p(PixelMethod::Kitty);
    p.setGeometry(80, 25, 8, 14);
    KittyTerminal t;
    Screen g = graphicsScreen();
    t.feed(p.update(g, 0s));
    // An edit of many chunks (pixels that do not compress) asks nothing:
    // kitty 0.26 did not answer one.
    std::uint32_t noise = 1;
    for (int y = 50; y < 150; ++y)
        for (int x = 50; x < 250; ++x) {
            // A fixed seed gives the same pixels in each run. The colour comes from the upper bits
            // because the low bits of such a generator repeat after a few steps, and a pattern
            // would compress into fewer chunks.
            noise = noise * 1103515245u + 12345u;
            g.drawBox(x, y, x, y, static_cast<int>(noise >> 16) & 15);
        }
    const std::string big = p.update(g, 1s);
    t.feed(big);
    // With two escapes a chunk and two for the cursor, more than 6 means at least three chunks.
    EXPECT_GT(std::count(big.begin(), big.end(), '\x1b'), 6);
    EXPECT_EQ(t.answersAsked, 0);
    EXPECT_FALSE(p.awaitingAnswer());
    // The next, a traced step, does.
    g.drawBox(20, 20, 21, 20, 12);
    t.feed(p.update(g, 2s));
    EXPECT_EQ(t.answersAsked, 1);
    EXPECT_TRUE(p.awaitingAnswer());
    EXPECT_EQ(t.image.pixels, expected(indexedPicture(g), 1).pixels);
}

TEST(PixelScreen, BoundsTheBytesASecondAndSendsWhatWaitedLater)
{
    using namespace std::chrono_literals;
    PixelScreen p(PixelMethod::Kitty, 2000, 2000);  // 2 kB a second, 2 kB at once
    p.setGeometry(80, 25, 8, 14);
    Screen g = graphicsScreen();
    const std::string first = p.update(g, 0s);
    ASSERT_GT(first.size(), 2000u) << "the test needs a page over the budget";
    // The page goes out although it exceeds the budget, and leaves a debt; with nothing waiting
    // there is no time to wake up for.
    EXPECT_EQ(p.dueAt(), forever);
    g.drawBox(20, 20, 21, 20, 12);
    // Ten milliseconds refill just 20 bytes at this rate.
    EXPECT_EQ(p.update(g, 10ms), "") << "over the budget: put off";
    const Nanos due = p.dueAt();
    EXPECT_GT(due, 10ms);
    // Due when the budget has refilled what the page took beyond it.
    const double expectedSeconds = static_cast<double>(first.size() - 2000) / 2000;
    EXPECT_NEAR(std::chrono::duration<double>(due).count(), expectedSeconds, 0.01);
    KittyTerminal t;
    // The page has to be fed before the edit, which is drawn onto it.
    t.feed(first);
    t.feed(p.update(g, due));
    EXPECT_EQ(t.image.pixels, expected(indexedPicture(g), 1).pixels) << "the edit put off is sent whole at last";
    // Nothing waits but the answer to that first edit.
    EXPECT_EQ(p.dueAt(), due + PixelScreen::editAnswerTime);
    p.editAnswered(true);
    EXPECT_EQ(p.dueAt(), forever);
}

} // namespace
} // namespace acidbase::terminal
