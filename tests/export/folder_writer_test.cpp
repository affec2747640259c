// The folder writer on small sets of files: what it leaves in the folder
// when it succeeds, when the system refuses a step, when a file's bytes
// cannot be made, when the path goes through links, and what it does with
// what earlier writes left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "export/folder.hpp"
#include "export/folder_writer.hpp"

namespace acidbase::test {
namespace {

namespace fs = std::filesystem;

const std::vector<FolderFile> newSet = smallSet("new");

ExportResult writeNew(const fs::path& dir, const FolderWrite& how = {}) { return writeFolder(dir, newSet, how); }

FolderWrite forced(ExportSeam seam = {}) { return writing(true, std::move(seam)); }

TEST(FolderWriter, WritesTheSetIntoAFolderItMakesAndLeavesNothingElse)
{
    Folder base("writer");
    const fs::path dir = base.path / "new" / "nested";
    const ExportResult result = writeNew(dir);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(contentsOf(dir), contentsOf(newSet)) << "no temporary, no record";
}

TEST(FolderWriter, FilesAlreadyThereAreKeptUnlessForced)
{
    Folder base("keep");
    fs::create_directories(base.path);
    std::ofstream(base.path / "notes.md") << "my notes";
    const ExportResult kept = writeNew(base.path);
    EXPECT_FALSE(kept.ok);
    EXPECT_EQ(kept.error, (base.path / "notes.md").string() + " is already there; --force replaces it");
    EXPECT_EQ(contentsOf(base.path), (Contents{{"notes.md", "my notes"}})) << "nothing else is written";

    const ExportResult replaced = writeNew(base.path, forced());
    ASSERT_TRUE(replaced.ok) << replaced.error;
    EXPECT_EQ(contentsOf(base.path), contentsOf(newSet));
}

TEST(FolderWriter, AFolderAtOneOfTheNamesIsNotReplaced)
{
    Folder base("force-folder");
    const fs::path dir = base.path / "handouts";
    writeSet(dir, smallSet("old"));
    fs::remove(dir / "page-2.png");
    fs::create_directory(dir / "page-2.png");
    std::ofstream(dir / "page-2.png" / "mine") << "mine";
    const Contents old = contentsOf(dir);
    const ExportResult result = writeNew(dir, forced());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, (dir / "page-2.png").string() + " is a folder; --force replaces only files");
    EXPECT_EQ(contentsOf(dir), old);
    EXPECT_EQ(readAll(dir / "page-2.png" / "mine"), "mine");
}

// The system refusing one step: a write over an old set leaves it as it
// was, one into a new nested folder leaves no folder.
struct RefusalCase {
    ExportStep step;
    std::size_t index;
    bool overOldSet;
};

TEST(FolderWriter, AStepTheSystemRefusesLeavesTheFolderAsItWas)
{
    const RefusalCase cases[] = {
        {ExportStep::Locked, 0, false},  {ExportStep::Written, 0, false},  {ExportStep::Written, 4, false},
        {ExportStep::Recorded, 0, false}, {ExportStep::Placing, 3, false}, {ExportStep::Placed, 5, false},
        {ExportStep::Written, 2, true},   {ExportStep::Recorded, 0, true},  {ExportStep::Placing, 0, true},
        {ExportStep::Placing, 4, true},   {ExportStep::Placed, 5, true},
    };
    for (const RefusalCase& c : cases) {
        const std::string where = std::to_string(static_cast<int>(c.step)) + "/" + std::to_string(c.index) + (c.overOldSet ? " over old" : " new");
        Folder base("refused");
        fs::create_directories(base.path);
        const fs::path dir = c.overOldSet ? base.path / "handouts" : base.path / "new" / "nested";
        const Contents old = c.overOldSet ? writeSet(dir, smallSet("old")) : Contents{};
        FolderWrite how = forced([&](ExportStep at, std::size_t i) { return at == c.step && i == c.index ? EIO : 0; });
        how.force = c.overOldSet;
        const ExportResult result = writeNew(dir, how);
        EXPECT_FALSE(result.ok) << where;
        EXPECT_NE(result.error.find(": Input/output error"), std::string::npos) << where << ": " << result.error;
        if (c.overOldSet)
            EXPECT_EQ(contentsOf(dir), old) << where;
        else
            EXPECT_EQ(base.names(), std::vector<std::string>{}) << where << ": the folders it made are gone";
    }
}

TEST(FolderWriter, AFileThatAppearsAfterTheCheckIsNotReplaced)
{
    Folder base("appears");
    const fs::path dir = base.path / "handouts";
    const ExportResult result = writeNew(dir, writing(false, [&](ExportStep at, std::size_t i) {
                                                   if (at == ExportStep::Placing && i == 3) std::ofstream(dir / "notes.md") << "mine";
                                                   return 0;
                                               }));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, (dir / "notes.md").string() + " appeared while the handouts were made; --force replaces it");
    EXPECT_EQ(contentsOf(dir), (Contents{{"notes.md", "mine"}})) << "none of the new files stays";
}

// Whatever a file's maker throws, on whichever thread it runs, ends the
// write in one line, and the folders it made go.
TEST(FolderWriter, AFileThatCannotBeMadeFailsTheWriteInOneLine)
{
    const struct {
        std::size_t failing;
        bool outOfMemory;
        std::string line;
    } cases[] = {
        {0, true, "not enough memory to make "},
        {3, true, "not enough memory to make "},
        {4, false, "cannot make "},
    };
    for (const auto& c : cases) {
        Folder base("throws");
        fs::create_directories(base.path);
        const fs::path dir = base.path / "a" / "b";
        std::vector<FolderFile> files = smallSet("new");
        const std::string name = files[c.failing].name;
        files[c.failing].bytes = [&c]() -> std::vector<std::uint8_t> {
            if (c.outOfMemory) throw std::bad_alloc();
            throw std::runtime_error("broken\nencoder");
        };
        const ExportResult result = writeFolder(dir, files, {});
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.line + (dir / name).string() + (c.outOfMemory ? "" : ": broken\\nencoder"));
        EXPECT_EQ(base.names(), std::vector<std::string>{}) << c.failing;
    }
}

TEST(FolderWriter, AFolderThatCannotBeWrittenGivesOneLineAndLeavesNothing)
{
    Folder base("unwritable");
    fs::create_directories(base.path);
    std::ofstream(base.path / "file") << "x";
    // A folder under a file cannot be made, even by root.
    const ExportResult underFile = writeNew(base.path / "file" / "handouts");
    EXPECT_EQ(underFile.error, "cannot make the folder " + (base.path / "file" / "handouts").string() + ": Not a directory");
    const ExportResult isFile = writeNew(base.path / "file");
    EXPECT_EQ(isFile.error, "cannot make the folder " + (base.path / "file").string() + ": a file of that name is in the way");
    fs::create_symlink("nowhere", base.path / "dangling");
    const ExportResult dangling = writeNew(base.path / "dangling");
    EXPECT_EQ(dangling.error, "cannot make the folder " + (base.path / "dangling").string() + ": a file of that name is in the way");
    EXPECT_EQ(base.names(), (std::vector<std::string>{"dangling", "file"}));
    if (geteuid() != 0) {
        // Root writes anywhere, so this half needs an ordinary user.
        const fs::path locked = base.path / "locked";
        fs::create_directories(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        const ExportResult result = writeNew(locked);
        EXPECT_EQ(result.error.rfind("cannot write " + locked.string() + "/", 0), 0u) << result.error;
        fs::permissions(locked, fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(locked));
    }
}

// A path through a link and "..": the folder made is the one mkdir -p
// makes, as the kernel reads the path, and the files are in it.
TEST(FolderWriter, APathThroughALinkAndDotDotMeansWhatItMeansToMkdirP)
{
    const char* paths[] = {"link/../newdir", "link/../new/er", "link/..", "link/../../real/deep/x", "new/../link/./y/"};
    for (const char* path : paths) {
        // Two trees alike: mkdir -p in one, the writer in the other.
        Folder byMkdir("mkdir-p"), byWriter("writer-p");
        for (const Folder* tree : {&byMkdir, &byWriter}) {
            fs::create_directories(tree->path / "real" / "deep");
            fs::create_directories(tree->path / "work");
            fs::create_symlink("../real/deep", tree->path / "work" / "link");
        }
        const fs::path mkdirPath = byMkdir.path / "work" / path, writerPath = byWriter.path / "work" / path;
        ASSERT_EQ(std::system(("mkdir -p '" + mkdirPath.string() + "'").c_str()), 0) << path;
        const ExportResult result = writeNew(writerPath);
        ASSERT_TRUE(result.ok) << path << ": " << result.error;
        // The same folders in both trees, and the set where the path leads.
        std::vector<std::string> madeByMkdir, madeByWriter;
        for (const auto& e : fs::recursive_directory_iterator(byMkdir.path))
            if (e.is_directory() && !e.is_symlink()) madeByMkdir.push_back(fs::relative(e.path(), byMkdir.path).string());
        for (const auto& e : fs::recursive_directory_iterator(byWriter.path))
            if (e.is_directory() && !e.is_symlink()) madeByWriter.push_back(fs::relative(e.path(), byWriter.path).string());
        std::sort(madeByMkdir.begin(), madeByMkdir.end());
        std::sort(madeByWriter.begin(), madeByWriter.end());
        EXPECT_EQ(madeByWriter, madeByMkdir) << path;
        Contents files = contentsOf(writerPath);
        std::erase_if(files, [](const auto& entry) { return entry.second == "(folder)"; });
        EXPECT_EQ(files, contentsOf(newSet)) << path;
    }
}

// Once the folder is checked, every file goes into it, whatever takes its
// name afterwards.
TEST(FolderWriter, AFolderSwappedForALinkMidWayStillGetsEveryFile)
{
    for (const ExportStep step : {ExportStep::Written, ExportStep::Placing}) {
        Folder base("swapped");
        fs::create_directories(base.path / "elsewhere");
        const fs::path dir = base.path / "handouts";
        const ExportResult result = writeNew(dir, writing(false, [&](ExportStep at, std::size_t i) {
                                                       if (at == step && i == 1) {
                                                           fs::rename(dir, base.path / "moved");
                                                           fs::create_directory_symlink("elsewhere", dir);
                                                       }
                                                       return 0;
                                                   }));
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(contentsOf(base.path / "moved"), contentsOf(newSet));
        EXPECT_TRUE(fs::is_empty(base.path / "elsewhere")) << "nothing through the link";
    }
}

// A link made at a temporary's name while the write goes on (in a folder
// others can write to) is not written through.
TEST(FolderWriter, ALinkAtATemporarysNameIsNotWrittenThrough)
{
    Folder base("link-temporary");
    fs::create_directories(base.path);
    std::ofstream(base.path / "victim") << "mine";
    const fs::path dir = base.path / "handouts";
    const std::string next = ".page-3.png." + std::to_string(getpid()) + ".part";
    const ExportResult result = writeNew(dir, writing(false, [&](ExportStep at, std::size_t i) {
                                             if (at == ExportStep::Written && i == 1) fs::create_symlink(base.path / "victim", dir / next);
                                             return 0;
                                         }));
    EXPECT_EQ(result.error, "cannot write " + (dir / "page-3.png").string() + ": File exists");
    EXPECT_EQ(readAll(base.path / "victim"), "mine");
    EXPECT_EQ(base.names(), std::vector<std::string>{"victim"}) << "the folder it made is gone";
}

// Temporaries left by writes that ended without tidying (kill -9 before
// anything was put in place) go, when their writer is gone, this process's
// own number included: a number is used again, in a container soon.
TEST(FolderWriter, StaleTemporariesOfWritersThatAreGoneAreRemoved)
{
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string gone = std::to_string(dead), alive = std::to_string(getppid()), mine = std::to_string(getpid());

    Folder base("stale");
    const fs::path dir = base.path;
    fs::create_directories(dir);
    const std::vector<std::string> others{".notes.md." + alive + ".part",   // its writer may still be at work
                                          ".mine.txt." + gone + ".part",    // not one of the set's
                                          "notes.md." + gone + ".part"};    // not a hidden temporary
    for (const std::string& name : others) std::ofstream(dir / name) << "keep";
    for (const std::string& stale : {".notes.md." + gone + ".part", ".page-2.png." + gone + ".part", ".notes.md." + mine + ".part",
                                     ".page-1.png." + mine + ".part", ".acidbase-export." + mine + ".part"})
        std::ofstream(dir / stale) << "half written";
    const ExportResult result = writeNew(dir);
    ASSERT_TRUE(result.ok) << result.error;
    Contents expected = contentsOf(newSet);
    for (const std::string& name : others) expected[name] = "keep";
    EXPECT_EQ(contentsOf(dir), expected);
}

// A record that is not one this program wrote is not acted on.
TEST(FolderWriter, ARecordItCannotReadStopsTheWriteInOneLine)
{
    Folder base("record");
    const fs::path dir = base.path;
    const Contents old = writeSet(dir, smallSet("old"));
    const std::string line = dir.string() + " holds .acidbase-export, which is not a record this program wrote; remove it to go on";
    for (const std::string& text : {std::string("acidbase export record 1\npid 1\nreplace notes.md\n"),  // cut short
                                    std::string("acidbase export record 1\npid 1\nreplace ../notes.md\nend\n"),
                                    std::string("something else\n")}) {
        std::ofstream(dir / ".acidbase-export") << text;
        const ExportResult result = writeNew(dir, forced());
        EXPECT_EQ(result.error, line) << text;
        fs::remove(dir / ".acidbase-export");
        EXPECT_EQ(contentsOf(dir), old) << text;
    }
    // A link, even to a record as one would be, is not followed.
    std::ofstream(base.path.parent_path() / ("record-" + std::to_string(getpid()))) << "acidbase export record 1\npid 1\nreplace notes.md\nend\n";
    fs::create_symlink(base.path.parent_path() / ("record-" + std::to_string(getpid())), dir / ".acidbase-export");
    EXPECT_EQ(writeNew(dir, forced()).error, line);
    fs::remove(base.path.parent_path() / ("record-" + std::to_string(getpid())));
}

} // namespace
} // namespace acidbase::test
