// The program, run as an ordinary user with nothing of a desktop session
// (no sound server, no message bus), leaves no file behind: its home, its
// runtime folder and its temporary folder are as empty afterwards as
// before, in the terminal and in the window alike.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hosts/terminal/pty.hpp"
#include "window_rig.hpp"

namespace acidbase::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

// A home, a runtime folder and a temporary folder of the user's own, empty.
class EmptyPlaces {
public:
    EmptyPlaces()
    {
        root_ = testing::TempDir() + "acidbase-no-files-" + std::to_string(getpid());
        fs::remove_all(root_);
        fs::create_directories(root_);
        ::chmod(root_.c_str(), 0755);
        for (const char* name : {"home", "run", "tmp"}) {
            const std::string place = root_ + "/" + name;
            fs::create_directory(place);
            ::chmod(place.c_str(), 0700);
            ok_ = ok_ && ::chown(place.c_str(), nobody, nobody) == 0;
        }
    }
    ~EmptyPlaces() { fs::remove_all(root_); }
    bool ready() const { return ok_; }
    std::vector<std::string> environment() const
    {
        return {"HOME=" + root_ + "/home", "XDG_RUNTIME_DIR=" + root_ + "/run", "TMPDIR=" + root_ + "/tmp"};
    }
    // Everything in them, by its path under the three.
    std::vector<std::string> left() const
    {
        std::vector<std::string> found;
        for (const char* name : {"home", "run", "tmp"})
            for (const auto& entry : fs::recursive_directory_iterator(root_ + "/" + name))
                found.push_back(fs::relative(entry.path(), root_).string());
        return found;
    }

private:
    std::string root_;
    bool ok_ = true;
};

std::string listed(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names) out += " " + n;
    return out.empty() ? " nothing" : out;
}

// Another user can run the program where it is: every folder on its way
// open to others (a build in a private folder is not).
bool othersCanRun(const fs::path& program)
{
    struct stat s {};
    for (fs::path p = program; !p.empty(); p = p.parent_path()) {
        if (::stat(p.c_str(), &s) != 0 || (s.st_mode & S_IXOTH) == 0) return false;
        if (p == p.root_path()) break;
    }
    return true;
}

class NoFiles : public testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "runs the program as another user: needs root";
        if (!othersCanRun(ACIDBASE_BINARY)) GTEST_SKIP() << ACIDBASE_BINARY << " is in a folder closed to other users";
        ASSERT_TRUE(places_.ready());
    }
    EmptyPlaces places_;
};

TEST_F(NoFiles, TheTerminalLeavesNone)
{
    Pty pty;
    const std::vector<std::string> env = places_.environment();
    pty.start([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(77);
        Pty::execProgram(programPath(), [&] {
            std::vector<std::string> all = env;
            for (const char* unset : {"SDL_AUDIODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "PULSE_SERVER="}) all.emplace_back(unset);
            return all;
        }());
    });
    ASSERT_TRUE(toTheMenu(pty)) << pty.output.substr(0, 300);
    ASSERT_NO_FATAL_FAILURE(endWithChoice5(pty));
    EXPECT_TRUE(places_.left().empty()) << "left:" << listed(places_.left());
}

TEST_F(NoFiles, TheWindowLeavesNone)
{
    if (!onPath("Xvfb") || !onPath("setpriv") || !onPath("xwininfo")) GTEST_SKIP() << "needs Xvfb, setpriv and xwininfo";
    PrivateXServer x;
    ASSERT_TRUE(x.ready()) << x.why();
    std::vector<std::string> command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env", "-u", "SDL_AUDIODRIVER", "-u",
                                        "WAYLAND_DISPLAY", "-u", "DBUS_SESSION_BUS_ADDRESS", "-u", "PULSE_SERVER", "DISPLAY=" + x.display()};
    for (const std::string& e : places_.environment()) command.push_back(e);
    command.insert(command.end(), {ACIDBASE_BINARY, "--window"});
    const std::string output = testing::TempDir() + "acidbase-no-files-" + std::to_string(getpid()) + ".txt";
    ChildProcess program(command, {}, output);
    const std::string window = windowOf(program.pid(), x.display());
    ASSERT_FALSE(window.empty()) << "no window: " << readFile(output);
    // Drawn, its sound and input looked for: then ended as a desktop ends it.
    std::string state;
    ASSERT_TRUE(eventually([&] {
        state = firstLineOf("DISPLAY=" + x.display() + " xwininfo -id " + window + " 2>&1 | grep 'Map State'");
        return state.find("IsViewable") != std::string::npos;
    })) << state;
    EXPECT_EQ(program.stop(SIGTERM), 0) << readFile(output);
    EXPECT_TRUE(places_.left().empty()) << "left:" << listed(places_.left());
    std::remove(output.c_str());
}

} // namespace
} // namespace acidbase::test
