// Figure strings made of the tutorial's commands (u d l r e f g h with or
// without a number, m x,y, b, c n; blanks, either case, leading zeros),
// mixed with boxes, colour changes and clears, draw exactly what a model of
// the drawing rules draws, and leave the pen where the model leaves it. A
// letter outside the commands ends what its string draws. Every input starts
// on a fresh screen.
//
// An input whose first byte has its top bit set is instead read as a figure
// string of any bytes: it must draw without a fault and leave a sound pen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.hpp"

namespace {

using acidbase::Screen;
using acidbase::ScreenMode;

constexpr int width = Screen::width, height = Screen::height;

// The drawing rules, as written.
struct Model {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), 0);
    int x = 320, y = 175, colour = 15, foreground = 15;
    bool noDraw = false;

    void set(int px, int py, int c)
    {
        if (px >= 0 && px < width && py >= 0 && py < height) pixels[static_cast<std::size_t>(py * width + px)] = static_cast<std::uint8_t>(c);
    }
    // Only lines along an axis or a diagonal are asked for.
    void line(int x1, int y1, int x2, int y2, int c)
    {
        const int sx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0, sy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
        const int n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
        for (int k = 0; k <= n; ++k) set(x1 + k * sx, y1 + k * sy, c);
    }
    void moveTo(int tx, int ty)
    {
        if (!noDraw) line(x, y, tx, ty, colour);
        x = tx;
        y = ty;
        noDraw = false;
    }
    void box(int x1, int y1, int x2, int y2, int c)
    {
        colour = c == -1 ? foreground : c;
        line(x1, y2, x2, y2, colour);
        line(x1, y1, x2, y1, colour);
        line(x2, y1, x2, y2, colour);
        line(x1, y1, x1, y2, colour);
        x = x2;
        y = y2;
    }
    void clear()
    {
        std::memset(pixels.data(), 0, pixels.size());
        x = 320;
        y = 175;
        colour = foreground;
        noDraw = false;
    }
};

struct Bytes {
    const std::uint8_t* data;
    std::size_t size, at;
    bool more() const { return at < size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
    int upTo(int limit)
    {
        const int high = next();
        return (high << 8 | next()) % (limit + 1);
    }
};

constexpr char directions[] = "udlrefgh";
constexpr int stepX[] = {0, 0, -1, 1, 1, 1, -1, -1}, stepY[] = {-1, 1, 0, 0, -1, 1, 1, -1};

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void checkPen(const Screen& screen, const Model& model)
{
    const acidbase::Pen& pen = screen.pen();
    if (pen.x != model.x || pen.y != model.y) fail("the pen is not where the rules put it");
    if (pen.colour != model.colour) fail("the pen's colour is not the rules' colour");
    if (pen.noDraw != model.noDraw) fail("the no-draw flag differs");
}

// Builds one figure string from the bytes, applying each command to the
// model as it is written; the model's pen keeps every move on the screen's
// 16-bit grid and every drawn m move along an axis or a diagonal.
std::string figureString(Bytes& in, Model& model, int& budget)
{
    std::string text;
    bool stopped = false;  // a letter the reader does not know came
    auto blank = [&text](std::uint8_t b) {
        if (b & 0x20) text += (b & 0x40) ? '\t' : ' ';
    };
    auto letter = [&text](char c, std::uint8_t b) { text += (b & 0x10) ? static_cast<char>(c - 'a' + 'A') : c; };
    auto number = [&text, &blank](int n, std::uint8_t b) {
        blank(static_cast<std::uint8_t>(b << 1));
        if (b & 0x80) text += '0';
        text += std::to_string(n);
    };
    while (in.more() && budget > 0) {
        const std::uint8_t b = in.next();
        const int op = b & 15;
        if (op == 11) break;  // the string ends
        --budget;
        blank(b);
        if (op < 8) {
            int n = in.next();
            if (n >= 200) n = (n - 200) * 8;
            letter(directions[op], b);
            if (n == 1 && (b & 0x80)) {
                // A move with no number goes one pixel.
            } else {
                number(n, b);
            }
            if (!stopped) model.moveTo(model.x + stepX[op] * n, model.y + stepY[op] * n);
        } else if (op == 8) {
            int tx = in.upTo(700), ty = in.upTo(400);
            if (!model.noDraw && !stopped) {
                // Drawn: along one of the eight directions from the pen.
                const int d = in.next() % 8, n = in.next();
                tx = model.x + stepX[d] * n;
                ty = model.y + stepY[d] * n;
                if (tx < 0) {  // x has no sign: go there undrawn instead
                    letter('b', b);
                    model.noDraw = true;
                    tx = -tx;
                }
            }
            letter('m', b);
            number(tx, b);
            blank(static_cast<std::uint8_t>(b << 1));
            text += ',';
            const std::uint8_t sign = in.next();
            blank(sign);
            if (ty < 0) {
                text += '-';
            } else if (sign & 1) {
                text += '+';
            }
            text += std::to_string(std::abs(ty));
            if (!stopped) model.moveTo(tx, ty);
        } else if (op == 9) {
            letter('b', b);
            if (!stopped) model.noDraw = true;
        } else if (op == 10) {
            const int c = in.next() % 16;
            letter('c', b);
            number(c, b);
            if (!stopped) model.colour = c;
        } else {
            static constexpr char unknown[] = "zqwyjkovi";
            text += unknown[in.next() % (sizeof unknown - 1)];
            stopped = true;
        }
    }
    return text;
}

// Any bytes at all, on a screen of its own.
void anyBytes(std::string_view text)
{
    Screen screen;
    screen.setMode(ScreenMode::Graphics);
    screen.drawFigure(text);
    screen.drawFigure(text);
    const acidbase::Pen& pen = screen.pen();
    if (pen.colour < 0 || pen.colour > 15) fail("a colour out of range");
    if (pen.x < -32768 || pen.x > 32767 || pen.y < -32768 || pen.y > 32767) fail("the pen left the 16-bit grid");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 4096) return 0;
    if (data[0] & 0x80) {
        anyBytes(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
        return 0;
    }

    Screen screen;
    screen.setMode(ScreenMode::Graphics);
    Model model;
    Bytes in{data, size, 1};
    // Few enough commands that the pen stays inside 16-bit coordinates.
    int budget = 64;
    if (data[0] & 1) {
        model.foreground = (data[0] >> 1) % 16;
        screen.setColor(model.foreground);
        screen.clear();
        model.clear();
    }
    while (in.more() && budget > 0) {
        const std::uint8_t b = in.next();
        switch (b % 8) {
        case 0: {  // the foreground changes; the pen's colour does not
            model.foreground = in.next() % 16;
            screen.setColor(model.foreground);
            break;
        }
        case 1: {
            const int x1 = in.upTo(700), y1 = in.upTo(400), x2 = in.upTo(700), y2 = in.upTo(400);
            const int c = static_cast<int>(in.next() % 17) - 1;
            screen.drawBox(x1, y1, x2, y2, c);
            model.box(x1, y1, x2, y2, c);
            --budget;
            break;
        }
        case 2:
            screen.clear();
            model.clear();
            break;
        default: {
            const std::string text = figureString(in, model, budget);
            screen.drawFigure(text);
            break;
        }
        }
        checkPen(screen, model);
    }
    if (screen.pixels() != model.pixels) {
        const auto at = static_cast<int>(std::mismatch(model.pixels.begin(), model.pixels.end(), screen.pixels().begin()).first - model.pixels.begin());
        std::fprintf(stderr, "pixel (%d, %d): %d drawn, %d by the rules\n", at % width, at / width, screen.pixels()[static_cast<std::size_t>(at)],
                     model.pixels[static_cast<std::size_t>(at)]);
        std::abort();
    }
    return 0;
}
