#include "hosts/terminal/terminal_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace acidbase::terminal {

ModeStrings baseModes(const Capabilities& caps)
{
    ModeStrings m;
    // No alternate screen: the screen is cleared on the way in and out.
    m.take = caps.enterAlternate + caps.resetAttributes + caps.hideCursor + caps.clearScreen;
    m.giveBack = caps.resetAttributes;
    if (caps.defaultCursor != caps.showCursor) m.giveBack += caps.defaultCursor;
    m.giveBack += caps.showCursor;
    m.giveBack += caps.leaveAlternate.empty() ? caps.clearScreen : caps.leaveAlternate;
    // CAN ends a sequence or string where the terminal honours it there;
    // ST ends a string where it does not, and is nothing on its own.
    m.close = "\x18\x1b\\";
    return m;
}

ModeStrings withExtra(const ModeStrings& base, const ExtraModes& extra)
{
    return ModeStrings{base.take + extra.take, extra.giveBack + base.giveBack, base.close + extra.close};
}

void ModeBytes::set(std::string_view s)
{
    size = std::min(s.size(), bytes.size());
    std::copy_n(s.begin(), size, bytes.begin());
}

void closeThen(const ModeBytes& close, const ModeBytes& bytes, bool cutShort, ClosedBytes& out)
{
    out.size = 0;
    if (cutShort) {
        std::copy_n(close.bytes.begin(), close.size, out.bytes.begin());
        out.size = close.size;
    }
    std::copy_n(bytes.bytes.begin(), bytes.size, out.bytes.begin() + static_cast<std::ptrdiff_t>(out.size));
    out.size += bytes.size;
}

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

namespace {

int msSince(const timespec& start)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
}

} // namespace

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

namespace {

// The state the signal handlers need; set up before any handler is
// installed. The byte strings live in fixed buffers, swapped whole.
struct TerminalState {
    int in = STDIN_FILENO;
    // Where everything is written. Our own open file description of the
    // terminal, non-blocking, when one can be had; else standard output.
    int out = STDOUT_FILENO;
    bool ownOut = false;
    termios saved{};
    termios raw{};
    // The terminal is the process's controlling terminal; one it does not
    // control (started under setsid, or handed another terminal) brings it
    // no job control and no signals, and is taken all the same.
    bool controlling = true;
    int wakeRead = -1, wakeWrite = -1;
    ModeStrings base;
    std::array<ModeBytes, 2> take{}, giveBack{}, close{};
    std::atomic<int> current{0};
    volatile std::sig_atomic_t taken = 0;
    volatile std::sig_atomic_t midFrame = 0;
    volatile std::sig_atomic_t takes = 0;
};
TerminalState terminalState;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t redrawAll = 0;

void setModeBytes(const ModeStrings& strings)
{
    TerminalState& s = terminalState;
    const auto next = static_cast<std::size_t>(1 - s.current.load());
    s.take[next].set(strings.take);
    s.giveBack[next].set(strings.giveBack);
    s.close[next].set(strings.close);
    s.current.store(static_cast<int>(next));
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
    ClosedBytes all;
    closeThen(s.close[static_cast<std::size_t>(s.current.load())], bytes, s.midFrame != 0, all);
    s.midFrame = 0;
    writeNow(all.bytes.data(), all.size, budgetMs);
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
    if (s.controlling && ::tcgetpgrp(s.in) != ::getpgrp()) return;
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

} // namespace

HeldSignals::HeldSignals(bool hold) : held_(hold)
{
    if (!held_) return;
    sigset_t set = handlerMask;
    sigaddset(&set, SIGCONT);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

HeldSignals::~HeldSignals()
{
    if (held_) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

namespace session {

bool begin(const Capabilities& caps)
{
    TerminalState& s = terminalState;
    s.in = STDIN_FILENO;
    s.out = STDOUT_FILENO;
    if (::tcgetattr(s.in, &s.saved) != 0) return false;
    s.controlling = ::tcgetpgrp(s.in) >= 0 || errno != ENOTTY;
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
    s.base = baseModes(caps);
    setModeBytes(s.base);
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

void end()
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

void setExtraModes(const ExtraModes& modes) { setModeBytes(withExtra(terminalState.base, modes)); }

bool taken() { return terminalState.taken != 0; }
bool controlling() { return terminalState.controlling; }
int input() { return terminalState.in; }
int output() { return terminalState.out; }

FrameLink frameLink()
{
    TerminalState& s = terminalState;
    return FrameLink{s.out, s.ownOut, &s.takes, &s.midFrame};
}

int wakeFd() { return terminalState.wakeRead; }

void drainWake()
{
    char buf[64];
    while (::read(terminalState.wakeRead, buf, sizeof buf) > 0) {
    }
}

bool takeResized()
{
    if (!resized) return false;
    resized = 0;
    return true;
}

bool takeRedrawAll()
{
    if (!redrawAll) return false;
    redrawAll = 0;
    return true;
}

} // namespace session

} // namespace acidbase::terminal
