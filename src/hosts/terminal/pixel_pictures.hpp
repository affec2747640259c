#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <string_view>

#include "console/clock.hpp"
#include "console/screen.hpp"

namespace acidbase::terminal {

// The cell sizes a terminal may truly have, in pixels. A terminal that
// says another (a broken or hostile answer) gets the cell art: what it says
// of its pixels cannot be believed.
inline constexpr int narrowestCell = 4, widestCell = 64, lowestCell = 6, highestCell = 128;
bool plausibleCell(int cellWidth, int cellHeight);
// The largest picture ever sent, whatever room the terminal says it has
// (zoom 4): it bounds the memory and the bytes of a page.
inline constexpr int widestPicture = 2560, highestPicture = 1400;

// Where the graphics screen goes in the terminal: from its top left cell,
// `zoom` terminal pixels to a screen pixel (a sharp integer zoom), or, when
// even zoom 1 does not fit, scaled by the terminal to `columns` or `rows`
// cells (the other side following the picture's shape).
struct PixelFit {
    bool believed = true;  // false: an implausible cell size; no picture at all
    int zoom = 0;  // 0: the picture is larger than the room at zoom 1
    int width = 0, height = 0;  // terminal pixels of the picture sent
    int columns = 0, rows = 0;  // when zoom is 0, the cells to scale it to (one of them 0)
};
// The fit into `columns` x `rows` cells of `cellWidth` x `cellHeight`
// pixels (0 x 0: not known), never larger than widestPicture x highestPicture.
PixelFit fitPicture(int cellWidth, int cellHeight, int columns, int rows);

// The graphics screen as it is now, by colour number, and the colours they show.
struct IndexedPicture {
    std::vector<std::uint8_t> pixels;  // Screen::width x Screen::height
    std::array<Rgb, 16> colours{};
    friend bool operator==(const IndexedPicture&, const IndexedPicture&) = default;
};
IndexedPicture indexedPicture(const Screen& screen);

// Pixel pictures by the kitty graphics protocol: one image over the 80x25
// cell area, sent whole once and then as the boxes that changed (edits of
// its frame), with the terminal's replies turned off but for an edit
// whose answer is asked for. Pure: returns the bytes to write, which leave
// the cursor where it was.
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
    // The next frame edit asks the terminal to answer (OK or an error).
    void askAboutNextEdit() { askNext_ = true; }
    // The last update sent that edit.
    bool asked() const { return asked_; }
    // The terminal does not do frame edits: the picture again, whole, and
    // every change after it.
    void sendWhole() { whole_ = resend_ = true; }

private:
    int cellWidth_ = 0, cellHeight_ = 0;
    bool shown_ = false;
    bool askNext_ = false, asked_ = false;
    bool whole_ = false, resend_ = false;
    IndexedPicture sent_;
};

// Pixel pictures in sixel: the 16 colours as colour registers, sent as
// strips of one terminal row each, of which only the cells that changed are
// sent again; kept off the terminal's last row so that nothing scrolls. Pure.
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
    // Strip `index`, its cells `firstColumn` up to (not with) `endColumn`.
    void strip(std::string& out, const IndexedPicture& picture, int index, int firstColumn, int endColumn) const;

    int cellWidth_ = 0, cellHeight_ = 0;
    PixelFit fit_;
    bool shown_ = false;
    IndexedPicture sent_;
};

enum class PixelMethod { Kitty, Sixel };

// The graphics pages as pixel pictures, for a host: when they are drawn so
// (graphics mode, and a picture that fits), what to write for each frame,
// taking the picture away when the page leaves graphics mode, and a bound
// on the bytes a second. Pure: the time is given.
class PixelScreen {
public:
    // Bytes a second, on average, and the most sent at once (a page sent
    // whole goes at once).
    static constexpr double defaultRate = 2.0 * 1024 * 1024, defaultBurst = 2.0 * 1024 * 1024;

    explicit PixelScreen(PixelMethod method, double bytesPerSecond = defaultRate, double burstBytes = defaultBurst)
        : method_(method), rate_(bytesPerSecond), burst_(burstBytes), tokens_(burstBytes)
    {
    }

    // The terminal's size in cells and its cell size in pixels (0: unknown).
    void setGeometry(int columns, int rows, int cellWidth, int cellHeight);
    // Whether a screen in this mode is drawn as pixels (the cells stay blank).
    bool drawsPixels(ScreenMode mode) const;
    // The terminal shows nothing of ours any more (it was cleared or taken
    // again): the next frame sends the picture whole.
    void invalidate();
    // What to write before the painter's bytes: when `mode` is not drawn as
    // pixels and a picture is shown, what takes it away (a kitty deletion,
    // or `clearScreen` for sixel, after which cleared() is true and the
    // cells must be painted afresh).
    std::string leave(ScreenMode mode, std::string_view clearScreen);
    bool cleared() const { return cleared_; }
    // What to write after the painter's bytes so that the terminal shows
    // `screen` as pixels. A frame over the budget is put off: nothing is
    // written, and dueAt() says when to try again.
    std::string update(const Screen& screen, Nanos now);
    // When a put-off frame may go, or an edit's answer is due; forever when
    // neither.
    Nanos dueAt() const { return std::min(due_, awaitingAnswer() ? answerDue_ : forever); }
    // What to write on the way out (a kitty picture is deleted).
    std::string remove();

    // Frame edits are checked once a run: the first asks the terminal to
    // answer, and one that does not answer OK within editAnswerTime (a
    // terminal that knows the pictures but not their edits) gets every
    // change after as the whole picture. A check's deadline is in dueAt().
    static constexpr Nanos editAnswerTime = std::chrono::seconds(1);
    // An answer to the checked edit is awaited.
    bool awaitingAnswer() const { return edits_ == EditCheck::Asked; }
    // The terminal's answer to it; one that comes too late counts for nothing.
    void editAnswered(bool ok);

private:
    bool fits() const;
    void editsFail();
    enum class EditCheck { Unchecked, Asked, Work, Fail };

    PixelMethod method_;
    int columns_ = Screen::columns, rows_ = Screen::rows;
    PixelFit kittyFit_;
    KittyPicture kitty_;
    SixelPicture sixel_;
    std::uint64_t version_ = 0;
    bool haveVersion_ = false;
    double rate_, burst_;
    double tokens_;
    Nanos lastRefill_{0};
    Nanos due_ = forever;
    bool cleared_ = false;
    EditCheck edits_ = EditCheck::Unchecked;
    Nanos answerDue_ = forever;
};

// Standard base64 of `bytes`.
std::string base64(const std::uint8_t* bytes, std::size_t size);

} // namespace acidbase::terminal
