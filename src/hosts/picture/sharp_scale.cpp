/*
 * Scales the picture to an output window, whole or just where it changed. The constructor works
 * out, for columns and rows alike, which two picture pixels an output pixel blends and with what
 * weight, and the reverse: which output pixels a picture pixel reaches. outputOf uses the reverse
 * tables to turn a changed box into an output box, and render fills that box from the forward
 * ones. A new frame needs drawAll before draw, because draw leaves the borders alone.
 */
#include "hosts/picture/sharp_scale.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace acidbase::picture {
namespace {

// `b` over `a` with `weight` of 256.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, unsigned weight)
{
    if (weight == 0 || a == b) return a;
    if (weight >= 256) return b;
    const unsigned keep = 256 - weight;
    // Red and blue share one multiplication: the weights sum to 256, so each product fits in 16
    // bits and blue cannot spill into red. Blending 0 and 255 at weight 64 gives 16320 >> 8 = 63.
    const std::uint32_t rb = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    const std::uint32_t g = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}

} // namespace

void SharpScale::taps(int from, int to, bool nearest, std::vector<Tap>& taps, std::vector<Span>& spans)
{
    taps.assign(static_cast<std::size_t>(to), Tap{0, 0, 0});
    spans.assign(static_cast<std::size_t>(from), Span{});
    // Enlarged by this whole zoom with sharp edges, then sampled linearly at
    // each output pixel's centre.
    const int zoom = nearest ? 1 : std::max(1, (to + from - 1) / from);
    const long enlarged = static_cast<long>(from) * zoom;
    for (int o = 0; o < to; ++o) {
        Tap& tap = taps[static_cast<std::size_t>(o)];
        if (nearest) {
            // The output pixel's centre in whole numbers: at twice the size, o = 1 and 2 take
            // pixels 0 and 1; at half the size, o = 0 takes pixel 1 and pixel 0 is skipped.
            tap.first = tap.second = std::min(from - 1, static_cast<int>((2L * o + 1) * from / (2L * to)));
        } else {
            // From 640 to 1440 the zoom is 3 and enlarged is 1920: o = 1 gives u = 1.5, both taps
            // in pixel 0, a plain copy; o = 2 gives u = 2.83, taps 0 and 1 with weight 213.
            const double u = (o + 0.5) * static_cast<double>(enlarged) / to - 0.5;
            const double base = std::floor(u);
            const long i = static_cast<long>(base);
            tap.first = static_cast<int>(std::clamp(i, 0L, enlarged - 1) / zoom);
            tap.second = static_cast<int>(std::clamp(i + 1, 0L, enlarged - 1) / zoom);
            tap.weight = tap.first == tap.second ? 0 : static_cast<unsigned>(std::lround((u - base) * 256));
        }
        for (int p : {tap.first, tap.second}) {
            Span& s = spans[static_cast<std::size_t>(p)];
            // Outputs come in rising order, so the first visit sets the start and later ones just
            // move the end.
            if (s.last < s.first) s.first = o;
            s.last = o;
        }
    }
}

SharpScale::SharpScale(Size output, bool squarePixels) : output_(output), box_(pictureBox(output.w, output.h, squarePixels))
{
    // Square pixels at a whole zoom are copied; shrunk ones too, nearest.
    taps(pictureWidth, box_.w, squarePixels, columns_, columnSpans_);
    taps(pictureHeight, box_.h, squarePixels, rows_, rowSpans_);
}

Box SharpScale::outputOf(const Box& changed) const
{
    if (changed.w <= 0 || changed.h <= 0 || box_.w <= 0 || box_.h <= 0) return {0, 0, 0, 0};
    const auto span = [](const std::vector<Span>& spans, int first, int count) {
        Span out{INT32_MAX, -1};
        for (int p = first; p < first + count; ++p) {
            const Span& s = spans[static_cast<std::size_t>(p)];
            // A pixel skipped in shrinking reaches no output.
            if (s.last < s.first) continue;
            out.first = std::min(out.first, s.first);
            out.last = std::max(out.last, s.last);
        }
        return out;
    };
    const Span xs = span(columnSpans_, changed.x, changed.w), ys = span(rowSpans_, changed.y, changed.h);
    if (xs.last < xs.first || ys.last < ys.first) return {0, 0, 0, 0};
    return {box_.x + xs.first, box_.y + ys.first, xs.last - xs.first + 1, ys.last - ys.first + 1};
}

// The region is in output coordinates and `out` starts at its top left corner; whatever lies
// outside the picture's box is black.
void SharpScale::render(std::span<const std::uint32_t> picture, const Box& region, std::span<std::uint32_t> out, std::size_t stride) const
{
    assert(picture.size() == picturePixels && stride >= static_cast<std::size_t>(region.w) &&
           (region.h <= 0 || out.size() >= stride * static_cast<std::size_t>(region.h - 1) + static_cast<std::size_t>(region.w)));
    constexpr std::uint32_t black = 0xFF000000u;
    for (int y = region.y; y < region.y + region.h; ++y) {
        std::uint32_t* row = out.data() + static_cast<std::size_t>(y - region.y) * stride;
        const int by = y - box_.y;
        if (by < 0 || by >= box_.h) {
            std::fill(row, row + region.w, black);
            continue;
        }
        const Tap& r = rows_[static_cast<std::size_t>(by)];
        const std::uint32_t* top = picture.data() + static_cast<std::size_t>(r.first) * pictureWidth;
        const std::uint32_t* bottom = picture.data() + static_cast<std::size_t>(r.second) * pictureWidth;
        for (int x = region.x; x < region.x + region.w; ++x) {
            const int bx = x - box_.x;
            std::uint32_t& o = row[x - region.x];
            if (bx < 0 || bx >= box_.w) {
                o = black;
                continue;
            }
            const Tap& column = columns_[static_cast<std::size_t>(bx)];
            const std::uint32_t upper = mix(top[column.first], top[column.second], column.weight);
            // A row of weight 0 needs one blend, not two; the upper one stands for both.
            const std::uint32_t lower = r.weight == 0 ? upper : mix(bottom[column.first], bottom[column.second], column.weight);
            o = mix(upper, lower, r.weight);
        }
    }
}

Box SharpScale::draw(std::span<const std::uint32_t> picture, const Box& changed, std::span<std::uint32_t> frame, std::size_t stride) const
{
    if (stride == 0) stride = static_cast<std::size_t>(output_.w);
    assert(picture.size() == picturePixels && stride >= static_cast<std::size_t>(output_.w) && frame.size() >= stride * static_cast<std::size_t>(output_.h));
    const Box out = outputOf(changed);
    if (out.w <= 0) return out;
    // The view begins at the box's corner but keeps the frame's stride, so rows still line up.
    render(picture, out, frame.subspan(static_cast<std::size_t>(out.y) * stride + static_cast<std::size_t>(out.x)), stride);
    return out;
}

void SharpScale::drawAll(std::span<const std::uint32_t> picture, std::span<std::uint32_t> frame, std::size_t stride) const
{
    if (stride == 0) stride = static_cast<std::size_t>(output_.w);
    for (int y = 0; y < output_.h; ++y) {
        const auto row = frame.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * stride);
        std::fill(row, row + output_.w, 0xFF000000u);
    }
    draw(picture, wholePicture, frame, stride);
}

} // namespace acidbase::picture
