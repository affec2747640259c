// The terminal host for real: the program on a pseudo-terminal, read back
// through a small terminal tracker.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/screen.hpp"
#include "hosts/terminal/terminal_host.hpp"
#include "hosts/terminal/tracker.hpp"

namespace acidbase::terminal {
namespace {

using namespace std::chrono_literals;
using test::Tracker;

bool sameTermios(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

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

    // Runs `child` with the pty as its controlling terminal and stdio.
    void start(const std::function<void()>& child)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            const int fd = ::open(slaveName_.c_str(), O_RDWR);
            ::ioctl(fd, TIOCSCTTY, 0);
            ::dup2(fd, 0);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
            ::close(master_);
            ::close(slave_);
            child();
            ::_exit(127);
        }
    }

    void startProgram(const std::string& path)
    {
        static char colorterm[] = "COLORTERM=truecolor";
        static char term[] = "TERM=xterm-256color";
        // A sound device that is always there, so no notice comes first.
        static char audio[] = "SDL_AUDIODRIVER=dummy";
        static char* env[] = {colorterm, term, audio, nullptr};
        std::vector<char> file(path.begin(), path.end());
        file.push_back('\0');
        static char flag[] = "--terminal";
        start([&] {
            char* argv[] = {file.data(), flag, nullptr};
            ::execve(file.data(), argv, env);
        });
    }

    void type(std::string_view bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

    void resize(int columns, int rows)
    {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(columns);
        ws.ws_row = static_cast<unsigned short>(rows);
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
            output.append(buf, static_cast<std::size_t>(n));
            tracker.feed(std::string_view(buf, static_cast<std::size_t>(n)));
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
            output.append(buf, static_cast<std::size_t>(n));
            tracker.feed(std::string_view(buf, static_cast<std::size_t>(n)));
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

    termios before{};
    Tracker tracker;
    std::string output;

private:
    int master_ = -1, slave_ = -1;
    std::string slaveName_;
    pid_t pid_ = 0;
};

std::string programPath()
{
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const auto path = self.parent_path() / "acidbase";
    return std::filesystem::exists(path) ? path.string() : std::string{};
}

bool rowHas(const Tracker& t, int row, std::string_view text) { return t.rowText(row).find(text) != std::string::npos; }
bool anyRowHas(const Tracker& t, std::string_view text) { return t.text().find(text) != std::string::npos; }

constexpr std::string_view prompt = "TYPE THE NUMBER OF YOUR CHOICE";

bool menuShown(const Tracker& t)
{
    return rowHas(t, 8, "╔═══════════════════════════════════════╗") && rowHas(t, 9, "SELECT AN ACID/BASE DISTURBANCE.") &&
           rowHas(t, 11, "1.  Respiratory Acidosis") && rowHas(t, 14, "4.  Metabolic Alkalosis") &&
           rowHas(t, 17, "5.  RETURN TO VERDAN MAIN MENU") && rowHas(t, 18, "╚═══════════════════════════════════╧═══╝") &&
           rowHas(t, 20, prompt);
}

// What follows the prompt on row 20.
std::string afterPrompt(const Tracker& t)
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
bool pressUntil(Pty& pty, std::string_view key, const std::function<bool(const Tracker&)>& done)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        pty.type(key);
        if (pty.until(done, 250ms)) return true;
    }
    return false;
}

bool atContinuePrompt(const Tracker& t) { return rowHas(t, 25, "**** SPACE to continue ****"); }
bool passPrompt(Pty& pty) { return pressUntil(pty, " ", menuShown); }
bool passTitle(Pty& pty)
{
    return pty.until([](const Tracker& t) { return anyRowHas(t, "VORTHALENQUIBRADISMOTE"); }) && pressUntil(pty, "x", atContinuePrompt);
}

TEST(TerminalProgram, RunsTheMenuInAPseudoTerminalAndGivesItBackAsItWas)
{
    const std::string path = programPath();
    if (path.empty()) GTEST_SKIP() << "the acidbase program is not built beside the tests";
    Pty pty;
    pty.startProgram(path);

    ASSERT_TRUE(pty.until([](const Tracker& t) { return anyRowHas(t, "VORTHALENQUIBRADISMOTE"); })) << pty.tracker.text();
    EXPECT_TRUE(pty.tracker.altScreen);
    EXPECT_FALSE(pty.tracker.cursorVisible);
    // Raw mode: no echo, no line editing, Ctrl+C is a key.
    const termios raw = pty.now();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);

    // Any key ends the title's wait; Space passes the continue prompt.
    ASSERT_TRUE(passTitle(pty)) << pty.tracker.text();
    EXPECT_TRUE(rowHas(pty.tracker, 9, "At any time the function key F10 will get you back to the Main Menu"));
    ASSERT_TRUE(passPrompt(pty)) << pty.tracker.text();
    EXPECT_EQ(pty.tracker.at(9, 30).fg, (Rgb{255, 255, 255}));
    EXPECT_EQ(pty.tracker.at(9, 30).bg, (Rgb{0, 0, 170}));
    EXPECT_TRUE(pty.tracker.cursorVisible);  // the typing cursor at the prompt

    // A number that is no choice redraws the menu.
    pty.type("7");
    ASSERT_TRUE(pty.until([](const Tracker& t) { return afterPrompt(t) == "7"; })) << pty.tracker.text();
    pty.type("\r");
    ASSERT_TRUE(pty.until([](const Tracker& t) { return menuShown(t) && afterPrompt(t).empty(); })) << pty.tracker.text();

    // A line that is no number is asked again.
    pty.type("abc\r");
    ASSERT_TRUE(pty.until([](const Tracker& t) { return anyRowHas(t, "Redo from start"); })) << pty.tracker.text();

    // F10 at the prompt, then a number: the menu again, from scratch.
    pty.type("\x1b[21~" "2\r");
    ASSERT_TRUE(pty.until([](const Tracker& t) { return menuShown(t) && !anyRowHas(t, "Redo from start"); })) << pty.tracker.text();

    // Choice 5: the exit page, cut short by a key, and the end.
    pty.type("5\r");
    ASSERT_TRUE(pty.until([](const Tracker& t) { return rowHas(t, 12, "Returning to VERDAN main menu"); })) << pty.tracker.text();
    pty.type(" ");
    const int status = pty.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(sameTermios(pty.now(), pty.before));
    EXPECT_FALSE(pty.tracker.altScreen);
    EXPECT_TRUE(pty.tracker.cursorVisible);
    EXPECT_EQ(pty.tracker.cursorShape, 0);
    EXPECT_TRUE(pty.tracker.unknown.empty()) << ::testing::PrintToString(pty.tracker.unknown);
    // The last colours in force were reset before leaving.
    EXPECT_NE(pty.output.rfind("\x1b[0m"), std::string::npos);
}

TEST(TerminalProgram, ASmallTerminalAsksToBeEnlargedAndTheProgramGoesOn)
{
    const std::string path = programPath();
    if (path.empty()) GTEST_SKIP() << "the acidbase program is not built beside the tests";
    Pty pty;
    pty.startProgram(path);
    ASSERT_TRUE(passTitle(pty)) << pty.tracker.text();
    ASSERT_TRUE(passPrompt(pty)) << pty.tracker.text();
    pty.resize(70, 20);
    ASSERT_TRUE(pty.until([](const Tracker& t) { return rowHas(t, 1, "Please make this terminal at least 80 columns by 25 rows"); }))
        << pty.tracker.text();
    EXPECT_FALSE(pty.tracker.cursorVisible);
    // Keys still work underneath, unseen.
    pty.type("abc\r");
    EXPECT_EQ(pty.drainQuiet(), 0u);
    pty.resize(80, 25);
    ASSERT_TRUE(pty.until([](const Tracker& t) { return anyRowHas(t, "Redo from start") && rowHas(t, 8, "╔═══"); })) << pty.tracker.text();
    EXPECT_TRUE(pty.tracker.cursorVisible);
    pty.type("5\r ");
    const int status = pty.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(sameTermios(pty.now(), pty.before));
}

// runOnTerminal in a child on the pty, with a program of the test's own.
struct EndingCase {
    const char* name;
    std::function<int(Host&)> program;
    bool signalled;
    int code;  // the signal, or the exit status
};

TEST(TerminalHost, GivesTheTerminalBackOnEveryWayOut)
{
    auto drawThen = [](std::function<int()> then) {
        return [then](Host& host) {
            Screen s;
            s.setColor(15, 1);
            s.clear();
            s.locate(5, 5, 1, 0, 7);
            s.printText("drawn");
            host.present(s);
            return then();
        };
    };
    const std::vector<EndingCase> cases = {
        {"normal end", drawThen([] { return 3; }), false, 3},
        {"exception", drawThen([]() -> int { throw std::runtime_error("boom"); }), false, 42},
        {"SIGTERM", drawThen([] { return ::raise(SIGTERM); }), true, SIGTERM},
        {"SIGHUP", drawThen([] { return ::raise(SIGHUP); }), true, SIGHUP},
        {"SIGINT", drawThen([] { return ::raise(SIGINT); }), true, SIGINT},
        {"SIGQUIT", drawThen([] { return ::raise(SIGQUIT); }), true, SIGQUIT},
        {"SIGSEGV", drawThen([] { return ::raise(SIGSEGV); }), true, SIGSEGV},
        {"SIGBUS", drawThen([] { return ::raise(SIGBUS); }), true, SIGBUS},
        {"SIGFPE", drawThen([] { return ::raise(SIGFPE); }), true, SIGFPE},
        {"SIGILL", drawThen([] { return ::raise(SIGILL); }), true, SIGILL},
        {"abort", drawThen([] { std::abort(); return 0; }), true, SIGABRT},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        pty.start([&] {
            // No core files from the crash cases.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            try {
                ::_exit(runOnTerminal(c.program));
            } catch (const std::runtime_error&) {
                ::_exit(42);
            }
        });
        const int status = pty.wait();
        ASSERT_NE(status, -1);
        if (c.signalled) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.code);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), c.code);
        }
        EXPECT_NE(pty.output.find("drawn"), std::string::npos);
        EXPECT_TRUE(sameTermios(pty.now(), pty.before));
        EXPECT_FALSE(pty.tracker.altScreen);
        EXPECT_TRUE(pty.tracker.cursorVisible);
        EXPECT_EQ(pty.tracker.cursorShape, 0);
    }
}

TEST(TerminalHost, WithoutATerminalSaysSoAndTouchesNothing)
{
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(err[1], 2);
        bool ran = false;
        const int status = runOnTerminal([&](Host&) { ran = true; return 0; });
        ::_exit(ran ? 99 : status);
    }
    ::close(err[1]);
    std::string message;
    char buf[256];
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_EQ(message.find('\x1b'), std::string::npos);
}

TEST(TerminalHost, KeysArriveDecodedAndWaitsBlock)
{
    Pty pty;
    pty.start([] {
        const int status = runOnTerminal([](Host& host) {
            // Waits for keys until Enter; reports them as text on the screen.
            std::vector<Key> keys;
            const Nanos start = host.now();
            (void)host.waitUntil(start + std::chrono::milliseconds(100));
            const bool waited = host.now() - start >= std::chrono::milliseconds(99);
            for (int i = 0; i < 200 && (keys.empty() || keys.back() != "\r"); ++i) {
                (void)host.waitUntil(forever);
                (void)host.takeKeys(keys);
            }
            Screen s;
            std::string line = waited ? "W" : "w";
            for (const Key& k : keys) line += k.size() == 2 ? "x" + std::to_string(static_cast<unsigned char>(k[1])) + " " : "c" + std::to_string(static_cast<unsigned char>(k[0])) + " ";
            s.printText(line);
            host.present(s);
            return 0;
        });
        ::_exit(status);
    });
    ASSERT_TRUE(pty.until([](const Tracker& t) { return t.altScreen; }));
    pty.drainQuiet(150ms);
    // Esc alone, a sequence split across writes, UTF-8, then Enter.
    pty.type("\x1b");
    pty.drainQuiet(150ms);
    pty.type("\x1b[2");
    pty.drainQuiet(10ms);
    pty.type("1~\xc3\xa9\x7f\r");
    const int status = pty.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(pty.output.find("Wc27 x68 c130 c8 c13"), std::string::npos) << pty.output;
}

} // namespace
} // namespace acidbase::terminal
