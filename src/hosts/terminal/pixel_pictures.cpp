#include "hosts/terminal/pixel_pictures.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "hosts/picture/changes.hpp"
#include "hosts/picture/picture.hpp"

#ifdef ACIDBASE_HAVE_ZLIB
#include <zlib.h>
#endif

namespace acidbase::terminal {
namespace {

// Pixels are stored row after row, so pixel (x, y) is at y * W + x throughout, whatever the zoom.
constexpr int W = Screen::width, H = Screen::height;

void number(std::string& out, long n) { out += std::to_string(n); }

// Each row of a box of the picture as RGB bytes, each pixel `zoom` x
// `zoom`, given to `take` a terminal row at a time.
template <typename Take>
void eachRgbRow(const IndexedPicture& p, const picture::Box& r, int zoom, Take&& take)
{
    // One buffer serves every row, so `take` must be done with the bytes before it returns.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(r.w) * zoom * 3);
    for (int y = r.y; y < r.y + r.h; ++y) {
        std::size_t k = 0;
        for (int x = r.x; x < r.x + r.w; ++x) {
            // The mask keeps the index inside the 16 colours even if a pixel has higher bits set.
            const Rgb c = p.colours[p.pixels[static_cast<std::size_t>(y) * W + x] & 15u];
            for (int i = 0; i < zoom; ++i) {
                row[k++] = c.r;
                row[k++] = c.g;
                row[k++] = c.b;
            }
        }
        // The same bytes are handed over `zoom` times, which is the vertical half of the scaling.
        for (int i = 0; i < zoom; ++i) take(row);
    }
}

// The RGB bytes of a box, compressed where zlib is there (`compressed` says
// whether). Compressed a row at a time, so that the largest picture never
// holds its raw bytes (10 MB at 2560x1400) at once.
std::vector<std::uint8_t> packedRgb(const IndexedPicture& p, const picture::Box& r, int zoom, bool& compressed)
{
    // Set first, so that it is right on the raw path too: built without zlib, or after deflate
    // failed.
    compressed = false;
#ifdef ACIDBASE_HAVE_ZLIB
    z_stream z{};
    // The fastest level: the pictures are flat colours, and the time is the
    // program's own.
    if (deflateInit(&z, 1) == Z_OK) {
        std::vector<std::uint8_t> out;
        std::array<std::uint8_t, 16384> chunk{};
        bool ok = true;
        auto run = [&](int flush) {
            int rc = Z_OK;
            // Runs until deflate leaves room in the chunk, which means it has taken all its input;
            // the row buffer may then be overwritten. With Z_FINISH it goes on until the end of
            // the stream is written. Z_BUF_ERROR is not a failure here: it comes when the previous
            // call filled the chunk exactly and nothing was left to do.
            do {
                z.next_out = chunk.data();
                z.avail_out = static_cast<uInt>(chunk.size());
                rc = ::deflate(&z, flush);
                if (rc == Z_STREAM_ERROR) {
                    ok = false;
                    return;
                }
                out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
            } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        };
        eachRgbRow(p, r, zoom, [&](std::vector<std::uint8_t>& row) {
            z.next_in = row.data();
            z.avail_in = static_cast<uInt>(row.size());
            if (ok) run(Z_NO_FLUSH);
        });
        if (ok) run(Z_FINISH);
        ::deflateEnd(&z);
        // After a failure the partial output is dropped with `out`, and the box is walked again
        // for the raw bytes.
        if (ok) {
            compressed = true;
            return out;
        }
    }
#endif
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(r.w) * r.h * zoom * zoom * 3);
    eachRgbRow(p, r, zoom, [&](const std::vector<std::uint8_t>& row) { raw.insert(raw.end(), row.begin(), row.end()); });
    return raw;
}

// The most base64 a chunk of a graphics command may carry.
constexpr std::size_t kittyChunk = 4096;

// A graphics command with its payload, in chunks of the size the protocol allows.
void kittyCommand(std::string& out, std::string_view keys, const std::vector<std::uint8_t>& payload, std::string_view continuation = {})
{
    // Encoded as a whole before it is cut. As kittyChunk is a multiple of 4, no group of four
    // digits is split between chunks.
    const std::string data = base64(payload.data(), payload.size());
    std::size_t at = 0;
    bool first = true;
    // The body runs at least once, so an empty payload still sends its command. With 5000 digits
    // the first chunk carries 4096 and m=1, the second 904 and m=0; a payload that fits one chunk
    // has no m key at all.
    do {
        const std::size_t n = std::min(kittyChunk, data.size() - at);
        const bool more = at + n < data.size();
        out += "\x1b_G";
        if (first) {
            out += keys;
            if (more) out += ",m=1";
        } else {
            out += continuation;
            out += more ? "m=1" : "m=0";
        }
        out += ';';
        out.append(data, at, n);
        out += "\x1b\\";
        at += n;
        first = false;
    } while (at < data.size());
}

// Scales 0..255 to the 0..100 of sixel colours, rounded to nearest: 170 gives (17000 + 127) / 255
// = 67, and 255 gives 100.
int percent(std::uint8_t v) { return (v * 100 + 127) / 255; }

} // namespace

bool plausibleCell(int cellWidth, int cellHeight)
{
    return cellWidth >= narrowestCell && cellWidth <= widestCell && cellHeight >= lowestCell && cellHeight <= highestCell;
}

PixelFit fitPicture(int cellWidth, int cellHeight, int columns, int rows)
{
    PixelFit f;
    f.width = W;
    f.height = H;
    // Both sizes zero stands for an unknown cell size: the picture keeps its own size and is given
    // a width in columns, leaving the scaling to the terminal. One zero alone falls through to the
    // plausibility check.
    if (cellWidth == 0 && cellHeight == 0 && columns > 0) {
        f.columns = columns;
        return f;
    }
    if (!plausibleCell(cellWidth, cellHeight) || columns <= 0 || rows <= 0) {
        f.believed = false;
        return f;
    }
    const long roomW = static_cast<long>(cellWidth) * columns, roomH = static_cast<long>(cellHeight) * rows;
    // The largest whole zoom that fits both sides and both upper limits. Room for 2.5 W by 1.8 H
    // gives 1; if either side has less than W or H, it is 0.
    f.zoom = static_cast<int>(std::min({roomW / W, roomH / H, long{widestPicture / W}, long{highestPicture / H}}));
    if (f.zoom >= 1) {
        f.width = W * f.zoom;
        f.height = H * f.zoom;
        return f;
    }
    // Whichever side is tighter fills its cells.
    if (roomW * H <= roomH * W) {
        f.columns = columns;
    } else {
        f.rows = rows;
    }
    return f;
}

IndexedPicture indexedPicture(const Screen& screen)
{
    IndexedPicture p;
    p.pixels = screen.pixels();
    // Takes the colours as shown, so a palette change makes two pictures differ even when their
    // pixels are equal.
    for (int i = 0; i < 16; ++i) p.colours[static_cast<std::size_t>(i)] = screen.shownColour(i);
    return p;
}

std::string base64(const std::uint8_t* bytes, std::size_t size)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every started group of three bytes takes four digits, padding included.
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned v = (bytes[i] << 16u) | (bytes[i + 1] << 8u) | bytes[i + 2];
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    // One or two bytes may be left over; the missing ones count as zero bits and are marked by
    // '='. The single byte 0x4d becomes "TQ==".
    if (i + 1 == size) {
        const unsigned v = bytes[i] << 16u;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == size) {
        const unsigned v = (bytes[i] << 16u) | (bytes[i + 1] << 8u);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

void KittyPicture::setCellSize(int width, int height)
{
    if (width == cellWidth_ && height == cellHeight_) return;
    cellWidth_ = width;
    cellHeight_ = height;
    // The zoom may differ now, so edits would no longer match the image the terminal holds; the
    // next update() sends it whole.
    shown_ = false;
}

std::string KittyPicture::update(const IndexedPicture& picture)
{
    asked_ = false;
    if (shown_ && picture == sent_ && !resend_) return {};
    resend_ = false;
    const PixelFit fit = fitPicture(cellWidth_, cellHeight_, Screen::columns, Screen::rows);
    if (!fit.believed) return {};
    const int zoom = std::max(fit.zoom, 1);
    std::string out = "\x1b" "7";
    bool compressed = false;
    if (!shown_ || whole_ || picture.colours != sent_.colours || picture.pixels.size() != sent_.pixels.size()) {
        // The whole picture, placed at the top left cell; the cursor stays.
        const auto data = packedRgb(picture, picture::wholePicture, zoom, compressed);
        out += "\x1b[1;1H";
        if (shown_) out += "\x1b_Ga=d,d=I,i=" + std::to_string(imageId) + ",q=2\x1b\\";
        std::string keys = "a=T,i=" + std::to_string(imageId) + ",p=1,f=24,s=";
        number(keys, W * zoom);
        keys += ",v=";
        number(keys, H * zoom);
        if (fit.zoom == 0 && fit.columns > 0) keys += ",c=" + std::to_string(fit.columns);
        if (fit.zoom == 0 && fit.rows > 0) keys += ",r=" + std::to_string(fit.rows);
        if (compressed) keys += ",o=z";
        keys += ",C=1,q=2";
        kittyCommand(out, keys, data);
    } else {
        // Each box that changed, written into the image's frame.
        for (const picture::Box& r : picture::changedBoxes(sent_.pixels, picture.pixels)) {
            const auto data = packedRgb(picture, r, zoom, compressed);
            std::string keys = "a=f,i=" + std::to_string(imageId) + ",r=1,x=";
            number(keys, r.x * zoom);
            keys += ",y=";
            number(keys, r.y * zoom);
            keys += ",s=";
            number(keys, r.w * zoom);
            keys += ",v=";
            number(keys, r.h * zoom);
            keys += ",f=24,X=1";
            if (compressed) keys += ",o=z";
            // Replies stay off, but for the one edit whose answer is asked
            // for: one of a single chunk, a command whole in itself (kitty
            // 0.26 did not answer a chunked one).
            const bool ask = askNext_ && !asked_ && (data.size() + 2) / 3 * 4 <= kittyChunk;
            asked_ = asked_ || ask;
            if (!ask) keys += ",q=2";
            // The frame edit's later chunks say again what they are.
            kittyCommand(out, keys, data, "a=f,r=1,q=2,");
        }
        if (asked_) askNext_ = false;
    }
    out += "\x1b" "8";
    sent_ = picture;
    shown_ = true;
    return out;
}

std::string KittyPicture::remove()
{
    // Without an image shown there is nothing to delete, so a second call sends nothing.
    if (!shown_) return {};
    shown_ = false;
    return "\x1b_Ga=d,d=I,i=" + std::to_string(imageId) + ",q=2\x1b\\";
}

void SixelPicture::setGeometry(int cellWidth, int cellHeight, int columns, int rows)
{
    // One row is kept free below the picture.
    const PixelFit fit = fitPicture(cellWidth, cellHeight, columns, rows - 1);
    // Columns and rows matter just through the zoom, so a window resized without changing it keeps
    // its picture.
    if (cellWidth == cellWidth_ && cellHeight == cellHeight_ && fit.zoom == fit_.zoom) return;
    cellWidth_ = cellWidth;
    cellHeight_ = cellHeight;
    fit_ = fit;
    shown_ = false;
}

std::string SixelPicture::update(const IndexedPicture& picture)
{
    if (!fits() || (shown_ && picture == sent_)) return {};
    const bool all = !shown_ || picture.colours != sent_.colours || picture.pixels.size() != sent_.pixels.size();
    const int zoom = fit_.zoom;
    const int strips = (fit_.height + cellHeight_ - 1) / cellHeight_;
    const std::vector<picture::Box> changed = all ? std::vector<picture::Box>{picture::wholePicture} : picture::changedBoxes(sent_.pixels, picture.pixels);
    std::string out;
    for (int s = 0; s < strips; ++s) {
        // The screen rows the strip shows.
        const int first = s * cellHeight_ / zoom;
        const int last = std::min(H, ((s + 1) * cellHeight_ + zoom - 1) / zoom);
        // The cells of the strip that the changed boxes cross, left to right
        // (as terminal columns from 0); runs that meet are sent as one.
        std::vector<std::pair<int, int>> spans;
        for (const picture::Box& b : changed) {
            if (b.y >= last || b.y + b.h <= first) continue;
            spans.emplace_back(b.x * zoom / cellWidth_, ((b.x + b.w) * zoom + cellWidth_ - 1) / cellWidth_);
        }
        std::sort(spans.begin(), spans.end());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            auto [from, to] = spans[i];
            while (i + 1 < spans.size() && spans[i + 1].first <= to) to = std::max(to, spans[++i].second);
            strip(out, picture, s, from, to);
        }
    }
    sent_ = picture;
    shown_ = true;
    return out;
}

void SixelPicture::strip(std::string& out, const IndexedPicture& picture, int index, int firstColumn, int endColumn) const
{
    const int zoom = fit_.zoom;
    // The strip's terminal pixels, across from the first column's left edge.
    const int left = firstColumn * cellWidth_;
    const int width = std::min(fit_.width, endColumn * cellWidth_) - left;
    const int top = index * cellHeight_;
    const int height = std::min(cellHeight_, fit_.height - top);
    const int firstX = left / zoom, lastX = (left + width - 1) / zoom;  // the screen pixels it shows
    // At the strip's cell, with the cursor put back afterwards; pixels of
    // no colour (below the strip in its last band) are left as they are.
    out += "\x1b" "7\x1b[";
    number(out, index + 1);
    out += ';';
    number(out, firstColumn + 1);
    out += "H\x1bP0;1;0q\"1;1;";
    number(out, width);
    out += ';';
    number(out, height);
    std::array<bool, 16> used{};
    for (int y = top / zoom; y <= (top + height - 1) / zoom; ++y) {
        for (int x = firstX; x <= lastX; ++x) used[picture.pixels[static_cast<std::size_t>(y) * W + x] & 15u] = true;
    }
    for (int c = 0; c < 16; ++c) {
        if (!used[static_cast<std::size_t>(c)]) continue;
        const Rgb rgb = picture.colours[static_cast<std::size_t>(c)];
        out += '#';
        number(out, c);
        out += ";2;";
        number(out, percent(rgb.r));
        out += ';';
        number(out, percent(rgb.g));
        out += ';';
        number(out, percent(rgb.b));
    }
    // The sixels of each colour, a terminal pixel a column.
    const auto columns = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> bits(16 * columns);
    for (int band = 0; band < height; band += 6) {
        std::fill(bits.begin(), bits.end(), 0);
        std::array<bool, 16> inBand{};
        for (int k = 0; k < 6 && band + k < height; ++k) {
            const int y = (top + band + k) / zoom;
            const auto* row = picture.pixels.data() + static_cast<std::size_t>(y) * W;
            for (std::size_t x = 0; x < columns; ++x) {
                const auto c = static_cast<std::size_t>(row[(left + static_cast<int>(x)) / zoom] & 15u);
                bits[c * columns + x] |= static_cast<std::uint8_t>(1u << k);
                inBand[c] = true;
            }
        }
        if (band > 0) out += '-';
        bool firstColour = true;
        for (std::size_t c = 0; c < 16; ++c) {
            if (!inBand[c]) continue;
            if (!firstColour) out += '$';
            firstColour = false;
            out += '#';
            number(out, static_cast<long>(c));
            const auto* b = bits.data() + c * columns;
            // Runs of one sixel; the blank tail is left out.
            int end = width;
            while (end > 0 && b[end - 1] == 0) --end;
            for (int x = 0; x < end;) {
                int run = x + 1;
                while (run < end && b[run] == b[x]) ++run;
                const int n = run - x;
                const char ch = static_cast<char>(63 + b[x]);
                if (n >= 4) {
                    out += '!';
                    number(out, n);
                    out += ch;
                } else {
                    out.append(static_cast<std::size_t>(n), ch);
                }
                x = run;
            }
        }
    }
    out += "\x1b\\\x1b" "8";
}

// The sizes come in the opposite order to fitPicture() and SixelPicture::setGeometry(); all are
// int, so the compiler won't notice a swap. Kitty is fitted to the screen's own columns and rows,
// sixel to those of the terminal.
void PixelScreen::setGeometry(int columns, int rows, int cellWidth, int cellHeight)
{
    columns_ = columns;
    rows_ = rows;
    kittyFit_ = fitPicture(cellWidth, cellHeight, Screen::columns, Screen::rows);
    kitty_.setCellSize(cellWidth, cellHeight);
    sixel_.setGeometry(cellWidth, cellHeight, columns, rows);
}

bool PixelScreen::fits() const
{
    if (columns_ < Screen::columns || rows_ < Screen::rows) return false;
    return method_ == PixelMethod::Kitty ? kittyFit_.believed : sixel_.fits();
}

bool PixelScreen::drawsPixels(ScreenMode mode) const { return mode == ScreenMode::Graphics && fits(); }

void PixelScreen::invalidate()
{
    kitty_.invalidate();
    sixel_.invalidate();
    // Otherwise update() would return early for an unchanged version and nothing would be
    // repainted.
    haveVersion_ = false;
}

// Gives what must be sent when pixels are no longer drawn, and nothing while they still are. A
// kitty image can be deleted by its id, but sixels are part of the screen's contents, so they need
// clearScreen; cleared_ records that this call returned it.
std::string PixelScreen::leave(ScreenMode mode, std::string_view clearScreen)
{
    cleared_ = false;
    if (drawsPixels(mode)) return {};
    haveVersion_ = false;
    due_ = forever;
    if (kitty_.shown()) return kitty_.remove();
    if (sixel_.shown()) {
        sixel_.invalidate();
        cleared_ = true;
        return std::string(clearScreen);
    }
    return {};
}

void PixelScreen::editAnswered(bool ok)
{
    // An answer counts just while one is awaited, so one that comes after the deadline cannot turn
    // edits on again.
    if (edits_ != EditCheck::Asked) return;
    if (ok) {
        edits_ = EditCheck::Work;
        return;
    }
    editsFail();
}

void PixelScreen::editsFail()
{
    // What was sent as edits may not show: the page again, whole, and every
    // change after it.
    edits_ = EditCheck::Fail;
    kitty_.sendWhole();
    haveVersion_ = false;
}

std::string PixelScreen::update(const Screen& screen, Nanos now)
{
    // Checked before the version, since editsFail() clears haveVersion_ and lets an unchanged
    // screen through to be sent whole.
    if (edits_ == EditCheck::Asked && now >= answerDue_) editsFail();
    if (!drawsPixels(screen.mode())) return {};
    if (haveVersion_ && screen.version() == version_) return {};
    // The budget fills at its rate up to a burst; a frame may take it below
    // nothing, and the next waits until it is above again.
    if (now > lastRefill_) {
        const double seconds = std::chrono::duration<double>(now - lastRefill_).count();
        tokens_ = std::min(burst_, tokens_ + seconds * rate_);
        lastRefill_ = now;
    }
    if (tokens_ <= 0) {
        // The time until the debt is paid, plus a millisecond so that the budget is above zero by
        // then and not just at it. With -200 bytes at 1000 a second, that is 0.201 s. version_ is
        // left alone, so the change is still pending at due_.
        const auto wait = std::chrono::duration<double>(-tokens_ / rate_ + 0.001);
        due_ = now + std::chrono::duration_cast<Nanos>(wait);
        return {};
    }
    due_ = forever;
    const IndexedPicture picture = indexedPicture(screen);
    // Repeated on each frame until an edit has really asked, since a whole picture or a long edit
    // does not.
    if (edits_ == EditCheck::Unchecked) kitty_.askAboutNextEdit();
    std::string out = method_ == PixelMethod::Kitty ? kitty_.update(picture) : sixel_.update(picture);
    if (kitty_.asked()) {
        edits_ = EditCheck::Asked;
        answerDue_ = now + editAnswerTime;
    }
    // Charged after the fact, so a frame goes out whole: with 100 left, one of 5000 bytes leaves
    // -4900.
    tokens_ -= static_cast<double>(out.size());
    version_ = screen.version();
    haveVersion_ = true;
    return out;
}

std::string PixelScreen::remove()
{
    haveVersion_ = false;
    return kitty_.remove();
}

} // namespace acidbase::terminal
