#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "export/folder.hpp"
#include "support/shell_word.hpp"

namespace {

struct Result {
    // The exit code, or -1 if the shell did not exit normally. A program stopped by the time limit
    // shows up as 124, the code timeout gives.
    int status;
    std::string out;
};

// The program as a word of a shell command, wherever the build is.
const std::string program = acidbase::test::shellWord(ACIDBASE_BINARY);

// What a shell command prints, and its status.
Result shell(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    Result r{-1, {}};
    // A line longer than 511 characters arrives in several pieces, which are joined again in
    // r.out.
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe)) r.out += buf.data();
    // Closing comes after reading to the end, so the command is never cut off while still writing.
    // The value returned is a wait status, not an exit code, hence the macros below: on Linux an
    // exit with 2 arrives here as 512.
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Runs the program with its input from /dev/null and its output captured.
Result run(const std::string& args, const std::string& env = "")
{
    // Bounded, so a program that waits for a key cannot hang the suite.
    return shell(env + " timeout 20 " + program + " " + args + " </dev/null 2>&1");
}

// Counts newline characters, so a result of 1 also shows that the message was ended properly: "x"
// alone gives 0, "x\n" gives 1.
std::size_t lines(const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

TEST(CommandLine, HelpAndVersion)
{
    const Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--terminal"), std::string::npos);
    const Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for a prefix.
    EXPECT_EQ(version.out.rfind("acidbase ", 0), 0u);
    EXPECT_EQ(lines(version.out), 1u);
}

TEST(CommandLine, AnUnknownArgumentIsOneLineAndStatusTwo)
{
    for (const char* arg : {"--bogus", "x", "-h2"}) {
        const Result r = run(arg);
        EXPECT_EQ(r.status, 2) << arg;
        EXPECT_EQ(lines(r.out), 1u) << r.out;
        // Escape begins the control sequences that clear or switch the screen, so its absence
        // shows the refusal came before any such setup.
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "the terminal is untouched";
    }
}

TEST(CommandLine, NoTerminalIsOneLineAndStatusTwo)
{
    // run() gives the program /dev/null as input and a pipe as output, so the result is the same
    // when the suite itself is started from a real terminal.
    const Result r = run("--terminal");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines(r.out), 1u) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST(CommandLine, WindowWithoutADisplayIsOneLineAndStatusTwo)
{
    // The prefix lands in front of timeout, and env removes both variables for everything it
    // starts. The test therefore behaves alike on a desktop and on a machine without one.
    const Result r = run("--window", "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines(r.out), 1u) << r.out;
}

} // namespace

namespace {

// The program's standard error alone, with its standard output sent to
// `out` (a shell redirection).
Result runForError(const std::string& args, const std::string& out = ">/dev/null")
{
    // Standard error takes the pipe before standard output is redirected.
    return shell("timeout 20 " + program + " " + args + " </dev/null 2>&1 " + out);
}

// Every way the command line is refused: the status and the one line said,
// before any host is looked for or any file touched.
TEST(CommandLine, EveryRefusalIsOneLineWithItsStatus)
{
    const std::string dir = "/tmp/acidbase-cli-refused-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    { std::ofstream(dir + "/file") << "x"; }
    const struct {
        std::string args, out;
        int status;
        std::string line;
    } cases[] = {
        {"--bogus", ">/dev/null", 2, "unknown argument '--bogus' (try --help)"},
        {"x", ">/dev/null", 2, "unknown argument 'x' (try --help)"},
        {"-h2", ">/dev/null", 2, "unknown argument '-h2' (try --help)"},
        {"--no-blinks", ">/dev/null", 2, "unknown argument '--no-blinks' (try --help)"},
        {"--window --terminal", ">/dev/null", 2, "--window and --terminal cannot go together; give one (try --help)"},
        {"--terminal --pace 2 --window", ">/dev/null", 2, "--window and --terminal cannot go together; give one (try --help)"},
        {"--terminal --terminal", ">/dev/null", 2, "--terminal is given twice; give it once (try --help)"},
        {"--export " + dir + "/a --export=" + dir + "/b", ">/dev/null", 2, "--export is given twice; give it once (try --help)"},
        {"--pace 2 --pace=2", ">/dev/null", 2, "--pace is given twice; give it once (try --help)"},
        {"--pace", ">/dev/null", 2, "--pace takes a whole number from 1 to 10 (try --help)"},
        {"--pace 0", ">/dev/null", 2, "--pace takes a whole number from 1 to 10, not '0' (try --help)"},
        {"--pace 11", ">/dev/null", 2, "--pace takes a whole number from 1 to 10, not '11' (try --help)"},
        {"--pace 2.5", ">/dev/null", 2, "--pace takes a whole number from 1 to 10, not '2.5' (try --help)"},
        {"--pace=", ">/dev/null", 2, "--pace takes a whole number from 1 to 10, not '' (try --help)"},
        {"--pace --no-blink", ">/dev/null", 2, "--pace takes a whole number from 1 to 10, not the option '--no-blink' (try --help)"},
        {"--pace \"$(printf '2\\n\\033[2J')\"", ">/dev/null", 2,
         "--pace takes a whole number from 1 to 10, not '2\\n\\x1b[2J' (try --help)"},
        {"--export", ">/dev/null", 2, "--export takes the folder to write into (try --help)"},
        {"--export --force", ">/dev/null", 2,
         "--export takes the folder to write into, not the option '--force'; a folder of that name is given as ./--force (try --help)"},
        {"--force", ">/dev/null", 2, "--force goes with --export (try --help)"},
        {"--export " + dir + "/a --window", ">/dev/null", 2,
         "--export shows nothing; it takes no --window, --terminal or --square-pixels (try --help)"},
        {"--export " + dir + "/a --pace 3", ">/dev/null", 2,
         "--export writes the pages as they stand at their prompts, which --pace does not change; it takes no --pace (try --help)"},
        {"--no-blink=yes", ">/dev/null", 2, "--no-blink takes no value (try --help)"},
        {"--export " + dir + "/a --quiz", ">/dev/null", 2, "--export shows nothing; it takes no --quiz (try --help)"},
        // The export's own failures, its names escaped.
        {"--export \"" + dir + "/file/$(printf 'a\\nb\\033[2J')\"", ">/dev/null", 1,
         "cannot make the folder " + dir + "/file/a\\nb\\x1b[2J: Not a directory"},
        // What cannot be shown is a failure, said where it can be.
        {"--help", ">/dev/full", 1, "cannot write to the standard output: No space left on device"},
        {"--version", ">/dev/full", 1, "cannot write to the standard output: No space left on device"},
        {"--help", ">&-", 1, "cannot write to the standard output: Bad file descriptor"},
    };
    for (const auto& c : cases) {
        const Result r = runForError(c.args, c.out);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.out, "acidbase: " + c.line + "\n") << c.args;
    }
    EXPECT_EQ(std::filesystem::directory_iterator(dir)->path().filename(), "file") << "nothing was written";
    std::filesystem::remove_all(dir);

    const Result help = run("--help");
    for (const char* option : {"--pace F", "--no-blink", "--quiz", "--export DIR", "--force", "not with --export", "Each option is given once"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// The export's own tests look at what it writes; here only what the
// program says and the status it ends with.
TEST(CommandLine, ExportWritesOnceThenKeepsWhatIsThereUnlessForced)
{
    const std::string dir = "/tmp/acidbase-cli-export-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    // The parent folder was just removed, so the export has to make both levels itself.
    const Result first = run("--export " + dir + "/handouts");
    EXPECT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(first.out, "");
    // Also covers the --export= spelling. The folder is now occupied, so this must fail until
    // --force is given.
    const Result again = run("--export=" + dir + "/handouts --no-blink");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(lines(again.out), 1u) << again.out;
    const Result forced = run("--export " + dir + "/handouts --force");
    EXPECT_EQ(forced.status, 0) << forced.out;
    // Relies on the exports above having left lessons.md as a file, beneath which no folder can be
    // made.
    const Result underFile = run("--export " + dir + "/handouts/lessons.md/more");
    EXPECT_EQ(underFile.status, 1);
    EXPECT_EQ(lines(underFile.out), 1u) << underFile.out;
    std::filesystem::remove_all(dir);
}

// A file over the size limit is a failure to write like a full disk.
TEST(CommandLine, AFileOverTheSizeLimitIsOneLineAndLeavesNothing)
{
    const std::string dir = "/tmp/acidbase-cli-limit-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    const Result r = shell("ulimit -f 16; exec timeout 20 " + program + " --export " + dir + "/new </dev/null 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.out), 1u) << r.out;
    EXPECT_EQ(r.out.rfind("acidbase: cannot write " + dir + "/new/", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(": File too large"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir)) << "the folders it made are gone";
}

// Two programs exporting into one new folder at the same moment: one
// writes its whole set, the other says why it did not.
TEST(CommandLine, TwoExportsAtOnceIntoOneFolderGiveOneWholeSet)
{
    const std::string dir = "/tmp/acidbase-cli-race-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    // The two sets differ: one is made with --no-blink.
    ASSERT_EQ(run("--export " + dir + "/alone").status, 0);
    ASSERT_EQ(run("--export " + dir + "/alone-steady --no-blink").status, 0);
    const acidbase::test::Contents plain = acidbase::test::contentsOf(dir + "/alone");
    const acidbase::test::Contents steady = acidbase::test::contentsOf(dir + "/alone-steady");
    ASSERT_NE(plain, steady);
    for (int round = 0; round < 4; ++round) {
        const std::string into = dir + "/together-" + std::to_string(round);
        const std::string exporting = program + " --export " + into;
        const Result both = shell("(" + exporting + " </dev/null 2>/dev/null; echo plain $?) & (" + exporting +
                                  " --no-blink </dev/null 2>/dev/null; echo steady $?) & wait");
        const bool plainWon = both.out.find("plain 0") != std::string::npos, steadyWon = both.out.find("steady 0") != std::string::npos;
        EXPECT_NE(plainWon, steadyWon) << both.out;
        EXPECT_TRUE(both.out.find("plain 1") != std::string::npos || both.out.find("steady 1") != std::string::npos) << both.out;
        EXPECT_EQ(acidbase::test::contentsOf(into), plainWon ? plain : steady) << "round " << round;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
