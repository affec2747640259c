// What the program says on its standard error when a name from outside
// (an argument, TERM, DISPLAY, a driver's name inside a library's error
// text) holds escapes, newlines or a hundred kilobytes: the bytes, exactly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Ran {
    int status = -1;  // the raw wait status
    std::string err;  // the standard error's bytes
};

enum class Input { Null, Pty };

// Runs the program with `args` and the environment with `env` set, its
// standard error read until it ends; with Input::Pty its standard input
// and output are a pseudo-terminal that is its controlling terminal. Once
// `enough` is in the error the program is ended (it would go on to run the
// tutorial). Gives up after 20 s and says so.
Ran runProgram(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env, Input input,
               const std::string& enough = "")
{
    std::vector<std::string> argv{ACIDBASE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return {};
    int master = -1;
    const pid_t pid = input == Input::Pty ? forkpty(&master, nullptr, nullptr, nullptr) : fork();
    if (pid == 0) {
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        if (input == Input::Null) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
        }
        dup2(err[1], STDERR_FILENO);
        execv(argp[0], argp.data());
        _exit(127);
    }
    close(err[1]);
    Ran ran;
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    bool ended = false;
    for (;;) {
        pollfd fds[2] = {{err[0], POLLIN, 0}, {master, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            ADD_FAILURE() << "the program did not end within 20 s; its standard error so far: " << ::testing::PrintToString(ran.err);
            kill(pid, SIGKILL);
            break;
        }
        poll(fds, master >= 0 ? 2 : 1, static_cast<int>(left));
        if (fds[1].revents & POLLIN) {  // what it shows on the terminal is not looked at
            char sink[4096];
            if (read(master, sink, sizeof sink) <= 0) master = -1;
        } else if (fds[1].revents & (POLLHUP | POLLERR)) {
            master = -1;
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buf[4096];
            const ssize_t n = read(err[0], buf, sizeof buf);
            if (n <= 0) break;
            ran.err.append(buf, static_cast<std::size_t>(n));
            if (!ended && !enough.empty() && ran.err.find(enough) != std::string::npos) {
                kill(pid, SIGKILL);
                ended = true;
            }
        }
    }
    close(err[0]);
    waitpid(pid, &ran.status, 0);
    if (master >= 0) close(master);
    return ran;
}

bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

TEST(Messages, OutsideNamesReachTheStandardErrorEscapedAndShortened)
{
    const std::string hundredKilobytes(100'000, '7');
    const std::string cut = std::string(199, '7') + "…";
    const std::string noEntry = " is not a terminal type this system knows (no terminfo entry); set TERM to one it knows, for example xterm-256color\n";
    const struct Case {
        std::string name;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        Input input;
        int status;
        std::string err;
    } cases[] = {
        {"a TERM that sets the title", {"--terminal"}, {{"TERM", "xterm\x1b]0;PWNED\a"}}, Input::Pty, 2,
         "acidbase: TERM=xterm\\x1b]0;PWNED\\x07" + noEntry},
        {"a TERM with a newline", {"--terminal"}, {{"TERM", "xterm\nsecond line"}}, Input::Pty, 2,
         "acidbase: TERM=xterm\\nsecond line" + noEntry},
        // Too long a name for the terminfo library to look up.
        {"a TERM of 100 KB", {"--terminal"}, {{"TERM", hundredKilobytes}}, Input::Pty, 2,
         "acidbase: no terminfo database was found to look up TERM=" + cut + "; install ncurses-base or use --window\n"},
        {"a --pace of 100 KB", {"--pace", hundredKilobytes}, {}, Input::Null, 2,
         "acidbase: --pace takes a whole number from 1 to 10, not '" + cut + "' (try --help)\n"},
        {"an unknown argument with escapes", {"--\x1b[2J\x9b" "31m\\"}, {}, Input::Null, 2,
         "acidbase: unknown argument '--\\x1b[2J\\x9b31m\\\\' (try --help)\n"},
#ifdef ACIDBASE_HAVE_SDL
        {"a DISPLAY that sets the title", {"--window"}, {{"DISPLAY", ":77\x1b]0;PWNED\a"}, {"WAYLAND_DISPLAY", ""}}, Input::Null, 2,
         "acidbase: no display to open a window on (DISPLAY=:77\\x1b]0;PWNED\\x07 does not answer); use --terminal\n"},
#endif
    };
    for (const Case& c : cases) {
        const Ran ran = runProgram(c.args, c.env, c.input);
        EXPECT_TRUE(exitedWith(ran.status, c.status)) << c.name << ": " << ran.status;
        EXPECT_EQ(ran.err, c.err) << c.name;
    }
}

#ifdef ACIDBASE_HAVE_SDL
// SDL's error texts hold the driver's name as it was given.
TEST(Messages, ALibrarysErrorTextIsEscapedToo)
{
    const std::string driver = "no\x1b]0;PWNED\a\nsuch";
    const std::string escapedDriver = "no\\x1b]0;PWNED\\x07\\nsuch";
    const Ran video = runProgram({"--window"}, {{"SDL_VIDEODRIVER", driver}}, Input::Null);
    EXPECT_TRUE(exitedWith(video.status, 2)) << video.status;
    EXPECT_EQ(video.err.rfind("acidbase: no display to open a window on (", 0), 0u) << video.err;
    EXPECT_NE(video.err.find(escapedDriver), std::string::npos) << video.err;
    EXPECT_EQ(std::count(video.err.begin(), video.err.end(), '\n'), 1) << video.err;
    EXPECT_EQ(video.err.find('\x1b'), std::string::npos) << video.err;

    // The sound's notice comes before the terminal is taken; the tutorial
    // would then go on, so the test ends it there.
    const Ran audio = runProgram({"--terminal"}, {{"TERM", "xterm-256color"}, {"SDL_AUDIODRIVER", driver}}, Input::Pty,
                                 "the tutorial runs without sound\n");
    EXPECT_EQ(audio.err.rfind("acidbase: no audio device (", 0), 0u) << audio.err;
    EXPECT_NE(audio.err.find(escapedDriver), std::string::npos) << audio.err;
    EXPECT_EQ(std::count(audio.err.begin(), audio.err.end(), '\n'), 1) << audio.err;
    EXPECT_EQ(audio.err.find('\x1b'), std::string::npos) << audio.err;
}
#endif

// --help and --version into a pipe nobody reads end by SIGPIPE and say
// nothing, whether the program was started with SIGPIPE ignored or not
// (into a full device they say so: the refusals' table).
TEST(Messages, HelpIntoAClosedPipeEndsBySigpipeAndSaysNothing)
{
    for (const char* option : {"--help", "--version"}) {
        for (const bool ignored : {false, true}) {
            int out[2], err[2];
            ASSERT_EQ(pipe(out), 0);
            ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
            close(out[0]);  // nobody reads
            const pid_t pid = fork();
            if (pid == 0) {
                signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
                dup2(out[1], STDOUT_FILENO);
                dup2(err[1], STDERR_FILENO);
                execl(ACIDBASE_BINARY, ACIDBASE_BINARY, option, static_cast<char*>(nullptr));
                _exit(127);
            }
            close(out[1]);
            close(err[1]);
            std::string said;
            char buf[512];
            for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
            close(err[0]);
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << option << (ignored ? " ignored" : "") << ": " << status;
            EXPECT_EQ(said, "") << option;
        }
    }
}

} // namespace
