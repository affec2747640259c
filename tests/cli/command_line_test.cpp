#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Result {
    int status;
    std::string out;
};

// Runs the program with its input from /dev/null and its output captured.
Result run(const std::string& args, const std::string& env = "")
{
    // Bounded, so a program that waits for a key cannot hang the suite.
    const std::string command = env + " timeout 20 " + ACIDBASE_BINARY + " " + args + " </dev/null 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    Result r{-1, {}};
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe)) r.out += buf.data();
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::size_t lines(const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

TEST(CommandLine, HelpAndVersion)
{
    const Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--terminal"), std::string::npos);
    const Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("acidbase ", 0), 0u);
    EXPECT_EQ(lines(version.out), 1u);
}

TEST(CommandLine, AnUnknownArgumentIsOneLineAndStatusTwo)
{
    for (const char* arg : {"--bogus", "x", "-h2"}) {
        const Result r = run(arg);
        EXPECT_EQ(r.status, 2) << arg;
        EXPECT_EQ(lines(r.out), 1u) << r.out;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "the terminal is untouched";
    }
}

TEST(CommandLine, WindowAndTerminalTogetherAreOneLineAndStatusTwo)
{
    // Refused before any host is looked for, whatever the display.
    for (const char* args : {"--window --terminal", "--terminal --window", "--terminal --pace 2 --window"}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(lines(r.out), 1u) << args << ": " << r.out;
        EXPECT_EQ(r.out.rfind("acidbase: ", 0), 0u) << r.out;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "the terminal is untouched";
    }
    // The same one twice is still one choice.
    const Result twice = run("--terminal --terminal");
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.out.find("must be a terminal"), std::string::npos) << twice.out;
}

TEST(CommandLine, NoTerminalIsOneLineAndStatusTwo)
{
    const Result r = run("--terminal");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines(r.out), 1u) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST(CommandLine, WindowWithoutADisplayIsOneLineAndStatusTwo)
{
    const Result r = run("--window", "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines(r.out), 1u) << r.out;
}

} // namespace

namespace {

TEST(CommandLine, BadOptionValuesAreOneLineAndStatusTwo)
{
    for (const char* args : {"--pace", "--pace 0", "--pace 11", "--pace 2.5", "--pace x", "--pace=", "--pacey 2", "--export",
                             "--force", "--export /tmp/x --window", "--no-blinks"}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(lines(r.out), 1u) << args << ": " << r.out;
    }
    const Result help = run("--help");
    for (const char* option : {"--pace F", "--no-blink", "--export DIR", "--force"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// The export's own tests look at what it writes; here only what the
// program says and the status it ends with.
TEST(CommandLine, ExportWritesOnceThenKeepsWhatIsThereUnlessForced)
{
    const std::string dir = "/tmp/acidbase-cli-export-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    const Result first = run("--export " + dir + "/handouts");
    EXPECT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(first.out, "");
    const Result again = run("--export=" + dir + "/handouts --no-blink");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(lines(again.out), 1u) << again.out;
    const Result forced = run("--export " + dir + "/handouts --force --pace 3");
    EXPECT_EQ(forced.status, 0) << forced.out;
    const Result underFile = run("--export " + dir + "/handouts/lessons.md/more");
    EXPECT_EQ(underFile.status, 1);
    EXPECT_EQ(lines(underFile.out), 1u) << underFile.out;
    std::filesystem::remove_all(dir);
}

} // namespace
