#include "hosts/terminal/terminal_host.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/screen.hpp"
#include "hosts/terminal/key_decoder.hpp"
#include "hosts/terminal/terminal_painter.hpp"

namespace acidbase::terminal {
namespace {

// What is undone on the way out: colours, cursor shape, cursor, screen.
constexpr char enterSequence[] = "\x1b[?1049h\x1b[0m\x1b[?25l\x1b[2J";
constexpr char restoreSequence[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";

// The state the signal handlers need; set up before any handler is installed.
struct TerminalState {
    int in = 0, out = 1;
    termios saved{};
    termios raw{};
    int wakeRead = -1, wakeWrite = -1;
};
TerminalState terminalState;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t redrawAll = 0;

constexpr std::array<int, 9> endingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct SavedAction {
    int signal;
    struct sigaction action;
};
std::array<SavedAction, endingSignals.size() + 3> savedActions{};
std::size_t savedCount = 0;

void writeSignalSafe(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void restoreSignalSafe()
{
    writeSignalSafe(terminalState.out, restoreSequence, sizeof restoreSequence - 1);
    ::tcsetattr(terminalState.in, TCSANOW, &terminalState.saved);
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

// Dies of the signal with the terminal given back first.
void onEndingSignal(int sig)
{
    restoreSignalSafe();
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

void onResize(int) { resized = 1; wake(); }

// Ctrl+Z from outside: give the terminal back while stopped.
void onStop(int)
{
    const int saved = errno;
    restoreSignalSafe();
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
    // Continued: SIGCONT has taken the terminal again.
    ::sigaction(SIGTSTP, &mine, nullptr);
    errno = saved;
}

void onContinue(int)
{
    const int saved = errno;
    ::tcsetattr(terminalState.in, TCSANOW, &terminalState.raw);
    writeSignalSafe(terminalState.out, enterSequence, sizeof enterSequence - 1);
    redrawAll = 1;
    wake();
    errno = saved;
}

void install(int sig, void (*handler)(int), bool keepIgnored)
{
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    // A signal the caller ignores (nohup) stays ignored.
    if (keepIgnored && old.sa_handler == SIG_IGN) return;
    struct sigaction act {};
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    ::sigaction(sig, &act, &old);
    savedActions[savedCount++] = SavedAction{sig, old};
}

void uninstallHandlers()
{
    while (savedCount > 0) {
        const SavedAction& s = savedActions[--savedCount];
        ::sigaction(s.signal, &s.action, nullptr);
    }
}

class TerminalHost final : public Host {
public:
    TerminalHost(audio::AudioOutput* audio, ColourDepth depth) : audio_(audio), painter_(depth), start_(std::chrono::steady_clock::now())
    {
        readSize();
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
            int timeout = -1;
            if (wakeAt != forever) {
                const auto ms = (wakeAt - t + std::chrono::milliseconds(1) - Nanos(1)) / std::chrono::milliseconds(1);
                timeout = static_cast<int>(std::clamp<std::int64_t>(ms, 0, INT_MAX));
            }
            std::array<pollfd, 2> fds{{{terminalState.in, POLLIN, 0}, {terminalState.wakeRead, POLLIN, 0}}};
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
            }
            settleEscape(now());
            if (!ready_.empty()) return status();
            if (blinking() && blinkVisible(now()) != paintedBlinkVisible_) repaint();
        }
    }

    void present(const Screen& screen) override
    {
        if (!havePicture_ || screen.version() != pictureVersion_) {
            picture_ = pictureOf(screen);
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

    void bell() override { writeOut("\a"); }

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

    void repaint()
    {
        if (!havePicture_) return;
        paintedBlinkVisible_ = blinkVisible(now());
        writeOut(painter_.paint(picture_, paintedBlinkVisible_));
    }

    void readSize()
    {
        winsize ws{};
        if (::ioctl(terminalState.out, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
            painter_.resize(ws.ws_col, ws.ws_row);
        } else {
            painter_.resize(Screen::columns, Screen::rows);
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
            painter_.invalidate();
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

    void writeOut(std::string_view bytes)
    {
        // One write for the whole frame; a terminal that has gone takes nothing.
        while (!bytes.empty()) {
            const ssize_t n = ::write(terminalState.out, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    audio::AudioOutput* audio_;
    bool audioStarted_ = false;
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
};

bool setUp()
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

    savedCount = 0;
    for (int sig : endingSignals) {
        const bool termination = sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT;
        install(sig, onEndingSignal, termination);
    }
    install(SIGWINCH, onResize, false);
    install(SIGTSTP, onStop, true);
    install(SIGCONT, onContinue, false);
    resized = 0;
    redrawAll = 0;

    ::tcsetattr(s.in, TCSAFLUSH, &s.raw);
    writeSignalSafe(s.out, enterSequence, sizeof enterSequence - 1);
    return true;
}

void restore()
{
    TerminalState& s = terminalState;
    uninstallHandlers();
    writeSignalSafe(s.out, restoreSequence, sizeof restoreSequence - 1);
    // Keys typed but not read go with the program, not to the shell.
    ::tcsetattr(s.in, TCSAFLUSH, &s.saved);
    ::close(s.wakeRead);
    ::close(s.wakeWrite);
    s.wakeRead = s.wakeWrite = -1;
}

} // namespace

int runOnTerminal(const std::function<int(Host&)>& program, audio::AudioOutput* audio)
{
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        std::fputs("acidbase: standard input and output must be a terminal (or use --window)\n", stderr);
        return 2;
    }
    terminalState.in = STDIN_FILENO;
    terminalState.out = STDOUT_FILENO;
    if (!setUp()) {
        std::fprintf(stderr, "acidbase: cannot set up the terminal: %s\n", std::strerror(errno));
        return 2;
    }
    int status = 0;
    try {
        TerminalHost host(audio, colourDepthFor(std::getenv("COLORTERM")));
        status = program(host);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return status;
}

} // namespace acidbase::terminal
