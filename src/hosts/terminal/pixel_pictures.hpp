#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.hpp"

namespace acidbase::terminal {

// Where the graphics screen goes in the terminal: from its top left cell,
// `zoom` terminal pixels to a screen pixel (a sharp integer zoom), or, when
// even zoom 1 does not fit, scaled by the terminal to `columns` or `rows`
// cells (the other side following the picture's shape).
struct PixelFit {
    int zoom = 0;  // 0: the picture is larger than the room at zoom 1
    int width = 0, height = 0;  // terminal pixels of the picture sent
    int columns = 0, rows = 0;  // when zoom is 0, the cells to scale it to (one of them 0)
};
// The fit into `columns` x `rows` cells of `cellWidth` x `cellHeight` pixels.
PixelFit fitPicture(int cellWidth, int cellHeight, int columns, int rows);

// The graphics screen as it is now, by colour number, and the colours they show.
struct IndexedPicture {
    std::vector<std::uint8_t> pixels;  // Screen::width x Screen::height
    std::array<Rgb, 16> colours{};
    friend bool operator==(const IndexedPicture&, const IndexedPicture&) = default;
};
IndexedPicture indexedPicture(const Screen& screen);

// Pixel pictures by the kitty graphics protocol: one image over the 80x25
// cell area, sent whole once and then as the rectangle that changed (an edit
// of its frame), with the terminal's replies turned off. Pure: returns the
// bytes to write, which leave the cursor where it was.
class KittyPicture {
public:
    static constexpr int imageId = 4242;

    // The terminal's cell size in pixels (0 when unknown: the terminal
    // scales the picture to the cell area); a change sends it all again.
    void setCellSize(int width, int height);
    // What to write so the terminal shows `picture`; empty when it does.
    std::string update(const IndexedPicture& picture);
    // What to write to take the picture away; empty when none is shown.
    std::string remove();
    // The terminal may have lost the picture: the next update sends it all.
    void invalidate() { shown_ = false; }
    bool shown() const { return shown_; }

private:
    int cellWidth_ = 0, cellHeight_ = 0;
    bool shown_ = false;
    IndexedPicture sent_;
};

// Pixel pictures in sixel: the 16 colours as colour registers, sent as
// strips of one terminal row each, of which only those that changed are sent
// again; kept off the terminal's last row so that nothing scrolls. Pure.
class SixelPicture {
public:
    // The cell size and the terminal's rows and columns; a change sends it
    // all again.
    void setGeometry(int cellWidth, int cellHeight, int columns, int rows);
    // Whether the picture fits at zoom 1 or more.
    bool fits() const { return fit_.zoom >= 1; }
    std::string update(const IndexedPicture& picture);
    // The strips are gone from the terminal (a cleared screen).
    void invalidate() { shown_ = false; }
    bool shown() const { return shown_; }

private:
    void strip(std::string& out, const IndexedPicture& picture, int index) const;

    int cellWidth_ = 0, cellHeight_ = 0;
    PixelFit fit_;
    bool shown_ = false;
    IndexedPicture sent_;
};

// Standard base64 of `bytes`.
std::string base64(const std::uint8_t* bytes, std::size_t size);

} // namespace acidbase::terminal
