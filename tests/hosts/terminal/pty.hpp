#pragma once
// The terminal host for real: a pseudo-terminal with the program (or a
// program of the test's own) on its far side, read back through the tracker.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.hpp"
#include "hosts/terminal/tracker.hpp"

namespace acidbase::test {

using namespace std::chrono_literals;

inline bool sameTermios(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// A point the child has reached, told through a pipe: made before the
// child is started, given in the child, awaited in the test.
class Milestone {
public:
    Milestone()
    {
        if (::pipe(fds_) != 0) throw std::runtime_error("no pipe");
    }
    ~Milestone()
    {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    void reached() const { [[maybe_unused]] const ssize_t n = ::write(fds_[1], "m", 1); }
    // True once the child has reached it, false after the time-out.
    bool awaited(std::chrono::milliseconds timeout = 10s) const
    {
        pollfd p{fds_[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
        char c;
        return ::read(fds_[0], &c, 1) == 1;
    }

private:
    int fds_[2] = {-1, -1};
};

// A pseudo-terminal with a child on its far side.
class Pty {
public:
    Pty(int columns = 80, int rows = 25) : tracker(80, 25)
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pty");
        slaveName_ = ::ptsname(master_);
        // Kept open so the termios can be read after the child has gone.
        slave_ = ::open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
        if (slave_ < 0) throw std::runtime_error("no pty slave");
        resize(columns, rows);
        ::tcgetattr(slave_, &before);
    }
    ~Pty()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(master_);
        ::close(slave_);
    }

    // Runs `child` with the pty as its stdio and, unless `controlling` is
    // false (a process started under setsid), its controlling terminal.
    void start(const std::function<void()>& child)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            const int fd = ::open(slaveName_.c_str(), controlling ? O_RDWR : O_RDWR | O_NOCTTY);
            if (controlling) ::ioctl(fd, TIOCSCTTY, 0);
            ::dup2(fd, 0);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
            ::close(master_);
            ::close(slave_);
            // The terminal the tests read back, whatever runs them.
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("COLORTERM", "truecolor", 1);
            ::setenv("LANG", "C.UTF-8", 1);
            ::unsetenv("LC_ALL");
            ::unsetenv("LC_CTYPE");
            // Not inside a multiplexer, whatever runs the tests.
            ::unsetenv("TMUX");
            ::unsetenv("STY");
            child();
            ::_exit(127);
        }
    }

    // The program itself, in the terminal the tests read back; `env` adds
    // to or replaces its variables ("NAME=" unsets NAME).
    void startProgram(const std::string& path, const std::vector<std::string>& env = {}, const std::vector<std::string>& options = {})
    {
        start([&] { execProgram(path, env, options); });
    }

    // `options` come after --terminal.
    static void execProgram(const std::string& path, const std::vector<std::string>& extra, const std::vector<std::string>& options = {})
    {
        // A sound device that is always there, so no notice comes first.
        std::vector<std::string> env = {"COLORTERM=truecolor", "TERM=xterm-256color", "SDL_AUDIODRIVER=dummy", "LANG=C.UTF-8"};
        for (const std::string& e : extra) {
            const std::string name = e.substr(0, e.find('=') + 1);
            std::erase_if(env, [&](const std::string& v) { return v.starts_with(name); });
            if (e.size() > name.size() || e.find('=') == std::string::npos) env.push_back(e);
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args{path, "--terminal"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execve(argv[0], argv.data(), envp.data());
    }

    // What the child wrote, to the tracker; its answers go back as a
    // terminal's would.
    void absorb(std::string_view bytes)
    {
        output.append(bytes);
        tracker.feed(bytes);
        if (!tracker.answers.empty()) {
            type(tracker.answers);
            tracker.answers.clear();
        }
    }

    // What the program has written that this side has not read yet.
    std::size_t unread() const
    {
        int n = 0;
        return ::ioctl(master_, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    void type(std::string_view bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

    void resize(int columns, int rows, int xpixels = 0, int ypixels = 0)
    {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(columns);
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_xpixel = static_cast<unsigned short>(xpixels);
        ws.ws_ypixel = static_cast<unsigned short>(ypixels);
        ::ioctl(master_, TIOCSWINSZ, &ws);
    }

    // Reads what the child writes until `done` holds; false after the time-out.
    bool until(const std::function<bool(const Tracker&)>& done, std::chrono::milliseconds timeout = 5s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (done(tracker)) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) return done(tracker);
            absorb(std::string_view(buf, static_cast<std::size_t>(n)));
        }
    }

    // Reads what the child has written so far, without waiting for more.
    void readNow()
    {
        char buf[4096];
        for (pollfd p{master_, POLLIN, 0}; ::poll(&p, 1, 0) > 0;) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) return;
            absorb(std::string_view(buf, static_cast<std::size_t>(n)));
        }
    }

    // Bytes that arrive within `quiet` of each other, counted.
    std::size_t drainQuiet(std::chrono::milliseconds quiet = 300ms)
    {
        std::size_t total = 0;
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return total;
            char buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) return total;
            total += static_cast<std::size_t>(n);
            absorb(std::string_view(buf, static_cast<std::size_t>(n)));
        }
    }

    // The child's wait status, or -1 if it has not ended within the time-out.
    int wait(std::chrono::milliseconds timeout = 5s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                drainQuiet(50ms);
                return status;
            }
            if (std::chrono::steady_clock::now() > end) return -1;
            drainQuiet(20ms);
        }
    }

    termios now() const
    {
        termios t{};
        ::tcgetattr(slave_, &t);
        return t;
    }

    pid_t pid() const { return pid_; }
    // The terminal's foreground process group.
    pid_t foreground() const { return ::tcgetpgrp(master_); }

    // The child's wait status once it has ended, reading what it writes
    // (or, with `read` false, leaving it unread); -1 after the time-out.
    // Woken by the child's end itself, so the time it took is known closely.
    int waitReading(bool read, std::chrono::milliseconds timeout)
    {
        const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (ended < 0) return -1;
        const auto end = std::chrono::steady_clock::now() + timeout;
        int status = -1;
        for (;;) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                status = -1;
                break;
            }
            std::array<pollfd, 2> p{{{ended, POLLIN, 0}, {read ? master_ : -1, POLLIN, 0}}};
            if (::poll(p.data(), p.size(), static_cast<int>(left)) > 0 && (p[1].revents & POLLIN)) {
                char buf[65536];
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0) output.append(buf, static_cast<std::size_t>(n));
            }
        }
        ::close(ended);
        return status;
    }

    bool controlling = true;
    termios before{};
    Tracker tracker;
    std::string output;

private:
    int master_ = -1, slave_ = -1;
    std::string slaveName_;
    pid_t pid_ = 0;
};

inline std::string programPath()
{
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const auto path = self.parent_path() / "acidbase";
    return std::filesystem::exists(path) ? path.string() : std::string{};
}

inline bool rowHas(const Tracker& t, int row, std::string_view text) { return t.rowText(row).find(text) != std::string::npos; }
inline bool anyRowHas(const Tracker& t, std::string_view text) { return t.text().find(text) != std::string::npos; }

inline constexpr std::string_view prompt = "TYPE THE NUMBER OF YOUR CHOICE";

inline bool menuShown(const Tracker& t)
{
    return rowHas(t, 8, "╔═══════════════════════════════════════╗") && rowHas(t, 9, "SELECT AN ACID/BASE DISTURBANCE.") &&
           rowHas(t, 11, "1.  Respiratory Acidosis") && rowHas(t, 14, "4.  Metabolic Alkalosis") &&
           rowHas(t, 17, "5.  RETURN TO VERDAN MAIN MENU") && rowHas(t, 18, "╚═══════════════════════════════════╧═══╝") &&
           rowHas(t, 20, prompt);
}

// What follows the prompt on row 20.
inline std::string afterPrompt(const Tracker& t)
{
    const std::string row = t.rowText(20);
    const auto at = row.find(prompt);
    if (at == std::string::npos) return "?";
    std::string rest = row.substr(at + prompt.size());
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    return rest;
}

// Presses a key again and again (at most for a few seconds) until `done`
// holds: a key that comes just before a wait begins does not end it, and the
// continue prompt throws away the keys that come just after it is shown.
inline bool pressUntil(Pty& pty, std::string_view key, const std::function<bool(const Tracker&)>& done)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        pty.type(key);
        if (pty.until(done, 250ms)) return true;
    }
    return false;
}

// The digits of the line typed at the menu prompt, over the rows it takes.
inline std::size_t digitsTyped(const Tracker& t)
{
    std::size_t n = 0;
    for (int r = 20; r <= 25; ++r) {
        const std::string row = t.rowText(r);
        n += static_cast<std::size_t>(std::count_if(row.begin(), row.end(), [](char c) { return c >= '0' && c <= '9'; }));
    }
    return n;
}

inline bool atContinuePrompt(const Tracker& t) { return rowHas(t, 25, "**** SPACE to continue ****"); }
inline bool passPrompt(Pty& pty) { return pressUntil(pty, " ", menuShown); }
inline bool passTitle(Pty& pty)
{
    return pty.until([](const Tracker& t) { return anyRowHas(t, "VORTHALENQUIBRADISMOTE"); }) && pressUntil(pty, "x", atContinuePrompt);
}

// The title, its continue prompt, the menu.
inline bool toTheMenu(Pty& pty) { return passTitle(pty) && passPrompt(pty); }

// The exit page, cut short by a key, and the end: status 0 and the
// terminal given back.
inline void endAtTheExitPage(Pty& pty)
{
    ASSERT_TRUE(pty.until([](const Tracker& t) { return rowHas(t, 12, "Returning to VERDAN main menu"); })) << pty.tracker.text();
    pty.type(" ");
    const int status = pty.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(sameTermios(pty.now(), pty.before));
    EXPECT_FALSE(pty.tracker.altScreen);
    EXPECT_TRUE(pty.tracker.cursorVisible);
}

// Choice 5, then its exit page and the end.
inline void endWithChoice5(Pty& pty)
{
    pty.type("5\r");
    endAtTheExitPage(pty);
}

// A program that ends at the first key: status 0 when it is q.
inline int untilAKey(Host& host)
{
    std::vector<Key> keys;
    while (keys.empty()) {
        (void)host.waitUntil(forever);
        (void)host.takeKeys(keys);
    }
    return keys.front() == "q" ? 0 : 1;
}

// The kitty pictures the program has sent: the keys of each command's first
// chunk (the query at start left out).
inline std::vector<std::string> kittyCommands(const Tracker& t)
{
    std::vector<std::string> out;
    bool more = false;
    for (const std::string& s : t.strings) {
        if (s.empty() || s[0] != 'G' || s.find("a=q") != std::string::npos) continue;
        if (!more) out.push_back(s.substr(1, s.find(';') - 1));
        more = s.find("m=1") != std::string::npos && s.find("m=1") < s.find(';');
    }
    return out;
}

inline bool sent(const Tracker& t, std::string_view keys)
{
    for (const std::string& c : kittyCommands(t))
        if (c.find(keys) != std::string::npos) return true;
    return false;
}

} // namespace acidbase::test
