#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "hosts/picture/picture.hpp"

namespace acidbase::picture {

// The picture enlarged into a frame of an output's size, on the processor,
// as a display without a graphics card draws it best: at 4:3 enlarged by
// whole pixels and smoothed only across the last fraction of a pixel, with
// square pixels at a whole zoom. Only what changed is drawn again, so a
// cursor costs its cell, not the window.
class SharpScale {
public:
    SharpScale() = default;
    SharpScale(Size output, bool squarePixels);

    Size output() const { return output_; }
    const Box& box() const { return box_; }

    // Draws the part of `frame` (output.h rows of `stride` pixels, of which
    // output.w are shown; 0 means output.w) that shows the box `changed` of
    // `picture`; returns that part of the frame. The frame may be the
    // window's own pixels, so that no second copy of it is kept.
    Box draw(std::span<const std::uint32_t> picture, const Box& changed, std::span<std::uint32_t> frame, std::size_t stride = 0) const;
    // The part of the output that shows the box `changed` of the picture.
    Box outputOf(const Box& changed) const;
    // The output's pixels in `region` (the picture and black around it),
    // into `out` of rows of `stride` pixels, its first pixel the region's
    // top left: a frame drawn a strip at a time, so that none is kept.
    void render(std::span<const std::uint32_t> picture, const Box& region, std::span<std::uint32_t> out, std::size_t stride) const;
    // The whole frame: the picture and black around it.
    void drawAll(std::span<const std::uint32_t> picture, std::span<std::uint32_t> frame, std::size_t stride = 0) const;

private:
    // One output column (or row) reads two picture columns, the second with
    // `weight` of 256.
    struct Tap {
        int first, second;
        unsigned weight;
    };
    // What reads each picture column (or row): an interval of output ones.
    struct Span {
        int first = 0, last = -1;
    };
    static void taps(int from, int to, bool nearest, std::vector<Tap>& taps, std::vector<Span>& spans);

    Size output_{0, 0};
    Box box_{0, 0, 0, 0};
    std::vector<Tap> columns_, rows_;
    std::vector<Span> columnSpans_, rowSpans_;
};

} // namespace acidbase::picture
