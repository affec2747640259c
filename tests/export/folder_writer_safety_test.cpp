// The folder writer under races, signals and kill -9: one write at a time
// in a folder, nothing left behind, --force all or nothing, and a write
// killed half way put right by the next. Writes that must be stopped at a
// known point run in a child process, held there by the writer's test seam
// until the test has done what it wants.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "export/folder.hpp"
#include "export/folder_writer.hpp"

namespace acidbase::test {
namespace {

namespace fs = std::filesystem;

const std::vector<FolderFile> newSet = smallSet("new");
constexpr std::size_t setSize = 5;

// A write in a child process that stops at `step` `index` and tells the
// test so; it goes on when the test says `resume()`, and its exit status
// says whether it succeeded.
class HeldWrite {
public:
    HeldWrite(const fs::path& dir, bool force, ExportStep step, std::size_t index, const std::vector<FolderFile>& files = newSet)
    {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(go[1]);
            // The signals the test sends end the child as they would the program.
            for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
            FolderWrite how;
            how.force = force;
            how.seam = [&](ExportStep at, std::size_t i) {
                if (at == step && i == index) {
                    char c = 'r';
                    (void)!::write(ready[1], &c, 1);
                    (void)!::read(go[0], &c, 1);  // blocks until the test says
                }
                return 0;
            };
            _exit(writeFolder(dir, files, how).ok ? 0 : 1);
        }
        close(ready[1]);
        close(go[0]);
        go_ = go[1];
        char c = 0;
        reached_ = ::read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    ~HeldWrite()
    {
        if (go_ >= 0) close(go_);
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    HeldWrite(const HeldWrite&) = delete;
    HeldWrite& operator=(const HeldWrite&) = delete;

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

const char* stepName(ExportStep step)
{
    switch (step) {
    case ExportStep::Locked: return "Locked";
    case ExportStep::Written: return "Written";
    case ExportStep::Recorded: return "Recorded";
    case ExportStep::Placing: return "Placing";
    case ExportStep::Placed: return "Placed";
    case ExportStep::Releasing: return "Releasing";
    }
    return "?";
}

TEST(FolderWriterSafety, ASecondWriteIntoAFolderBeingWrittenFailsAtOnce)
{
    Folder base("held");
    const fs::path dir = base.path / "new";
    HeldWrite first(dir, false, ExportStep::Written, 2);
    ASSERT_TRUE(first.reached());
    const ExportResult second = writeFolder(dir, smallSet("second"), writing(true));
    EXPECT_EQ(second.error, "another export is writing into " + dir.string() + "; try again once it has finished");
    first.resume();
    const int status = first.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(contentsOf(dir), contentsOf(newSet)) << "the first write's set, whole";
}

struct SignalCase {
    int signal;
    ExportStep step;
    std::size_t index;
    bool overOldSet;  // a --force write over files already there; else one into a new nested folder
};

void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << sigabbrev_np(c.signal) << " at " << stepName(c.step) << " " << c.index << (c.overOldSet ? " over old files" : " in a new folder");
}

class FolderWriterUnderSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(FolderWriterUnderSignals, LeaveTheFolderAsItWas)
{
    const SignalCase c = GetParam();
    Folder base("signal");
    fs::create_directories(base.path);
    const fs::path dir = c.overOldSet ? base.path / "handouts" : base.path / "new" / "nested";
    const Contents old = c.overOldSet ? writeSet(dir, smallSet("old")) : Contents{};
    HeldWrite held(dir, c.overOldSet, c.step, c.index);
    ASSERT_TRUE(held.reached());
    held.send(c.signal);
    const int status = held.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "ended by the signal, as without the write: " << status;
    if (c.step == ExportStep::Releasing)
        EXPECT_EQ(contentsOf(dir), contentsOf(newSet)) << "once all are in place, the new set, and no temporary or record";
    else if (c.overOldSet)
        EXPECT_EQ(contentsOf(dir), old) << "the old files, and no temporary or record";
    else
        EXPECT_EQ(base.names(), std::vector<std::string>{}) << "the folders it made are gone";
}

std::vector<SignalCase> signalCases()
{
    std::vector<SignalCase> cases;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        cases.push_back({s, ExportStep::Locked, 0, false});
        cases.push_back({s, ExportStep::Written, 2, false});
        cases.push_back({s, ExportStep::Recorded, 0, false});
        cases.push_back({s, ExportStep::Written, 4, true});
        cases.push_back({s, ExportStep::Placing, 3, true});
        cases.push_back({s, ExportStep::Placed, setSize, true});
        cases.push_back({s, ExportStep::Releasing, 2, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, FolderWriterUnderSignals, ::testing::ValuesIn(signalCases()),
                         [](const ::testing::TestParamInfo<SignalCase>& p) {
                             const SignalCase& c = p.param;
                             return std::string(sigabbrev_np(c.signal)) + "At" + stepName(c.step) + std::to_string(c.index) +
                                    (c.overOldSet ? "OverOldFiles" : "InANewFolder");
                         });

// kill -9 at each step of a write, then a second write into the folder:
// the set is whole, old or new, never a mix; the second says in one line
// that it put an earlier write right whenever it found one to put right.
struct KillCase {
    ExportStep step;
    std::size_t index;
    bool force;  // over an old set; else into a new folder
    enum Outcome { Old, New } outcome;
};

TEST(FolderWriterSafety, AWriteKilledAtAnyStepIsPutRightByTheNext)
{
    const KillCase cases[] = {
        {ExportStep::Locked, 0, true, KillCase::Old},       {ExportStep::Written, 0, true, KillCase::Old},
        {ExportStep::Written, 4, true, KillCase::Old},      {ExportStep::Recorded, 0, true, KillCase::New},
        {ExportStep::Placing, 0, true, KillCase::New},      {ExportStep::Placing, 2, true, KillCase::New},
        {ExportStep::Placing, 4, true, KillCase::New},      {ExportStep::Placed, setSize, true, KillCase::New},
        {ExportStep::Releasing, 0, true, KillCase::New},    {ExportStep::Releasing, 4, true, KillCase::New},
        {ExportStep::Written, 2, false, KillCase::Old},     {ExportStep::Placing, 2, false, KillCase::New},
        {ExportStep::Releasing, 1, false, KillCase::New},
    };
    for (const KillCase& c : cases) {
        const std::string where = std::string(stepName(c.step)) + " " + std::to_string(c.index) + (c.force ? " with --force" : " into a new folder");
        Folder base("killed");
        fs::create_directories(base.path);
        const fs::path dir = base.path / "handouts";
        const Contents old = c.force ? writeSet(dir, smallSet("old")) : Contents{};
        {
            HeldWrite held(dir, c.force, c.step, c.index);
            ASSERT_TRUE(held.reached()) << where;
            held.send(SIGKILL);
            held.wait();
        }
        const bool recordLeft = fs::exists(dir / recordName);
        std::vector<std::string> notices;
        FolderWrite how;
        how.notice = [&](const std::string& line) { notices.push_back(line); };
        // A second write that would replace nothing: it puts the folder
        // right, then finds the set there (or writes it into an empty folder).
        const ExportResult second = writeFolder(dir, smallSet("second"), how);
        const Contents now = fs::exists(dir) ? contentsOf(dir) : Contents{};
        const Contents expected = c.outcome == KillCase::New ? contentsOf(newSet) : c.force ? old : contentsOf(smallSet("second"));
        EXPECT_EQ(now, expected) << where;
        EXPECT_EQ(second.ok, !c.force && c.outcome == KillCase::Old) << where << ": " << second.error;
        if (recordLeft) {
            ASSERT_EQ(notices.size(), 1u) << where;
            EXPECT_EQ(notices[0], "an export into " + dir.string() + " was cut short while it put its " + std::to_string(setSize) +
                                      " files in place; it is finished now, with its new files")
                << where;
        } else {
            EXPECT_EQ(notices.size(), 0u) << where;
        }
        EXPECT_EQ(recordLeft, c.step == ExportStep::Recorded || c.step == ExportStep::Placing || c.step == ExportStep::Placed ||
                                  c.step == ExportStep::Releasing)
            << where;
    }
}

// Where a new file has gone missing since (by hand), the record is undone:
// the old set back.
TEST(FolderWriterSafety, AnInterruptedWriteThatCannotBeFinishedIsUndone)
{
    Folder base("undone");
    const fs::path dir = base.path / "handouts";
    writeSet(dir, smallSet("old"));
    fs::remove(dir / "notes.md");  // the last file had no old one
    const Contents before = contentsOf(dir);
    {
        HeldWrite held(dir, true, ExportStep::Placing, 3);
        ASSERT_TRUE(held.reached());
        held.send(SIGKILL);
        held.wait();
    }
    // Files 0 to 2 are in place; file 3 and 4 are not. Take file 4's new copy away.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with(".notes.md.")) fs::remove(entry.path());
    std::vector<std::string> notices;
    FolderWrite how;
    how.notice = [&](const std::string& line) { notices.push_back(line); };
    const ExportResult second = writeFolder(dir, smallSet("second"), how);
    EXPECT_EQ(contentsOf(dir), before);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "an export into " + dir.string() + " was cut short while it put its 5 files in place; it is undone now, with the files as they were");
    EXPECT_EQ(second.error, (dir / "page-1.png").string() + " is already there; --force replaces it");
}

// A record of a writer that is still alive (where the folder cannot be
// locked) is that writer's: the write stops in one line.
TEST(FolderWriterSafety, ARecordOfAWriterStillAliveIsLeftAlone)
{
    Folder base("alive");
    const fs::path dir = base.path / "handouts";
    const Contents old = writeSet(dir, smallSet("old"));
    std::ofstream(dir / recordName) << "acidbase export record 1\npid " << getppid() << "\nreplace notes.md\nend\n";
    const ExportResult result = writeFolder(dir, newSet, writing(true));
    EXPECT_EQ(result.error, "another export is writing into " + dir.string() + "; try again once it has finished");
    fs::remove(dir / recordName);
    EXPECT_EQ(contentsOf(dir), old);
}

} // namespace
} // namespace acidbase::test
