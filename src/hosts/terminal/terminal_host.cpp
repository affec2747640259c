#include "hosts/terminal/terminal_host.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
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
#include "hosts/terminal/capabilities.hpp"
#include "hosts/terminal/key_decoder.hpp"
#include "hosts/terminal/pixel_pictures.hpp"
#include "hosts/terminal/terminal_probe.hpp"
#include "hosts/terminal/terminal_painter.hpp"

namespace acidbase::terminal {
namespace {

// ---------------------------------------------------------------------------
// Taking the terminal and giving it back.
//
// Every way in and out writes the same two byte strings, built here once
// from the terminal's capabilities: `take` after the termios change on the
// way in (start-up, SIGCONT), `giveBack` before the termios change on the
// way out (normal end, exception, every ending signal, SIGTSTP). Modes that
// are switched on later (a keyboard protocol, say) add theirs with
// setExtraModes(): their take bytes follow the base ones (so they are sent
// on the alternate screen), their give-back bytes come first (so they are
// undone before it is left). A frame cut short by a signal may have left
// a control sequence or string open, or a chunked picture half sent: the
// closing bytes go first then. The signal handlers read the strings, so
// they live in fixed buffers, swapped whole.

constexpr std::size_t modeBytesCapacity = 512;
struct ModeBytes {
    std::array<char, modeBytesCapacity> bytes{};
    std::size_t size = 0;
    void set(std::string_view s)
    {
        size = std::min(s.size(), bytes.size());
        std::copy_n(s.begin(), size, bytes.begin());
    }
};

// The state the signal handlers need; set up before any handler is installed.
struct TerminalState {
    int in = 0;
    // Where everything is written. Our own open file description of the
    // terminal, non-blocking, when one can be had; else standard output.
    int out = 1;
    bool ownOut = false;
    termios saved{};
    termios raw{};
    int wakeRead = -1, wakeWrite = -1;
    std::string baseTake, baseGiveBack, extraTake, extraGiveBack, extraClose;
    std::array<ModeBytes, 2> take{}, giveBack{}, close{};
    std::atomic<int> current{0};
    // The terminal is ours: raw and showing our screen.
    volatile std::sig_atomic_t taken = 0;
    // Part of a frame has been written and the rest not yet.
    volatile std::sig_atomic_t midFrame = 0;
    // Counts the times the terminal was taken: the rest of a frame begun
    // before is for a screen that is not there any more.
    volatile std::sig_atomic_t takes = 0;
};
TerminalState terminalState;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t redrawAll = 0;

// How long a handler may try to write to a terminal that does not read.
constexpr int handlerBudgetMs = 250;
// How long the normal way out may wait for it.
constexpr int exitBudgetMs = 1000;

void rebuildModeBytes()
{
    TerminalState& s = terminalState;
    const int next = 1 - s.current.load();
    s.take[static_cast<std::size_t>(next)].set(s.baseTake + s.extraTake);
    s.giveBack[static_cast<std::size_t>(next)].set(s.extraGiveBack + s.baseGiveBack);
    // CAN ends a sequence or string where the terminal honours it there;
    // ST ends a string where it does not, and is nothing on its own.
    s.close[static_cast<std::size_t>(next)].set("\x18\x1b\\" + s.extraClose);
    s.current.store(next);
}

void buildModeBytes(const Capabilities& caps)
{
    TerminalState& s = terminalState;
    // No alternate screen: the screen is cleared on the way in and out.
    s.baseTake = caps.enterAlternate + caps.resetAttributes + caps.hideCursor + caps.clearScreen;
    s.baseGiveBack = caps.resetAttributes;
    if (caps.defaultCursor != caps.showCursor) s.baseGiveBack += caps.defaultCursor;
    s.baseGiveBack += caps.showCursor;
    s.baseGiveBack += caps.leaveAlternate.empty() ? caps.clearScreen : caps.leaveAlternate;
    s.extraTake.clear();
    s.extraGiveBack.clear();
    s.extraClose.clear();
    rebuildModeBytes();
}

// Adds modes to switch on with the terminal and off before it is given
// back, and what ends what they may leave half sent.
void setExtraModes(std::string_view take, std::string_view giveBack, std::string_view close)
{
    terminalState.extraTake = take;
    terminalState.extraGiveBack = giveBack;
    terminalState.extraClose = close;
    rebuildModeBytes();
}

int msSince(const timespec& start)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
}

// Writes what the terminal takes within `budgetMs`; async-signal-safe. True
// when all of it went.
bool writeWithin(int fd, const char* data, std::size_t size, int budgetMs)
{
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int left = budgetMs - msSince(start);
            if (left <= 0) return false;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, left);
            continue;
        }
        return false;
    }
    return true;
}

// Writes to the terminal without blocking, whatever its file flags;
// async-signal-safe.
bool writeNow(const char* data, std::size_t size, int budgetMs)
{
    TerminalState& s = terminalState;
    if (s.ownOut) return writeWithin(s.out, data, size, budgetMs);
    // Standard output's description is shared with the shell: non-blocking
    // only for as long as this write.
    const int flags = ::fcntl(s.out, F_GETFL);
    if (flags >= 0) ::fcntl(s.out, F_SETFL, flags | O_NONBLOCK);
    const bool all = writeWithin(s.out, data, size, budgetMs);
    if (flags >= 0) ::fcntl(s.out, F_SETFL, flags);
    return all;
}

// Writes `bytes`, after what closes a frame cut short if one was; one
// write, one bound; async-signal-safe.
void writeClosed(const ModeBytes& bytes, int budgetMs)
{
    TerminalState& s = terminalState;
    std::array<char, 2 * modeBytesCapacity> all;
    std::size_t size = 0;
    if (s.midFrame) {
        const ModeBytes& close = s.close[static_cast<std::size_t>(s.current.load())];
        std::copy_n(close.bytes.begin(), close.size, all.begin());
        size = close.size;
        s.midFrame = 0;
    }
    std::copy_n(bytes.bytes.begin(), bytes.size, all.begin() + static_cast<std::ptrdiff_t>(size));
    size += bytes.size;
    writeNow(all.data(), size, budgetMs);
}

// Gives the terminal back; async-signal-safe, and never waits long for a
// terminal that does not read.
void giveBackNow(int budgetMs)
{
    TerminalState& s = terminalState;
    if (!s.taken) return;
    writeClosed(s.giveBack[static_cast<std::size_t>(s.current.load())], budgetMs);
    ::tcsetattr(s.in, TCSANOW, &s.saved);
    s.taken = 0;
}

// Takes the terminal (again); async-signal-safe. Only the foreground may: a
// job continued in the background leaves the terminal to the shell.
void takeNow(int budgetMs)
{
    TerminalState& s = terminalState;
    if (::tcgetpgrp(s.in) != ::getpgrp()) return;
    ::tcsetattr(s.in, TCSANOW, &s.raw);
    s.takes = s.takes + 1;
    writeClosed(s.take[static_cast<std::size_t>(s.current.load())], budgetMs);
    s.taken = 1;
}

void wake()
{
    const int saved = errno;
    if (terminalState.wakeWrite >= 0) {
        const char byte = 'w';
        [[maybe_unused]] const ssize_t n = ::write(terminalState.wakeWrite, &byte, 1);
    }
    errno = saved;
}

// ---------------------------------------------------------------------------
// Signals.

// Every signal whose default action ends the process.
std::vector<int> endingSignals()
{
    std::vector<int> sigs = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,
                             SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS};
#ifdef SIGSTKFLT
    sigs.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    sigs.push_back(SIGPWR);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigs.push_back(sig);
#endif
    return sigs;
}

struct SavedAction {
    int signal;
    struct sigaction action;
};
std::vector<SavedAction> savedActions;

// Dies of the signal with the terminal given back first.
void onEndingSignal(int sig)
{
    giveBackNow(handlerBudgetMs);
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

void onResize(int) { resized = 1; wake(); }

void onContinue(int)
{
    const int saved = errno;
    // Whatever the shell did meanwhile, the terminal is taken afresh and
    // drawn whole.
    terminalState.taken = 0;
    takeNow(handlerBudgetMs);
    redrawAll = 1;
    wake();
    errno = saved;
}

// Ctrl+Z from outside: give the terminal back while stopped.
void onStop(int)
{
    const int saved = errno;
    giveBackNow(handlerBudgetMs);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction mine {};
    ::sigaction(SIGTSTP, &dfl, &mine);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGTSTP);
    // Continued (SIGCONT's handler has taken the terminal again), or not
    // stopped at all: an orphaned process group is not stopped.
    ::sigaction(SIGTSTP, &mine, nullptr);
    if (!terminalState.taken) {
        takeNow(handlerBudgetMs);
        redrawAll = 1;
        wake();
    }
    errno = saved;
}

// The signals a handler holds back while it runs: every one of ours, so
// that handlers do not run inside each other, and SIGTTOU, so that giving
// the terminal back from the background is not stopped. SIGCONT is left
// out: it must run while SIGTSTP's handler is stopped.
sigset_t handlerMask;

void install(int sig, void (*handler)(int), bool keepIgnored)
{
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    // A signal the caller ignores (nohup) stays ignored.
    if (keepIgnored && old.sa_handler == SIG_IGN) return;
    struct sigaction act {};
    act.sa_handler = handler;
    act.sa_mask = handlerMask;
    act.sa_flags = SA_RESTART;
    ::sigaction(sig, &act, &old);
    savedActions.push_back(SavedAction{sig, old});
}

void prepareHandlerMask()
{
    sigemptyset(&handlerMask);
    for (int sig : endingSignals()) sigaddset(&handlerMask, sig);
    for (int sig : {SIGWINCH, SIGTSTP, SIGTTOU}) sigaddset(&handlerMask, sig);
}

void installHandlers()
{
    const std::vector<int> ending = endingSignals();
    savedActions.clear();
    savedActions.reserve(ending.size() + 3);
    for (int sig : ending) install(sig, onEndingSignal, true);
    install(SIGWINCH, onResize, false);
    install(SIGTSTP, onStop, true);
    install(SIGCONT, onContinue, false);
}

void uninstallHandlers()
{
    while (!savedActions.empty()) {
        const SavedAction& s = savedActions.back();
        ::sigaction(s.signal, &s.action, nullptr);
        savedActions.pop_back();
    }
}

// ---------------------------------------------------------------------------

// Frames on their way to the terminal. What the terminal does not take at
// once is kept and sent as it can take it, so the painter's copy always
// matches what the terminal will show; newer frames wait for it (and are
// merged into one) rather than making the program wait.
class FrameWriter {
public:
    // Hands over bytes; false when the terminal has refused them for good.
    bool write(std::string_view bytes)
    {
        if (!pending_.empty() && takes_ != terminalState.takes) discard();
        if (pending_.empty()) takes_ = terminalState.takes;
        pending_.append(bytes);
        return flush();
    }
    // Sends what it can without waiting; false on an error other than
    // "would block".
    bool flush()
    {
        // No give-back or take comes between the look at `takes` and the
        // write, nor inside a write. Only a description of our own is
        // non-blocking; a blocking write must stay open to the signals.
        HeldSignals held(terminalState.ownOut);
        // Taken again since the frame began: what is left of it is for a
        // screen that is not there, and the redraw that follows replaces it.
        if (busy() && takes_ != terminalState.takes) discard();
        if (busy()) terminalState.midFrame = 1;
        while (done_ < pending_.size()) {
            const ssize_t n = ::write(terminalState.out, pending_.data() + done_, pending_.size() - done_);
            if (n > 0) {
                done_ += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            discard();
            return false;
        }
        discard();
        return true;
    }
    // Sends the rest, waiting at most `budgetMs`.
    void drain(int budgetMs)
    {
        if (busy() && takes_ != terminalState.takes) discard();
        if (busy() && writeWithin(terminalState.out, pending_.data() + done_, pending_.size() - done_, budgetMs)) discard();
    }
    bool busy() const { return done_ < pending_.size(); }
    void discard()
    {
        pending_.clear();
        done_ = 0;
        terminalState.midFrame = 0;
    }

private:
    // Holds back our handlers and SIGCONT for as long as it lives.
    class HeldSignals {
    public:
        explicit HeldSignals(bool hold) : held_(hold)
        {
            if (!held_) return;
            sigset_t set = handlerMask;
            sigaddset(&set, SIGCONT);
            ::pthread_sigmask(SIG_BLOCK, &set, &old_);
        }
        ~HeldSignals()
        {
            if (held_) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
        }
        HeldSignals(const HeldSignals&) = delete;
        HeldSignals& operator=(const HeldSignals&) = delete;

    private:
        bool held_;
        sigset_t old_{};
    };

    std::string pending_;
    std::size_t done_ = 0;
    std::sig_atomic_t takes_ = 0;  // terminalState.takes when the frame began
};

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
        : audio_(audio), asks_(caps.answersDeviceAttributes), painter_(std::move(caps)), start_(std::chrono::steady_clock::now())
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
            if (blinking()) wakeAt = std::min(wakeAt, nextBlinkToggle(t));
            if (decoder_.waiting()) wakeAt = std::min(wakeAt, lastInput_ + KeyDecoder::escTimeout);
            if (pixels_) wakeAt = std::min(wakeAt, pixels_->dueAt());
            int timeout = -1;
            if (wakeAt != forever) {
                const auto ms = (wakeAt - t + std::chrono::milliseconds(1) - Nanos(1)) / std::chrono::milliseconds(1);
                timeout = static_cast<int>(std::clamp<std::int64_t>(ms, 0, INT_MAX));
            }
            // The terminal's output is watched only while a frame waits for it.
            std::array<pollfd, 3> fds{{{terminalState.in, POLLIN, 0},
                                       {terminalState.wakeRead, POLLIN, 0},
                                       {writer_.busy() ? terminalState.out : -1, POLLOUT, 0}}};
            const int n = ::poll(fds.data(), fds.size(), timeout);
            if (n < 0 && errno != EINTR) {
                gone_ = true;
                continue;
            }
            if (n > 0) {
                if (fds[1].revents & POLLIN) drainWakePipe();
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
        if (terminalState.taken) send("\a");
    }

    void attachSpeaker(Speaker& speaker) override
    {
        if (!audio_) return;
        audioStarted_ = audio_->start(speaker, start_);
        // A notice on stderr may have landed on the screen.
        painter_.invalidate();
        if (havePicture_) repaint();
    }

    void detachSpeaker() override { stopAudio(); }

    Nanos keepUpSound(Nanos t, Nanos deadline) { return audioStarted_ ? audio_->keepUp(t, deadline) : forever; }

    void stopAudio()
    {
        if (audio_ && audioStarted_) audio_->stop();
        audioStarted_ = false;
    }

private:
    static constexpr Nanos blinkHalfPeriod = std::chrono::milliseconds(270);

    bool blinking() const { return havePicture_ && picture_.blinks && painter_.fits(); }
    // The terminal went away under the program (hang-up with SIGHUP ignored).
    HostStatus status() const { return gone_ ? HostStatus::gone(128 + SIGHUP) : HostStatus{}; }

    static bool blinkVisible(Nanos t) { return (t / blinkHalfPeriod) % 2 == 0; }
    static Nanos nextBlinkToggle(Nanos t) { return (t / blinkHalfPeriod + 1) * blinkHalfPeriod; }

    // Paints the picture, or, while the terminal is not ours or has not
    // taken the last frame yet, leaves it for later.
    void repaint()
    {
        if (!havePicture_) return;
        if (!terminalState.taken || (writer_.busy() && !flushOut())) {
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
        if (!terminalState.taken) return;
        const Nanos start = now();
        send(probeQuery);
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
            const Nanos wake = decoder_.waiting() ? std::min(end, lastInput_ + KeyDecoder::escTimeout) : end;
            const int ms = static_cast<int>(std::max<std::int64_t>(0, (wake - t + std::chrono::milliseconds(1) - Nanos(1)) / std::chrono::milliseconds(1)));
            std::array<pollfd, 2> fds{{{terminalState.in, POLLIN, 0}, {writer_.busy() ? terminalState.out : -1, POLLOUT, 0}}};
            const int n = ::poll(fds.data(), fds.size(), ms);
            if (n < 0 && errno != EINTR) break;
            if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) break;
            if (n > 0 && (fds[0].revents & POLLIN) && readInput() == 0 && ++emptyReads >= 3) break;
            for (const TerminalReply& r : decoder_.takeReplies()) ended = readReply(r, found) || ended;
        }
        abilities_ = found;
        const Environment env{std::getenv("ACIDBASE_GRAPHICS"), std::getenv("TMUX"), std::getenv("STY"), std::getenv("TERM")};
        const Graphics method = chooseGraphics(found, env);
        std::string giveBack, close;
        if (method != Graphics::Cells) {
            pixels_.emplace(method == Graphics::Kitty ? PixelMethod::Kitty : PixelMethod::Sixel);
            readSize();
            // The picture goes with the terminal on every way out.
            if (method == Graphics::Kitty) {
                giveBack = "\x1b_Ga=d,d=I,i=" + std::to_string(KittyPicture::imageId) + ",q=2\x1b\\";
                // A picture cut short between its chunks leaves the terminal
                // waiting for the rest, and the next picture would be taken
                // for it: a last, empty chunk ends it (in error, quietly).
                close = "\x1b_Gm=0,q=2;\x1b\\";
            }
        }
        std::string take;
        if (found.kittyKeyboard) {
            // Disambiguated keys, press, repeat and release events, every
            // key as a sequence, with the text it makes: pushed now and on
            // every return to the terminal, popped on every way out.
            take = "\x1b[>27u";
            giveBack = "\x1b[<u" + giveBack;
        }
        if (!take.empty() || !giveBack.empty()) setExtraModes(take, giveBack, close);
        if (!take.empty()) send(take);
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
        if (::ioctl(terminalState.out, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
            columns = ws.ws_col;
            rows = ws.ws_row;
        }
        painter_.resize(columns, rows);
        if (!pixels_) return;
        // The cell size from the terminal's own pixel size where it says
        // one, else from its answer at start.
        int cellWidth = abilities_.cellWidth, cellHeight = abilities_.cellHeight;
        if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0 && ws.ws_xpixel >= columns && ws.ws_ypixel >= rows) {
            cellWidth = ws.ws_xpixel / columns;
            cellHeight = ws.ws_ypixel / rows;
        }
        pixels_->setGeometry(columns, rows, cellWidth, cellHeight);
        pixels_->invalidate();
        // Whether a graphics page is pixels or cell art may have changed.
        if (shown_) {
            picture_ = pixels_->drawsPixels(shown_->mode()) ? blankPicture(*shown_) : pictureOf(*shown_);
            pictureVersion_ = shown_->version();
        }
    }

    void serviceSignals(bool paint = true)
    {
        bool changed = false;
        if (resized) {
            resized = 0;
            readSize();
            painter_.invalidate();
            changed = true;
        }
        if (redrawAll) {
            redrawAll = 0;
            // Taken again: the rest of an old frame is not wanted, and the
            // terminal shows nothing of ours.
            writer_.discard();
            painter_.invalidate();
            if (pixels_) pixels_->invalidate();
            changed = true;
        }
        if (changed && paint) repaint();
    }

    void drainWakePipe()
    {
        char buf[64];
        while (::read(terminalState.wakeRead, buf, sizeof buf) > 0) {
        }
    }

    // Reads what has arrived; the bytes read (0 at end of input).
    std::size_t readInput()
    {
        std::size_t total = 0;
        char buf[512];
        for (;;) {
            const ssize_t n = ::read(terminalState.in, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            total += static_cast<std::size_t>(n);
            decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), ready_);
            if (static_cast<std::size_t>(n) < sizeof buf) break;
        }
        if (total > 0) lastInput_ = now();
        return total;
    }

    void settleEscape(Nanos t)
    {
        if (decoder_.waiting() && t >= lastInput_ + KeyDecoder::escTimeout) decoder_.timePassed(ready_);
    }

public:
    // The way out: the rest of the last frame, within a bound.
    void finish() { writer_.drain(exitBudgetMs); }

private:
    audio::AudioOutput* audio_;
    bool audioStarted_ = false;
    bool asks_;  // the terminal is asked at start what it can do
    Painter painter_;
    KeyDecoder decoder_;
    std::vector<Key> ready_;
    Nanos lastInput_{0};
    std::chrono::steady_clock::time_point start_;
    Picture picture_;
    std::uint64_t pictureVersion_ = 0;
    bool havePicture_ = false;
    bool paintedBlinkVisible_ = true;
    int emptyReads_ = 0;
    bool gone_ = false;
    FrameWriter writer_;
    bool stale_ = false;  // a picture waits to be painted
    // What the terminal announced, and the graphics pages as pixels when it
    // can show them.
    Abilities abilities_;
    std::optional<PixelScreen> pixels_;
    // The screen last presented: the console's, which outlives every call
    // into the host that paints.
    const Screen* shown_ = nullptr;
};

// Our own description of the terminal, so that writes to it can be
// non-blocking without touching the shell's; -1 when none can be had.
int openOwnOutput(int fd)
{
    const char* name = ::ttyname(fd);
    if (!name) return -1;
    const int own = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0) return -1;
    struct stat a {}, b {};
    if (::fstat(fd, &a) != 0 || ::fstat(own, &b) != 0 || a.st_rdev != b.st_rdev) {
        ::close(own);
        return -1;
    }
    return own;
}

bool setUp(const Capabilities& caps)
{
    TerminalState& s = terminalState;
    if (::tcgetattr(s.in, &s.saved) != 0) return false;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    for (int fd : pipeFds) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    s.wakeRead = pipeFds[0];
    s.wakeWrite = pipeFds[1];
    const int own = openOwnOutput(STDOUT_FILENO);
    s.ownOut = own >= 0;
    s.out = s.ownOut ? own : STDOUT_FILENO;
    // Raw: every byte as typed, no echo, Ctrl+C and Ctrl+Z as keys. Output
    // processing is left alone, so a stray line on stderr still reads.
    s.raw = s.saved;
    s.raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    s.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    s.raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    s.raw.c_cflag |= CS8;
    // Reads return what is there at once; waits are poll()'s.
    s.raw.c_cc[VMIN] = 0;
    s.raw.c_cc[VTIME] = 0;
    buildModeBytes(caps);
    s.taken = 0;
    s.midFrame = 0;
    resized = 0;
    redrawAll = 0;

    // The handlers are in place before the terminal changes, and none runs
    // until it has.
    // Begun in the background, the terminal is taken once the job is
    // brought to the foreground (SIGCONT).
    prepareHandlerMask();
    sigset_t all = handlerMask, old;
    sigaddset(&all, SIGCONT);
    ::sigprocmask(SIG_BLOCK, &all, &old);
    installHandlers();
    takeNow(exitBudgetMs);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    return true;
}

void restore()
{
    TerminalState& s = terminalState;
    // No handler runs between giving the terminal back and putting the
    // caller's handlers back; one that comes meanwhile runs after, as the
    // caller has it.
    sigset_t all = handlerMask, old;
    sigaddset(&all, SIGCONT);
    ::sigprocmask(SIG_BLOCK, &all, &old);
    giveBackNow(exitBudgetMs);
    // Keys typed but not read go with the program, not to the shell.
    ::tcflush(s.in, TCIFLUSH);
    uninstallHandlers();
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    if (s.ownOut) ::close(s.out);
    s.out = STDOUT_FILENO;
    s.ownOut = false;
    ::close(s.wakeRead);
    ::close(s.wakeWrite);
    s.wakeRead = s.wakeWrite = -1;
}

} // namespace

bool terminalDescribed() { return describeTerminal(std::getenv("TERM"), std::getenv("COLORTERM")).capabilities.has_value(); }

int runOnTerminal(const std::function<int(Host&)>& program, audio::AudioOutput* audio)
{
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        std::fputs("acidbase: standard input and output must be a terminal (or use --window)\n", stderr);
        return 2;
    }
    TerminalDescription description = describeTerminal(std::getenv("TERM"), std::getenv("COLORTERM"));
    if (!description.capabilities) {
        std::fprintf(stderr, "%s\n", description.whyNot.c_str());
        return 2;
    }
    terminalState.in = STDIN_FILENO;
    terminalState.out = STDOUT_FILENO;
    if (!setUp(*description.capabilities)) {
        std::fprintf(stderr, "acidbase: cannot set up the terminal: %s\n", std::strerror(errno));
        return 2;
    }
    int status = 0;
    try {
        TerminalHost host(audio, std::move(*description.capabilities));
        status = program(host);
        host.finish();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return status;
}

} // namespace acidbase::terminal
