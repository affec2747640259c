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
#include "hosts/terminal/terminfo_sequences.hpp"
#include "hosts/terminal/pty.hpp"
#include "hosts/terminal/tracker.hpp"

namespace acidbase::terminal {
namespace {

using namespace std::chrono_literals;
using namespace acidbase::test;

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
    ASSERT_NO_FATAL_FAILURE(endWithChoice5(pty));
    EXPECT_EQ(pty.tracker.cursorShape, 0);
    EXPECT_TRUE(pty.tracker.unknown.empty()) << ::testing::PrintToString(pty.tracker.unknown);
    // The last thing written gives everything back as xterm-256color's
    // entry says: colours (sgr0), the cursor's own shape and the cursor
    // (cnorm), the normal screen (rmcup).
    const std::string_view giveBack = "\x1b(B\x1b[m\x1b[0 q\x1b[?12l\x1b[?25h\x1b[?1049l\x1b[23;0;0t";
    EXPECT_TRUE(pty.output.ends_with(giveBack)) << ::testing::PrintToString(pty.output.substr(pty.output.size() - std::min<std::size_t>(pty.output.size(), 80)));
}

// Started under setsid, as launchers and CI runners start programs: the
// terminal is its standard input and output but not its controlling
// terminal. It is taken through those descriptors, runs as anywhere, sees its
// resizes without SIGWINCH, and is given back as it was.
TEST(TerminalProgram, ATerminalItDoesNotControlIsTakenThroughTheDescriptorsItWasGiven)
{
    const std::string path = programPath();
    if (path.empty()) GTEST_SKIP() << "the acidbase program is not built beside the tests";
    Pty pty;
    pty.controlling = false;
    pty.startProgram(path);
    ASSERT_TRUE(pty.until([](const Tracker& t) { return anyRowHas(t, "VORTHALENQUIBRADISMOTE"); }))
        << "status " << pty.wait(0ms) << ", shown:\n" << pty.tracker.text();
    EXPECT_EQ(pty.now().c_lflag & (ECHO | ICANON | ISIG), 0u) << "raw";
    EXPECT_TRUE(pty.tracker.altScreen);
    ASSERT_TRUE(toTheMenu(pty)) << pty.tracker.text();
    // Smaller, then as large again: seen at the next key.
    pty.resize(60, 20);
    pty.type("7");
    ASSERT_TRUE(pty.until([](const Tracker& t) { return anyRowHas(t, "Please make this terminal"); })) << pty.tracker.text();
    pty.resize(80, 25);
    pty.type("\x7f");
    ASSERT_TRUE(pty.until([](const Tracker& t) { return menuShown(t) && afterPrompt(t).empty(); })) << pty.tracker.text();
    ASSERT_NO_FATAL_FAILURE(endWithChoice5(pty));
}

TEST(TerminalProgram, ASmallTerminalAsksToBeEnlargedAndTheProgramGoesOn)
{
    const std::string path = programPath();
    if (path.empty()) GTEST_SKIP() << "the acidbase program is not built beside the tests";
    Pty pty;
    pty.startProgram(path);
    ASSERT_TRUE(toTheMenu(pty)) << pty.tracker.text();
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
    std::string name;
    std::function<int(Host&)> program;
    bool signalled;
    int code;          // the signal, or the exit status
    int ignored = 0;   // a signal the parent ignores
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
    std::vector<EndingCase> cases = {
        {"normal end", drawThen([] { return 3; }), false, 3},
        {"exception", drawThen([]() -> int { throw std::runtime_error("boom"); }), false, 42},
        {"abort", drawThen([] { std::abort(); return 0; }), true, SIGABRT},
        // Ignored by the parent (nohup and the like): stays ignored.
        {"SIGHUP ignored", drawThen([] { ::raise(SIGHUP); return 4; }), false, 4, SIGHUP},
        {"SIGUSR1 ignored", drawThen([] { ::raise(SIGUSR1); return 5; }), false, 5, SIGUSR1},
    };
    // Every signal whose default action ends the process.
    std::vector<int> ending = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGUSR1, SIGUSR2,
                               SIGPIPE, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS, SIGTRAP, SIGPOLL, SIGPWR,  SIGXFSZ, SIGSTKFLT};
    ending.push_back(SIGRTMIN);
    ending.push_back(SIGRTMAX);
    for (int sig : ending) {
        const char* name = sigabbrev_np(sig);
        cases.push_back({"raised " + (name ? std::string(name) : std::to_string(sig)), drawThen([sig] { return ::raise(sig); }), true, sig});
    }
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        pty.start([&] {
            // No core files from the crash cases.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            if (c.ignored) ::signal(c.ignored, SIG_IGN);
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



TEST(TerminalProgram, ADiagramPageIsOnePictureRedrawnOnResizeAndGoneWithThePage)
{
    const std::string path = programPath();
    if (path.empty()) GTEST_SKIP() << "the acidbase program is not built beside the tests";
    Pty pty;
    pty.resize(80, 26, 720, 468);  // cells of 9x18: zoom 1
    pty.startProgram(path, {"ACIDBASE_GRAPHICS=kitty"});
    ASSERT_TRUE(toTheMenu(pty)) << pty.tracker.text();
    EXPECT_TRUE(kittyCommands(pty.tracker).empty()) << "text pages stay text";
    pty.type("3\r");
    // Through the chapter's first page to its diagram.
    bool shown = false;
    for (int attempt = 0; attempt < 120 && !shown; ++attempt) {
        pty.type(" ");
        shown = pty.until([](const Tracker& t) { return sent(t, "a=T"); }, 250ms);
    }
    ASSERT_TRUE(shown) << pty.tracker.text();
    EXPECT_TRUE(sent(pty.tracker, "s=640,v=350"));
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(pty.tracker.rowText(r), std::string(80, ' ')) << "the cells under the picture are blank, row " << r;
    // The trajectory is traced as edits of the picture's frame.
    ASSERT_TRUE(pty.until([](const Tracker& t) { return sent(t, "a=f"); }, 10s));

    // A larger terminal with larger cells: the page again, at zoom 2.
    pty.resize(100, 30, 2000, 1200);
    ASSERT_TRUE(pty.until([](const Tracker& t) { return sent(t, "s=1280,v=700"); }, 5s));

    // The menu key: the picture goes, the menu is text.
    pty.type("\x1b[21~");
    ASSERT_TRUE(pty.until([](const Tracker& t) { return menuShown(t) && kittyCommands(t).back().starts_with("a=d"); }, 10s)) << pty.tracker.text();
    const std::size_t before = kittyCommands(pty.tracker).size();
    ASSERT_NO_FATAL_FAILURE(endWithChoice5(pty));
    // Nothing more was drawn, and the way out deleted the picture once more.
    const auto commands = kittyCommands(pty.tracker);
    ASSERT_EQ(commands.size(), before + 1);
    EXPECT_TRUE(commands.back().starts_with("a=d"));
}

TEST(TerminalHost, AsksTheTerminalOnceAndPopsTheKeyboardFlagsItPushed)
{
    for (const bool kittyKeyboard : {false, true}) {
        Pty pty;
        pty.tracker.answersKeyboard = kittyKeyboard;
        pty.start([] { ::_exit(runOnTerminal(untilAKey)); });
        ASSERT_TRUE(pty.until([](const Tracker& t) { return t.altScreen && t.queries.size() == 3; }));
        pty.drainQuiet(100ms);
        EXPECT_EQ(pty.tracker.queries, (std::vector<std::string>{"?u", "16t", "c"}));
        ASSERT_EQ(pty.tracker.strings.size(), 1u);
        EXPECT_TRUE(pty.tracker.strings[0].find("a=q") != std::string::npos) << "the graphics query";
        EXPECT_EQ(pty.tracker.keyboardPushes, kittyKeyboard ? 1 : 0);
        // Kitty keyboard reports are keys; the answer to the query typed none.
        pty.type(kittyKeyboard ? "\x1b[113u" : "q");
        const int status = pty.wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(pty.tracker.keyboardPushes, 0);
        EXPECT_EQ(pty.tracker.keyboardPushesEver, kittyKeyboard ? 1 : 0);
        EXPECT_FALSE(pty.tracker.altScreen);
        // Popped before the alternate screen is left (job control is the
        // job-control test's, and the real terminals').
        if (kittyKeyboard) {
            EXPECT_LT(pty.output.rfind("\x1b[<u"), pty.output.rfind("\x1b[?1049l"));
        }
        EXPECT_EQ(pty.tracker.queries.size(), 3u) << "asked once";
    }
}

TEST(TerminalHost, ATerminalThatDoesNotAnswerIsWaitedForBrieflyAndKeysTypedMeanwhileAreKept)
{
    Pty pty;
    pty.tracker.answersAttributes = false;
    pty.start([] { ::_exit(runOnTerminal(untilAKey)); });
    ASSERT_TRUE(pty.until([](const Tracker& t) { return t.altScreen && t.queries.size() == 3; }));
    const auto asked = std::chrono::steady_clock::now();
    // Typed while the program still waits for an answer.
    pty.type("q");
    const int status = pty.wait();
    const auto took = std::chrono::steady_clock::now() - asked;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the key typed meanwhile was lost";
    EXPECT_LT(took, 2s) << "silence is taken for nothing within a bound";
    EXPECT_EQ(pty.tracker.keyboardPushesEver, 0);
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

TEST(TerminalProgram, EachTerminalIsWrittenOnlyWhatItsEntryOffersFromStartToEnd)
{
    const std::string path = programPath();
    if (path.empty()) GTEST_SKIP() << "the acidbase program is not built beside the tests";
    for (const char* term : {"xterm-256color", "linux", "vt100"}) {
        SCOPED_TRACE(term);
        Pty pty;
        pty.startProgram(path, {std::string("TERM=") + term, "COLORTERM="});
        ASSERT_TRUE(toTheMenu(pty)) << pty.tracker.text();
        pty.type("8\r");
        ASSERT_TRUE(pty.until([](const Tracker& t) { return menuShown(t) && afterPrompt(t).empty(); })) << pty.tracker.text();
        ASSERT_NO_FATAL_FAILURE(endWithChoice5(pty));
        EXPECT_EQ(test::sequencesNotOffered(pty.output, term), std::vector<std::string>{});
        if (std::string_view(term) != "xterm-256color") {
            // No alternate screen: cleared on the way in and on the way out.
            EXPECT_EQ(pty.output.find("\x1b[?1049"), std::string::npos);
            EXPECT_GE(pty.tracker.clears, 2);
            for (int r = 1; r <= 25; ++r) EXPECT_EQ(pty.tracker.rowText(r), std::string(80, ' ')) << r;
        }
    }
}

TEST(TerminalProgram, APastedLineAtTheMenuPromptIsReadWholeUpToItsLimit)
{
    const std::string path = programPath();
    if (path.empty()) GTEST_SKIP() << "the acidbase program is not built beside the tests";
    Pty pty;
    pty.startProgram(path);
    ASSERT_TRUE(toTheMenu(pty)) << pty.tracker.text();
    pty.drainQuiet(100ms);
    const int bellsBefore = pty.tracker.bells;
    std::string pasted;
    for (int i = 0; i < 300; ++i) pasted += static_cast<char>('1' + i % 9);
    pty.type(pasted);
    // The 45 characters beyond the line ring one bell: they are refused one
    // right after another.
    ASSERT_TRUE(pty.until([&](const Tracker& t) { return digitsTyped(t) == 255 && t.bells - bellsBefore == 1; }))
        << digitsTyped(pty.tracker) << " held, " << pty.tracker.bells - bellsBefore << " bells";
    // Esc erases the line; the menu goes on as usual, with no bell more.
    pty.type("\x1b");
    ASSERT_TRUE(pty.until([&](const Tracker& t) { return digitsTyped(t) == 0; }));
    EXPECT_EQ(pty.tracker.bells - bellsBefore, 1);
    endWithChoice5(pty);
}

// A program that draws a new screen as fast as the terminal takes it, and
// says when the terminal has first taken no more.
int drawForever(Host& host, const Milestone* full = nullptr)
{
    Screen s;
    std::vector<Key> keys;
    for (int frame = 0;; ++frame) {
        s.setColor(frame % 16, (frame / 16) % 8);
        s.clear();
        for (int r = 1; r <= 24; ++r) s.printLine(std::string(79, static_cast<char>('A' + frame % 26)));
        host.present(s);
        if (full) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            if (::poll(&out, 1, 0) == 0) {
                full->reached();
                full = nullptr;
            }
        }
        if (host.takeKeys(keys).displayGone) return 1;
    }
}

TEST(TerminalHost, ASignalEndsTheProgramAtOnceEvenWhenTheTerminalDoesNotRead)
{
    for (const bool reads : {true, false}) {
        for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
            SCOPED_TRACE(std::string(reads ? "reading, " : "not reading, ") + sigabbrev_np(sig));
            Pty pty;
            const Milestone full;
            pty.start([&] { ::_exit(runOnTerminal([&](Host& host) { return drawForever(host, &full); })); });
            ASSERT_TRUE(pty.until([](const Tracker& t) { return t.altScreen && t.rowText(3).starts_with("AAAA"); }));
            // A terminal that does not read, until what it holds unread is
            // full; the program goes on drawing into whatever room it makes.
            if (!reads) {
                ASSERT_TRUE(full.awaited()) << "the terminal never filled";
            }
            const auto sent = std::chrono::steady_clock::now();
            ::kill(pty.pid(), sig);
            const int status = pty.waitReading(reads, 5s);
            const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - sent);
            ASSERT_NE(status, -1);
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), sig);
            EXPECT_LT(took, 1s);
            EXPECT_TRUE(sameTermios(pty.now(), pty.before));
            std::printf("%s, terminal %s: ended %.1f ms after the signal\n", sigabbrev_np(sig), reads ? "reading" : "not reading",
                        static_cast<double>(took.count()) / 1000.0);
        }
    }
}

TEST(TerminalHost, FramesTheTerminalCannotTakeAtOnceArriveWholeAndInOrder)
{
    // Row r of frame f: a letter of its own in colours of their own.
    auto rowOf = [](int frame, int row) { return std::string(80, static_cast<char>('a' + (frame * 7 + row) % 26)); };
    constexpr int frames = 300;
    Pty pty;
    const Milestone allPresented;
    pty.start([&] {
        // Standard output left non-blocking by whoever started us.
        ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK);
        ::_exit(runOnTerminal([&](Host& host) {
            Screen s;
            for (int f = 0; f <= frames; ++f) {
                s.setColor(f % 15 + 1, f % 8);
                for (int r = 1; r <= 24; ++r) {
                    s.locate(r, 1);
                    s.printText(rowOf(f, r));
                }
                host.present(s);
            }
            allPresented.reached();
            std::vector<Key> keys;
            while (std::find(keys.begin(), keys.end(), "\r") == keys.end()) {
                if (host.waitUntil(forever).displayGone || host.takeKeys(keys).displayGone) return 1;
            }
            return 0;
        }));
    });
    ASSERT_TRUE(pty.until([](const Tracker& t) { return t.altScreen; }));
    // The terminal stops reading while every frame is presented, then reads
    // everything.
    ASSERT_TRUE(allPresented.awaited()) << "the frames were not all presented";
    const Rgb fg = colourRgb(frames % 15 + 1), bg = colourRgb(frames % 8);
    ASSERT_TRUE(pty.until([&](const Tracker& t) {
        for (int r = 1; r <= 24; ++r)
            if (t.rowText(r) != rowOf(frames, r)) return false;
        return true;
    })) << pty.tracker.text();
    pty.drainQuiet(100ms);
    for (int r = 1; r <= 24; ++r) {
        EXPECT_EQ(pty.tracker.rowText(r), rowOf(frames, r));
        for (int c = 1; c <= 80; ++c) {
            ASSERT_EQ(pty.tracker.at(r, c).fg, fg) << r << "," << c;
            ASSERT_EQ(pty.tracker.at(r, c).bg, bg) << r << "," << c;
        }
    }
    EXPECT_TRUE(pty.tracker.unknown.empty()) << ::testing::PrintToString(pty.tracker.unknown);
    pty.type("\r");
    const int status = pty.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(sameTermios(pty.now(), pty.before));
    EXPECT_FALSE(pty.tracker.altScreen);
}

// A stop that comes while a kitty picture is half sent: kitty ends a
// string only at ST and takes every chunk after one marked m=1 for the same
// picture, as the tracker's strings and kittyCommands() do. The give-back's
// deletion and the picture sent again must each be a command of its own.
TEST(TerminalHost, APictureCutShortByAStopIsEndedSoThatTheNextIsAPictureOfItsOwn)
{
    Pty pty;
    pty.resize(80, 26, 720, 468);  // cells of 9x18: zoom 1
    const Milestone presented;
    pty.start([&] {
        ::setenv("ACIDBASE_GRAPHICS", "kitty", 1);
        ::_exit(runOnTerminal([&](Host& host) {
            // Pixels that do not compress: a picture many times what the
            // terminal's buffer holds.
            Screen s;
            s.setMode(ScreenMode::Graphics);
            std::uint32_t noise = 12345;
            for (int y = 0; y < Screen::height; ++y) {
                for (int x = 0; x < Screen::width; ++x) {
                    noise = noise * 1103515245u + 12345u;
                    s.drawBox(x, y, x, y, static_cast<int>(noise >> 16) & 15);
                }
            }
            host.present(s);
            presented.reached();
            std::vector<Key> keys;
            while (std::find(keys.begin(), keys.end(), "\r") == keys.end()) {
                if (host.waitUntil(forever).displayGone || host.takeKeys(keys).displayGone) return 1;
            }
            return 0;
        }));
    });
    ASSERT_TRUE(pty.until([](const Tracker& t) { return sent(t, "a=T"); }, 10s)) << pty.tracker.text();
    // The terminal stops reading: the picture waits half sent once it is
    // presented.
    ASSERT_TRUE(presented.awaited()) << "the picture was not presented";
    // Its own session's leader is not stopped: it gives the terminal back
    // and takes it again at once.
    ::kill(pty.pid(), SIGTSTP);
    ASSERT_TRUE(pty.until(
        [](const Tracker& t) {
            const auto c = kittyCommands(t);
            return c.size() >= 3 && c.end()[-2].starts_with("a=d") && c.back().starts_with("a=T");
        },
        20s))
        << ::testing::PrintToString(kittyCommands(pty.tracker));
    pty.drainQuiet(200ms);
    EXPECT_TRUE(pty.tracker.altScreen);
    pty.type("\r");
    const int status = pty.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(kittyCommands(pty.tracker).back().starts_with("a=d"));
    EXPECT_FALSE(pty.tracker.altScreen);
}

// The process's state letter in /proc (T: stopped).
char processState(pid_t pid)
{
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return '?';
    char buf[512] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    const std::string_view stat(buf, n);
    const auto close = stat.rfind(')');
    return close != std::string_view::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

TEST(TerminalProgram, StoppedAndContinuedTheTerminalIsGivenBackAndTakenAgainWithItsCursor)
{
    const std::string path = programPath();
    if (path.empty()) GTEST_SKIP() << "the acidbase program is not built beside the tests";
    Pty pty;
    // A job of a small shell, as Ctrl+Z and fg need: a process group of its
    // own in the foreground, whose parent is in the same session. The shell
    // tells each time the job has stopped.
    const Milestone stopped;
    pty.start([&] {
        ::signal(SIGTTOU, SIG_IGN);
        int go[2];
        if (::pipe(go) != 0) ::_exit(126);
        const pid_t job = ::fork();
        if (job == 0) {
            ::setpgid(0, 0);
            ::signal(SIGTTOU, SIG_DFL);
            char c;
            [[maybe_unused]] const ssize_t n = ::read(go[0], &c, 1);
            Pty::execProgram(path, {});
            ::_exit(127);
        }
        ::setpgid(job, job);
        ::tcsetpgrp(0, job);
        [[maybe_unused]] const ssize_t n = ::write(go[1], "g", 1);
        int status = 0;
        for (;;) {
            if (::waitpid(job, &status, WUNTRACED) < 0) {
                if (errno == EINTR) continue;
                ::_exit(125);
            }
            if (!WIFSTOPPED(status)) break;
            stopped.reached();
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    });
    ASSERT_TRUE(toTheMenu(pty)) << pty.tracker.text();
    ASSERT_TRUE(pty.until([](const Tracker& t) { return t.cursorVisible; }));
    const pid_t job = pty.foreground();
    ASSERT_GT(job, 0);
    ASSERT_NE(job, pty.pid());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ::kill(job, SIGTSTP);
        ASSERT_TRUE(pty.until([](const Tracker& t) { return !t.altScreen && t.cursorVisible && t.cursorShape == 0; })) << pty.tracker.text();
        ASSERT_TRUE(stopped.awaited()) << "the job did not stop; its state " << processState(job);
        EXPECT_EQ(processState(job), 'T');
        EXPECT_TRUE(sameTermios(pty.now(), pty.before));

        ::kill(job, SIGCONT);
        // The menu drawn whole again, with the typing cursor at the prompt.
        ASSERT_TRUE(pty.until([](const Tracker& t) { return t.altScreen && menuShown(t) && t.cursorVisible && t.row == 20; }))
            << pty.tracker.text() << " cursor " << pty.tracker.cursorVisible;
        EXPECT_EQ(pty.now().c_lflag & (ECHO | ICANON | ISIG), 0u);
    }
    endWithChoice5(pty);
}

// A terminal description without cursor addressing, compiled for the test.
std::string terminfoWithoutCursorAddressing()
{
    const auto dir = std::filesystem::temp_directory_path() / ("acidbase-terminfo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto source = dir / "nocup.src";
    std::FILE* f = std::fopen(source.c_str(), "w");
    if (!f) return {};
    std::fputs("nocup|a glass teletype,\n\tam, cols#80, lines#24, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n", f);
    std::fclose(f);
    const std::string command = "tic -o '" + dir.string() + "' '" + source.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    return dir.string();
}

TEST(TerminalProgram, ATerminalThatCannotPlaceTheCursorGetsOneLineAndStatus2)
{
    const std::string path = programPath();
    if (path.empty()) GTEST_SKIP() << "the acidbase program is not built beside the tests";
    struct Case {
        std::string name;
        std::vector<std::string> env;
        std::string_view says;
    };
    std::vector<Case> cases = {
        {"dumb", {"TERM=dumb"}, "TERM=dumb"},
        {"unset", {"TERM="}, "TERM is not set"},
        {"unknown", {"TERM=no-such-terminal-here"}, "no terminfo entry"},
    };
    const std::string terminfo = terminfoWithoutCursorAddressing();
    if (!terminfo.empty()) cases.push_back({"no cursor addressing", {"TERM=nocup", "TERMINFO=" + terminfo}, "cannot place the cursor"});
    else ADD_FAILURE() << "tic could not compile the test's terminal description";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        // Without a sound device too: the line about the terminal is all.
        std::vector<std::string> env = c.env;
        env.push_back("SDL_AUDIODRIVER=no-such-driver");
        pty.startProgram(path, env);
        const int status = pty.wait();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 2);
        // One line, nothing else: no sequence, the terminal as it was.
        EXPECT_EQ(std::count(pty.output.begin(), pty.output.end(), '\n'), 1) << pty.output;
        EXPECT_EQ(pty.output.find('\x1b'), std::string::npos) << pty.output;
        EXPECT_NE(pty.output.find(c.says), std::string::npos) << pty.output;
        EXPECT_EQ(pty.output.rfind("acidbase: ", 0), 0u) << "named like every other error: " << pty.output;
        EXPECT_TRUE(sameTermios(pty.now(), pty.before));
    }
    if (!terminfo.empty()) std::filesystem::remove_all(terminfo);
}

} // namespace
} // namespace acidbase::terminal
