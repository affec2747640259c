// The handouts under races, signals and failures: one export at a time in a
// folder, nothing left behind, and --force all or nothing. Exports that must
// be stopped at a known point run in a child process, held there by the
// export's test seam until the test has done what it wants.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "export/folder.hpp"
#include "export/handouts.hpp"
#include "export/pictures.hpp"

namespace acidbase::test {
namespace {

namespace fs = std::filesystem;

// The 45 names an export writes.
const std::vector<std::string>& handoutNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out{"lessons.md"};
        for (const LessonPage& page : lessonPages()) {
            out.push_back(pictureFileName(page, false));
            out.push_back(pictureFileName(page, true));
        }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return names;
}

// A set of files at the handouts' names that are plainly not new ones.
Contents writeOldSet(const fs::path& dir)
{
    fs::create_directories(dir);
    for (const std::string& name : handoutNames()) std::ofstream(dir / name) << "old " << name;
    return contentsOf(dir);
}

// An export in a child process that stops at `step` `index` and tells the
// test so; it goes on when the test writes to `resume()`, and its exit
// status says whether it succeeded.
class HeldExport {
public:
    HeldExport(const fs::path& dir, bool force, ConsoleOptions options, ExportStep step, std::size_t index)
    {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(go[1]);
            // The signals the test sends end the child as they would the program.
            for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
            const ExportSeam seam = [&](ExportStep at, std::size_t i) {
                if (at == step && i == index) {
                    char c = 'r';
                    (void)!::write(ready[1], &c, 1);
                    (void)!::read(go[0], &c, 1);  // blocks until the test says
                }
                return 0;
            };
            _exit(exportHandouts(dir, force, options, seam).ok ? 0 : 1);
        }
        close(ready[1]);
        close(go[0]);
        go_ = go[1];
        char c = 0;
        reached_ = ::read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    ~HeldExport()
    {
        if (go_ >= 0) close(go_);
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    HeldExport(const HeldExport&) = delete;
    HeldExport& operator=(const HeldExport&) = delete;

    bool reached() const { return reached_; }
    void send(int s) const { kill(pid_, s); }
    void resume()
    {
        close(go_);
        go_ = -1;
    }
    // The raw wait status.
    int wait()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return status;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool reached_ = false;
    bool waited_ = false;
};

TEST(HandoutsSafety, ASecondExportIntoAFolderBeingWrittenFailsAtOnce)
{
    Folder base("held");
    const fs::path dir = base.path / "new";
    HeldExport first(dir, false, {}, ExportStep::Written, 10);
    ASSERT_TRUE(first.reached());
    const ExportResult second = exportHandouts(dir, true, {.steadyBlink = true});
    EXPECT_FALSE(second.ok);
    EXPECT_NE(second.error.find("another export is writing into " + dir.string()), std::string::npos) << second.error;
    first.resume();
    const int status = first.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The first export's set, whole, as an export made alone writes it.
    Folder alone("alone");
    ASSERT_TRUE(exportHandouts(alone.path, false, {}).ok);
    EXPECT_EQ(contentsOf(dir), contentsOf(alone.path));
}

struct SignalCase {
    int signal;
    ExportStep step;
    std::size_t index;
    bool overOldSet;  // a --force export over files already there; else one into a new nested folder
};

const char* stepName(ExportStep step)
{
    return step == ExportStep::Locked ? "Locked" : step == ExportStep::Written ? "Written" : step == ExportStep::Placing ? "Placing" : "Placed";
}

void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << sigabbrev_np(c.signal) << " at " << stepName(c.step) << " " << c.index << (c.overOldSet ? " over old files" : " in a new folder");
}

class HandoutsUnderSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(HandoutsUnderSignals, LeaveTheFolderAsItWas)
{
    const SignalCase c = GetParam();
    Folder base("signal");
    fs::create_directories(base.path);
    const fs::path dir = c.overOldSet ? base.path / "handouts" : base.path / "new" / "nested";
    const Contents old = c.overOldSet ? writeOldSet(dir) : Contents{};
    HeldExport held(dir, c.overOldSet, {}, c.step, c.index);
    ASSERT_TRUE(held.reached());
    held.send(c.signal);
    const int status = held.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "ended by the signal, as without the export: " << status;
    if (c.overOldSet)
        EXPECT_EQ(contentsOf(dir), old) << "the old files, and no temporary";
    else
        EXPECT_EQ(base.names(), std::vector<std::string>{}) << "the folders it made are gone";
}

std::vector<SignalCase> signalCases()
{
    std::vector<SignalCase> cases;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        cases.push_back({s, ExportStep::Locked, 0, false});
        cases.push_back({s, ExportStep::Written, 20, false});
        cases.push_back({s, ExportStep::Written, 44, true});
        cases.push_back({s, ExportStep::Placing, 30, true});
        cases.push_back({s, ExportStep::Placed, 45, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, HandoutsUnderSignals, ::testing::ValuesIn(signalCases()),
                         [](const ::testing::TestParamInfo<SignalCase>& p) {
                             const SignalCase& c = p.param;
                             return std::string(sigabbrev_np(c.signal)) + "At" + stepName(c.step) + std::to_string(c.index) +
                                    (c.overOldSet ? "OverOldFiles" : "InANewFolder");
                         });

TEST(HandoutsSafety, AFailureHalfWayThroughForceLeavesTheOldSet)
{
    // A folder standing at one name: found only when its turn comes.
    {
        Folder base("force-folder");
        const fs::path dir = base.path / "handouts";
        writeOldSet(dir);
        const std::string inTheWay = handoutNames()[20];
        fs::remove(dir / inTheWay);
        fs::create_directory(dir / inTheWay);
        std::ofstream(dir / inTheWay / "mine") << "mine";
        const Contents old = contentsOf(dir);
        const ExportResult result = exportHandouts(dir, true, {});
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, (dir / inTheWay).string() + " is a folder; --force replaces only files");
        EXPECT_EQ(contentsOf(dir), old);
        EXPECT_EQ(readAll(dir / inTheWay / "mine"), "mine");
    }
    // The system refusing a step, before the last file and after it.
    for (const std::pair<ExportStep, std::size_t>& refused : {std::pair{ExportStep::Placing, std::size_t{30}}, std::pair{ExportStep::Placed, std::size_t{45}}}) {
        const ExportStep step = refused.first;
        const std::size_t index = refused.second;
        Folder base("force-fail");
        const fs::path dir = base.path / "handouts";
        const Contents old = writeOldSet(dir);
        const ExportResult result = exportHandouts(dir, true, {}, [&](ExportStep at, std::size_t i) { return at == step && i == index ? EIO : 0; });
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find("Input/output error"), std::string::npos) << result.error;
        EXPECT_EQ(contentsOf(dir), old) << index;
    }
}

TEST(HandoutsSafety, AFileThatAppearsAfterTheCheckIsNotReplaced)
{
    Folder base("appears");
    const fs::path dir = base.path / "handouts";
    const std::string late = "lessons.md";  // the last to be put in place
    const ExportResult result = exportHandouts(dir, false, {}, [&](ExportStep at, std::size_t i) {
        if (at == ExportStep::Placing && i == 30) std::ofstream(dir / late) << "mine";
        return 0;
    });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, (dir / late).string() + " appeared while the handouts were made; --force replaces it");
    EXPECT_EQ(contentsOf(dir), (Contents{{late, "mine"}})) << "none of the new files stays";
}

TEST(HandoutsSafety, AFailedExportIntoANewNestedFolderLeavesNoFolder)
{
    Folder base("nested");
    fs::create_directories(base.path);
    const fs::path dir = base.path / "new" / "nested";
    const ExportResult result = exportHandouts(dir, false, {}, [](ExportStep at, std::size_t i) { return at == ExportStep::Written && i == 5 ? ENOSPC : 0; });
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("cannot write " + dir.string() + "/"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("No space left on device"), std::string::npos) << result.error;
    EXPECT_EQ(base.names(), std::vector<std::string>{});
}

TEST(HandoutsSafety, StaleTemporariesOfWritersThatAreGoneAreRemoved)
{
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string gone = std::to_string(dead), alive = std::to_string(getppid());

    Folder base("stale");
    const fs::path dir = base.path;
    fs::create_directories(dir);
    const std::string picture = handoutNames()[3];
    const std::vector<std::string> others{".lessons.md." + alive + ".part",  // its writer may still be at work
                                          ".notes.txt." + gone + ".part",    // not one of ours
                                          "lessons.md." + gone + ".part"};   // not a hidden temporary
    for (const std::string& name : others) std::ofstream(dir / name) << "keep";
    std::ofstream(dir / (".lessons.md." + gone + ".part")) << "half written";
    std::ofstream(dir / ("." + picture + "." + gone + ".part")) << "half written";
    ASSERT_TRUE(exportHandouts(dir, false, {}).ok);
    std::vector<std::string> expected = handoutNames();
    expected.insert(expected.end(), others.begin(), others.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(base.names(), expected);

    // A replaced file kept by a --force export that was killed goes back
    // where its name is free.
    fs::remove(dir / "lessons.md");
    std::ofstream(dir / (".lessons.md." + gone + ".old")) << "my notes";
    ASSERT_FALSE(exportHandouts(dir, false, {}).ok) << "the notes are back, and kept";
    EXPECT_EQ(readAll(dir / "lessons.md"), "my notes");
    EXPECT_EQ(base.names(), expected);
}

} // namespace
} // namespace acidbase::test
