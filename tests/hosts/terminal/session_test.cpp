// The session's pieces that need no terminal: the bytes of the ways in and
// out, which signals are caught, and the bounded write the handlers use.
#include "hosts/terminal/terminal_session.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <set>
#include <string>
#include <thread>

#include "hosts/terminal/xterm_capabilities.hpp"

namespace acidbase::terminal {
namespace {

TEST(TerminalSession, TheWaysInAndOutUndoEachOtherInTheRightOrder)
{
    const Capabilities xterm = xtermCapabilities();
    const ModeStrings base = baseModes(xterm);
    EXPECT_EQ(base.take, "\x1b[?1049h\x1b[m\x1b[?25l\x1b[H\x1b[2J");
    EXPECT_EQ(base.giveBack, "\x1b[m\x1b[0 q\x1b[?25h\x1b[?1049l");
    EXPECT_EQ(base.close, "\x18\x1b\\");

    // No alternate screen: the screen is cleared on the way out too; a
    // default cursor that is the shown one is not sent twice.
    Capabilities plain = xterm;
    plain.enterAlternate.clear();
    plain.leaveAlternate.clear();
    plain.defaultCursor = plain.showCursor;
    const ModeStrings bare = baseModes(plain);
    EXPECT_EQ(bare.take, "\x1b[m\x1b[?25l\x1b[H\x1b[2J");
    EXPECT_EQ(bare.giveBack, "\x1b[m\x1b[?25h\x1b[H\x1b[2J");

    // Extra modes go on after the alternate screen is entered and off
    // before it is left.
    const ModeStrings with = withExtra(base, ExtraModes{"<on>", "<off>", "<end>"});
    EXPECT_EQ(with.take, base.take + "<on>");
    EXPECT_EQ(with.giveBack, "<off>" + base.giveBack);
    EXPECT_EQ(with.close, base.close + "<end>");
}

TEST(TerminalSession, WhatClosesAFrameCutShortGoesFirstAndOnlyThen)
{
    ModeBytes close, giveBack;
    close.set("\x18\x1b\\");
    giveBack.set("\x1b[?1049l");
    ClosedBytes out;
    closeThen(close, giveBack, false, out);
    EXPECT_EQ(out.view(), "\x1b[?1049l");
    closeThen(close, giveBack, true, out);
    EXPECT_EQ(out.view(), "\x18\x1b\\\x1b[?1049l");

    // A string longer than the fixed buffer is cut, never written past it.
    ModeBytes big;
    big.set(std::string(modeBytesCapacity + 10, 'x'));
    EXPECT_EQ(big.size, modeBytesCapacity);
    closeThen(big, big, true, out);
    EXPECT_EQ(out.size, 2 * modeBytesCapacity);
}

// The signals whose default action is not to end the process, and the two
// that cannot be caught.
bool notEnding(int sig)
{
    for (int s : {SIGCHLD, SIGCONT, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGURG, SIGWINCH, SIGKILL})
        if (s == sig) return true;
    return false;
}

TEST(TerminalSession, EverySignalThatWouldEndTheProgramIsCaught)
{
    const std::vector<int> caught = endingSignals();
    const std::set<int> listed(caught.begin(), caught.end());
    EXPECT_EQ(listed.size(), caught.size()) << "a signal listed twice";
    // Every signal there is: the classic ones, then the real-time ones the
    // C library leaves to programs.
    std::vector<int> all;
    for (int sig = 1; sig < 32; ++sig) all.push_back(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) all.push_back(sig);
    for (int sig : all) {
        const char* name = sigabbrev_np(sig);
        EXPECT_EQ(listed.count(sig) == 1, !notEnding(sig)) << (name ? name : std::to_string(sig).c_str());
    }
    // And each listed one does end a process that leaves it as it is.
    for (int sig : caught) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::signal(sig, SIG_DFL);
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, sig);
            ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
            ::raise(sig);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    }
}

// A pipe whose write end does not block.
struct Pipe {
    int read = -1, write = -1;
    Pipe()
    {
        int fds[2];
        if (::pipe(fds) != 0) return;
        read = fds[0];
        write = fds[1];
        ::fcntl(write, F_SETFL, ::fcntl(write, F_GETFL) | O_NONBLOCK);
    }
    ~Pipe()
    {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    std::size_t capacity() const { return static_cast<std::size_t>(::fcntl(write, F_GETPIPE_SZ)); }
};

TEST(TerminalSession, ABoundedWriteGivesUpOnAReaderThatDoesNotReadAndDeliversToOneThatDoes)
{
    Pipe stuck;
    const std::string tooMuch(stuck.capacity() + 100, 'a');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(writeWithin(stuck.write, tooMuch.data(), tooMuch.size(), 50));
    // Given up, not hung: a handler's write returns to let the program die.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    Pipe slow;
    const std::string frame(slow.capacity() * 3 + 7, 'b');
    std::string got;
    std::thread reader([&] {
        char buf[1024];
        while (got.size() < frame.size()) {
            const ssize_t n = ::read(slow.read, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
    });
    EXPECT_TRUE(writeWithin(slow.write, frame.data(), frame.size(), 10000));
    reader.join();
    EXPECT_EQ(got, frame);
}

} // namespace
} // namespace acidbase::terminal
