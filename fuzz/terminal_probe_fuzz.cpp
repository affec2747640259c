// Whatever a terminal answers when asked at start, and whatever size it
// says it is, the pixel pictures stay bounded: never larger than the largest
// picture, and never more bytes than that picture can take. The memory
// bound is the fuzzer's (-malloc_limit_mb in terminal_probe.options).
//
// Input: a method byte (bit 0: sixel, else kitty), the terminal's columns
// and rows (a byte each), its window's pixel width and height (two bytes
// each, big end first), then the bytes it answers with, read as the host
// reads them.
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.hpp"
#include "hosts/terminal/key_decoder.hpp"
#include "hosts/terminal/pixel_pictures.hpp"
#include "hosts/terminal/terminal_host.hpp"
#include "hosts/terminal/terminal_probe.hpp"

namespace {

using namespace acidbase;
using namespace acidbase::terminal;

void check(bool ok)
{
    if (!ok) std::abort();
}

// The most bytes a page can take: the largest picture's RGB bytes as
// base64, unpacked (4 characters a pixel), with each chunk's keys; sixel
// stays well below it.
constexpr std::size_t mostBytes = static_cast<std::size_t>(widestPicture) * highestPicture * 4 + 256 * 1024;

Screen diagramLike()
{
    Screen s;
    s.setMode(ScreenMode::Graphics);
    s.setColor(15, 8);
    s.clear();
    s.drawBox(0, 0, Screen::width - 1, Screen::height - 1, 11);
    s.drawBox(2, 2, Screen::width - 3, Screen::height - 3, 8);
    s.drawBox(80, 40, 560, 300, 14);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 7) return 0;
    const bool sixel = (data[0] & 1u) != 0;
    const int columns = 1 + data[1], rows = 1 + data[2];
    const int xpixels = (data[3] << 8) | data[4], ypixels = (data[5] << 8) | data[6];
    const std::string_view replies(reinterpret_cast<const char*>(data + 7), size - 7);

    KeyDecoder decoder;
    decoder.expectReplies(true);
    std::vector<Key> keys;
    decoder.feed(replies, keys);
    decoder.timePassed(keys);
    Abilities abilities;
    for (const TerminalReply& r : decoder.takeReplies()) (void)readReply(r, abilities);
    check(keys.size() <= replies.size());

    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_xpixel = static_cast<unsigned short>(xpixels);
    ws.ws_ypixel = static_cast<unsigned short>(ypixels);
    const CellSize cell = cellSizeOf(ws, columns, rows, abilities);
    for (const PixelFit& fit : {fitPicture(cell.width, cell.height, Screen::columns, Screen::rows), fitPicture(cell.width, cell.height, columns, rows - 1)}) {
        check(fit.width <= widestPicture && fit.height <= highestPicture);
        check(fit.zoom == 0 || plausibleCell(cell.width, cell.height));
    }

    PixelScreen pixels(sixel ? PixelMethod::Sixel : PixelMethod::Kitty);
    pixels.setGeometry(columns, rows, cell.width, cell.height);
    Screen screen = diagramLike();
    if (!pixels.drawsPixels(screen.mode())) return 0;
    using namespace std::chrono_literals;
    const std::string page = pixels.update(screen, 0s);
    check(!page.empty() && page.size() <= mostBytes);
    // A traced step: its few pixels, once the budget allows.
    screen.drawBox(300, 100, 340, 104, 12);
    const std::string step = pixels.update(screen, 60s);
    check(!step.empty() && step.size() <= page.size() + 1024);
    return 0;
}
