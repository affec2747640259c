#include "hosts/terminal/terminal_host.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.hpp"
#include "console/message.hpp"
#include "hosts/picture/blink.hpp"
#include "hosts/terminal/capabilities.hpp"
#include "hosts/terminal/frame_writer.hpp"
#include "hosts/terminal/key_decoder.hpp"
#include "hosts/terminal/pixel_pictures.hpp"
#include "hosts/terminal/terminal_painter.hpp"

namespace acidbase::terminal {

ExtraModes modesFor(Graphics method, bool kittyKeyboard)
{
    ExtraModes modes;
    // The picture goes with the terminal on every way out.
    if (method == Graphics::Kitty) {
        modes.giveBack = "\x1b_Ga=d,d=I,i=" + std::to_string(KittyPicture::imageId) + ",q=2\x1b\\";
        // A picture cut short between its chunks leaves the terminal
        // waiting for the rest, and the next picture would be taken for
        // it: a last, empty chunk ends it (in error, quietly).
        modes.close = "\x1b_Gm=0,q=2;\x1b\\";
    }
    if (kittyKeyboard) {
        // Disambiguated keys, press, repeat and release events, every key
        // as a sequence, with the text it makes: pushed now and on every
        // return to the terminal, popped on every way out.
        modes.take = "\x1b[>27u";
        modes.giveBack = "\x1b[<u" + modes.giveBack;
    }
    return modes;
}

int pollTimeout(Nanos now, Nanos until)
{
    if (until == forever) return -1;
    const auto ms = (until - now + std::chrono::milliseconds(1) - Nanos(1)) / std::chrono::milliseconds(1);
    return static_cast<int>(std::clamp<std::int64_t>(ms, 0, INT_MAX));
}

bool startAnswersAwaited(bool lastAnswerPending, Nanos askedAt, Nanos answeredAt, Nanos now)
{
    return lastAnswerPending && now < std::max(askedAt, answeredAt) + KeyDecoder::replyTimeout;
}

CellSize cellSizeOf(const winsize& ws, int columns, int rows, const Abilities& answered)
{
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0 && ws.ws_xpixel >= columns && ws.ws_ypixel >= rows)
        return CellSize{ws.ws_xpixel / columns, ws.ws_ypixel / rows};
    return CellSize{answered.cellWidth, answered.cellHeight};
}

namespace {

// The cells of a graphics page drawn as pixels: blank, in its background.
Picture blankPicture(const Screen& screen)
{
    Picture p;
    TermCell blank;
    blank.fg = blank.bg = screen.shownColour(0);
    p.cells.fill(blank);
    return p;
}

class TerminalHost final : public Host {
public:
    TerminalHost(audio::AudioOutput* audio, Capabilities caps)
        : audio_(audio), asks_(caps.answersDeviceAttributes), painter_(std::move(caps)), start_(std::chrono::steady_clock::now()),
          writer_(session::frameLink())
    {
        readSize();
        if (asks_) askTerminal();
    }

    ~TerminalHost() override { stopAudio(); }

    Nanos now() override { return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now() - start_); }

    HostStatus takeKeys(std::vector<Key>& into) override
    {
        if (gone_) return status();
        readInput();
        settleEscape(now());
        readLateReplies();
        serviceSignals();
        into.insert(into.end(), std::make_move_iterator(ready_.begin()), std::make_move_iterator(ready_.end()));
        ready_.clear();
        return status();
    }

    HostStatus waitUntil(Nanos deadline) override
    {
        for (;;) {
            if (gone_) return status();
            serviceSignals();
            if (!ready_.empty()) return status();
            const Nanos t = now();
            if (t >= deadline) return status();
            Nanos wakeAt = std::min(deadline, keepUpSound(t, deadline));
            if (blinking()) wakeAt = std::min(wakeAt, picture::nextBlinkTurn(t));
            if (decoder_.waiting()) wakeAt = std::min(wakeAt, settleDue(t));
            if (pixels_) wakeAt = std::min(wakeAt, pixels_->dueAt());
            const int timeout = pollTimeout(t, wakeAt);
            // The terminal's output is watched only while a frame waits for it.
            std::array<pollfd, 3> fds{{{session::input(), POLLIN, 0},
                                       {session::wakeFd(), POLLIN, 0},
                                       {writer_.busy() ? session::output() : -1, POLLOUT, 0}}};
            const int n = ::poll(fds.data(), fds.size(), timeout);
            if (n < 0 && errno != EINTR) {
                gone_ = true;
                continue;
            }
            if (n > 0) {
                if (fds[1].revents & POLLIN) session::drainWake();
                if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                    gone_ = true;
                    continue;
                }
                if (fds[0].revents & POLLIN) {
                    // Readable again and again with nothing to read: the
                    // terminal has hung up.
                    emptyReads_ = readInput() == 0 ? emptyReads_ + 1 : 0;
                    if (emptyReads_ >= 3) {
                        gone_ = true;
                        continue;
                    }
                }
                if (fds[2].revents & POLLOUT) {
                    flushOut();
                    if (stale_) repaint();
                }
            }
            settleEscape(now());
            readLateReplies();
            if (!ready_.empty()) return status();
            if (blinking() && blinkVisible(now()) != paintedBlinkVisible_) repaint();
            // A pixel frame put off to keep within the budget.
            if (pixels_ && now() >= pixels_->dueAt()) repaint();
        }
    }

    void present(const Screen& screen) override
    {
        shown_ = &screen;
        if (!havePicture_ || screen.version() != pictureVersion_) {
            // Drawn as pixels, a graphics page leaves the cells blank.
            picture_ = pixels_ && pixels_->drawsPixels(screen.mode()) ? blankPicture(screen) : pictureOf(screen);
            pictureVersion_ = screen.version();
            havePicture_ = true;
        } else {
            picture_.cursor = cursorLookOf(screen);
        }
        serviceSignals(false);
        repaint();
        const Nanos t = now();
        keepUpSound(t, t);  // opens for a sound; never closes here
    }

    void bell() override
    {
        if (session::taken() && !writer_.ring(now())) painter_.invalidate();
    }

    void attachSpeaker(Speaker& speaker) override
    {
        if (!audio_) return;
        // Kept without a device too: one is looked for again when a sound is due.
        audio_->start(speaker, start_);
        audioAttached_ = true;
        // A notice on stderr may have landed on the screen.
        painter_.invalidate();
        if (havePicture_) repaint();
    }

    void detachSpeaker() override { stopAudio(); }

    Nanos keepUpSound(Nanos t, Nanos deadline) { return audioAttached_ ? audio_->keepUp(t, deadline) : forever; }

    void stopAudio()
    {
        if (audio_ && audioAttached_) audio_->stop();
        audioAttached_ = false;
    }

private:
    bool blinking() const { return havePicture_ && picture_.blinks && painter_.fits(); }
    // The terminal went away under the program (hang-up with SIGHUP ignored).
    HostStatus status() const { return gone_ ? HostStatus::gone(128 + SIGHUP) : HostStatus{}; }

    static bool blinkVisible(Nanos t) { return picture::blinkPhaseAt(t).glyphs; }

    // Paints the picture, or, while the terminal is not ours or has not
    // taken the last frame yet, leaves it for later.
    void repaint()
    {
        if (!havePicture_) return;
        if (!session::taken() || (writer_.busy() && !flushOut())) {
            stale_ = true;
            return;
        }
        stale_ = false;
        paintedBlinkVisible_ = blinkVisible(now());
        if (!pixels_ || !shown_) {
            send(painter_.paint(picture_, paintedBlinkVisible_));
            return;
        }
        // A picture that is no longer wanted goes before the cells are
        // painted; the picture of a graphics page comes after its blank cells.
        std::string out = pixels_->leave(shown_->mode(), {});
        if (pixels_->cleared()) painter_.invalidate();
        // A painter that clears the screen takes any picture with it.
        if (painter_.clearsNext()) pixels_->invalidate();
        out += painter_.paint(picture_, paintedBlinkVisible_);
        out += pixels_->update(*shown_, now());
        send(out);
    }

    // Asks the terminal once what it can do, waiting for the sentinel's
    // reply at most probeTimeout; keys typed meanwhile are kept, replies
    // that come later are swallowed by the decoder.
    void askTerminal()
    {
        if (!session::taken()) return;
        const Environment env{std::getenv("ACIDBASE_GRAPHICS"), std::getenv("TMUX"), std::getenv("STY"), std::getenv("TERM")};
        const Nanos start = now();
        send(probeQueryFor(env));
        probePending_ = true;
        probeAskedAt_ = start;
        Abilities found;
        bool ended = false;
        int emptyReads = 0;
        while (!ended) {
            flushOut();
            const Nanos t = now();
            settleEscape(t);
            const Nanos end = start + probeTimeout;
            if (t >= end) break;
            // Esc alone typed meanwhile is settled on time too.
            const Nanos wake = decoder_.waiting() ? std::min(end, settleDue(t)) : end;
            const int ms = pollTimeout(t, wake);
            std::array<pollfd, 2> fds{{{session::input(), POLLIN, 0}, {writer_.busy() ? session::output() : -1, POLLOUT, 0}}};
            const int n = ::poll(fds.data(), fds.size(), ms);
            if (n < 0 && errno != EINTR) break;
            if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) break;
            if (n > 0 && (fds[0].revents & POLLIN) && readInput() == 0 && ++emptyReads >= 3) break;
            for (const TerminalReply& r : decoder_.takeReplies()) ended = readReply(r, found) || ended;
        }
        probePending_ = !ended;
        abilities_ = found;
        const Graphics method = chooseGraphics(found, env);
        if (method != Graphics::Cells) {
            pixels_.emplace(method == Graphics::Kitty ? PixelMethod::Kitty : PixelMethod::Sixel);
            readSize();
        }
        const ExtraModes modes = modesFor(method, found.kittyKeyboard);
        if (!modes.take.empty() || !modes.giveBack.empty()) session::setExtraModes(modes);
        if (!modes.take.empty()) send(modes.take);
    }

    void send(std::string_view bytes)
    {
        // Refused for good: what the terminal shows is not known any more.
        if (!writer_.write(bytes)) painter_.invalidate();
    }

    // True when nothing waits to be written any more.
    bool flushOut()
    {
        if (!writer_.flush()) painter_.invalidate();
        return !writer_.busy();
    }

    void readSize()
    {
        winsize ws{};
        int columns = Screen::columns, rows = Screen::rows;
        if (::ioctl(session::output(), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
            columns = ws.ws_col;
            rows = ws.ws_row;
        }
        size_ = ws;
        painter_.resize(columns, rows);
        if (!pixels_) return;
        const CellSize cell = cellSizeOf(ws, columns, rows, abilities_);
        pixels_->setGeometry(columns, rows, cell.width, cell.height);
        pixels_->invalidate();
        // Whether a graphics page is pixels or cell art may have changed.
        if (shown_) {
            picture_ = pixels_->drawsPixels(shown_->mode()) ? blankPicture(*shown_) : pictureOf(*shown_);
            pictureVersion_ = shown_->version();
        }
    }

    // A terminal the program does not control sends no SIGWINCH: its size is
    // looked at whenever the host runs anyway (a key, a blink, a frame).
    bool resizedUnsignalled()
    {
        if (session::controlling()) return false;
        winsize ws{};
        if (::ioctl(session::output(), TIOCGWINSZ, &ws) != 0) return false;
        const bool changed = ws.ws_col != size_.ws_col || ws.ws_row != size_.ws_row || ws.ws_xpixel != size_.ws_xpixel ||
                             ws.ws_ypixel != size_.ws_ypixel;
        return changed;
    }

    void serviceSignals(bool paint = true)
    {
        bool changed = false;
        if (session::takeResized() || resizedUnsignalled()) {
            readSize();
            painter_.invalidate();
            changed = true;
        }
        if (session::takeRedrawAll()) {
            // Taken again: the rest of an old frame is not wanted, and the
            // terminal shows nothing of ours.
            writer_.discard();
            painter_.invalidate();
            if (pixels_) pixels_->invalidate();
            changed = true;
        }
        if (changed && paint) repaint();
    }

    // Reads what has arrived; the bytes read (0 at end of input).
    std::size_t readInput()
    {
        std::size_t total = 0;
        char buf[512];
        for (;;) {
            const ssize_t n = ::read(session::input(), buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            total += static_cast<std::size_t>(n);
            const std::size_t replies = decoder_.repliesCompleted();
            decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), ready_);
            if (decoder_.replyUnderWay() || decoder_.repliesCompleted() != replies) lastAnswerByte_ = now();
            if (static_cast<std::size_t>(n) < sizeof buf) break;
        }
        if (total > 0) lastInput_ = now();
        return total;
    }

    // Replies are awaited: the start's, until the sentinel's comes (within
    // a bound, for a terminal that never sends it), or an answer to a
    // picture's edit.
    bool awaitingReplies(Nanos t) const
    {
        return startAnswersAwaited(probePending_, probeAskedAt_, lastAnswerByte_, t) || (pixels_ && pixels_->awaitingAnswer());
    }

    // When what the decoder holds is settled: a moment after the last byte,
    // longer for a reply under way.
    Nanos settleDue(Nanos t)
    {
        decoder_.expectReplies(awaitingReplies(t));
        return lastInput_ + decoder_.patience();
    }

    void settleEscape(Nanos t)
    {
        if (decoder_.waiting() && t >= settleDue(t)) decoder_.timePassed(ready_);
    }

    // Replies that come after the start's wait: the sentinel's, which ends
    // the waiting for them, and the answer to a picture's checked edit.
    void readLateReplies()
    {
        bool whole = false;
        for (const TerminalReply& r : decoder_.takeReplies()) {
            Abilities late;
            if (readReply(r, late)) probePending_ = false;
            if (!pixels_) continue;
            if (const std::optional<bool> ok = graphicsAnswer(r, KittyPicture::imageId)) {
                pixels_->editAnswered(*ok);
                whole = whole || !*ok;
            }
        }
        // Edits do not show: the page again, whole.
        if (whole) repaint();
    }

public:
    // The way out: the rest of the last frame, within a bound.
    void finish() { writer_.drain(exitBudgetMs); }

private:
    audio::AudioOutput* audio_;
    bool audioAttached_ = false;
    bool asks_;  // the terminal is asked at start what it can do
    Painter painter_;
    KeyDecoder decoder_;
    std::vector<Key> ready_;
    Nanos lastInput_{0};
    Nanos lastAnswerByte_{0};  // when the last byte that was an answer's came
    std::chrono::steady_clock::time_point start_;
    Picture picture_;
    std::uint64_t pictureVersion_ = 0;
    bool havePicture_ = false;
    bool paintedBlinkVisible_ = true;
    int emptyReads_ = 0;
    winsize size_{};  // as last read
    bool gone_ = false;
    FrameWriter writer_;
    bool stale_ = false;  // a picture waits to be painted
    // What the terminal announced, and the graphics pages as pixels when it
    // can show them.
    Abilities abilities_;
    bool probePending_ = false;  // the sentinel's reply has not come yet
    Nanos probeAskedAt_{0};
    std::optional<PixelScreen> pixels_;
    // The screen last presented: the console's, which outlives every call
    // into the host that paints.
    const Screen* shown_ = nullptr;
};

} // namespace

bool terminalDescribed() { return describeTerminal(std::getenv("TERM"), std::getenv("COLORTERM")).capabilities.has_value(); }

int runOnTerminal(const std::function<int(Host&)>& program, audio::AudioOutput* audio)
{
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        message::say("standard input and output must be a terminal (or use --window)");
        return 2;
    }
    TerminalDescription description = describeTerminal(std::getenv("TERM"), std::getenv("COLORTERM"));
    if (!description.capabilities) {
        message::say(description.whyNot);
        return 2;
    }
    if (!session::begin(*description.capabilities)) {
        message::say(std::string("cannot set up the terminal: ") + std::strerror(errno));
        return 2;
    }
    int status = 0;
    try {
        TerminalHost host(audio, std::move(*description.capabilities));
        status = program(host);
        host.finish();
    } catch (...) {
        session::end();
        throw;
    }
    session::end();
    return status;
}

} // namespace acidbase::terminal
