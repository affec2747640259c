// Where the SDL library is missing (a server without a desktop), the
// program still writes handouts and plays in the terminal, silently, and
// --window says in one line what is missing. The library is hidden from the
// program in a mount namespace of its own, as if it were not installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hosts/terminal/pty.hpp"

namespace acidbase::test {
namespace {

// The library's file, as this test (which links it) has it loaded.
std::string sdlFile()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto at = line.find('/');
        if (at != std::string::npos && line.find("libSDL2-2.0.so") != std::string::npos) return line.substr(at);
    }
    return {};
}

bool writeFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// In a child about to exec: `file` made unreadable as a library for it and
// what it starts (an empty file over it, in a mount namespace of its own;
// a user namespace too where the test is not run by root).
bool hideInThisChild(const std::string& file)
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        writeFile("/proc/self/setgroups", "deny");
        if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") || !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("/dev/null", file.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

[[noreturn]] void execProgram(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    std::vector<std::string> a = {ACIDBASE_BINARY};
    a.insert(a.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = env;
    for (std::string& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

struct ProgramRun {
    int status = -1;
    std::string err;
};

// The program with the library hidden, its input and output not a
// terminal; 77 when the library could not be hidden here.
ProgramRun runWithoutSdl(const std::string& file, const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err[1], 2);
        if (!hideInThisChild(file)) ::_exit(77);
        execProgram(args, env);
    }
    ::close(err[1]);
    ProgramRun run;
    // Bounded: a hang fails rather than holds up the suite.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        pollfd p{err[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            run.err += "[still running after 20 s]";
            break;
        }
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(err[0], buf, sizeof buf);
        if (n <= 0) break;
        run.err.append(buf, static_cast<std::size_t>(n));
    }
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class WithoutSdl : public testing::Test {
protected:
    void SetUp() override
    {
        file_ = sdlFile();
        ASSERT_FALSE(file_.empty()) << "the test links SDL: it is in its own maps";
        if (runWithoutSdl(file_, {"--version"}, {}).status == 77) GTEST_SKIP() << "no mount namespace here to hide the library in";
    }
    std::string file_;
};

TEST_F(WithoutSdl, TheHandoutsAreWrittenAndTheWindowIsRefusedInOneLine)
{
    const std::string dir = testing::TempDir() + "acidbase-without-sdl-" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    const ProgramRun exported = runWithoutSdl(file_, {"--export", dir}, {"LANG=C.UTF-8"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    std::error_code ec;
    const auto files = std::distance(std::filesystem::directory_iterator(dir, ec), std::filesystem::directory_iterator());
    EXPECT_GT(files, 20) << "pages written to " << dir;
    std::filesystem::remove_all(dir);

    const ProgramRun window = runWithoutSdl(file_, {"--window"}, {"DISPLAY=:0", "LANG=C.UTF-8"});
    EXPECT_EQ(window.status, 2) << window.err;
    EXPECT_EQ(std::count(window.err.begin(), window.err.end(), '\n'), 1) << window.err;
    EXPECT_EQ(window.err.rfind("acidbase: cannot open a window (the SDL 2 library cannot be loaded: ", 0), 0u) << window.err;
    EXPECT_TRUE(window.err.ends_with("); use --terminal\n")) << window.err;
}

// With a desktop named but no SDL, the program takes the terminal, says
// once that it runs without sound, and runs to its end.
TEST_F(WithoutSdl, TheTerminalPlaysSilently)
{
    Pty pty;
    const std::string file = file_;
    pty.start([&] {
        if (!hideInThisChild(file)) ::_exit(77);
        execProgram({}, {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8", "DISPLAY=:0"});
    });
    ASSERT_TRUE(toTheMenu(pty)) << pty.output.substr(0, 300);
    const std::string notice = "acidbase: no audio device (the SDL 2 library cannot be loaded: ";
    EXPECT_EQ(pty.output.rfind(notice, 0), 0u) << pty.output.substr(0, 300);
    EXPECT_EQ(pty.output.find(notice, 1), std::string::npos) << "said once";
    ASSERT_NO_FATAL_FAILURE(endWithChoice5(pty));
}

} // namespace
} // namespace acidbase::test
