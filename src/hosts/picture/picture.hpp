#pragma once
#include <cstdint>
#include <span>

#include "console/screen.hpp"

namespace acidbase::picture {

// The one picture of both modes: 640x350 pixels, each 0xAARRGGBB.
inline constexpr int pictureWidth = Screen::width, pictureHeight = Screen::height;
inline constexpr std::size_t picturePixels = static_cast<std::size_t>(pictureWidth) * pictureHeight;

// What of the blinking things is shown at this moment.
struct BlinkPhase {
    bool glyphs = true;  // glyphs of blinking cells
    bool cursor = true;
};

struct PictureFacts {
    // The picture changes with the blink phase (a blinking cell or the
    // cursor is on it), so the host must redraw when the phase turns.
    bool animated = false;
};

std::uint32_t argb(Rgb colour);

// The scan lines 0-13 of a text cell that the cursor covers; none when
// first > last. Start and stop are on the 8-line scale of the console.
struct CursorLines {
    int first, last;
};
CursorLines cursorLines(const Cursor& cursor, bool insertMode);

// The screen model as it looks now. `out` holds picturePixels pixels.
PictureFacts drawPicture(const Screen& screen, BlinkPhase phase, std::span<std::uint32_t> out);

// Where the picture lands in an output of `width` x `height` pixels:
// letterboxed at 4:3, or at the largest integer zoom with square pixels.
struct Box {
    int x, y, w, h;
    friend bool operator==(const Box&, const Box&) = default;
};
Box pictureBox(int width, int height, bool squarePixels);

// What changed between two pictures: changes.hpp. The smallest box holding both; an empty box adds nothing.
Box unite(const Box& a, const Box& b);
inline constexpr Box wholePicture{0, 0, pictureWidth, pictureHeight};

// The integer zoom of each axis to enlarge the picture by with sharp
// edges before it is smoothed to `box`: the box's size rounded up.
struct Zoom {
    int x, y;
    friend bool operator==(const Zoom&, const Zoom&) = default;
};
Zoom preScale(const Box& box);

// A first window size that fits the desktop's usable area: the picture
// at the largest integer zoom that fits, or shrunk to fit a small desktop.
struct Size {
    int w, h;
    friend bool operator==(const Size&, const Size&) = default;
};
Size defaultWindowSize(int usableWidth, int usableHeight, bool squarePixels);

} // namespace acidbase::picture
