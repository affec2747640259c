// The program's export at its edges, from outside: too little memory,
// signals and kill -9 placed at exact system calls (strace's fault
// injection), and what reaches the disk before each file takes its name.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "export/folder.hpp"
#include "support/child_process.hpp"
#include "support/shell_word.hpp"

namespace {

namespace fs = std::filesystem;
using acidbase::test::Contents;
using acidbase::test::contentsOf;

struct Ran {
    int status = -1;  // the raw wait status
    std::string err;
};

// A shell command's standard error (its output goes nowhere), and how it
// ended: the last command's redirections are added, so one run by exec
// gives its own status.
Ran shellForError(const std::string& command)
{
    FILE* pipe = popen((command + " 2>&1 >/dev/null </dev/null").c_str(), "r");
    Ran ran;
    std::array<char, 4096> buf{};
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) ran.err.append(buf.data(), n);
    ran.status = pclose(pipe);
    return ran;
}

std::string quoted(const fs::path& path) { return acidbase::test::shellWord(path.string()); }
const std::string program = quoted(ACIDBASE_BINARY);

// A program under strace; the leak checker of a sanitizer build cannot run
// under ptrace, and is left out there.
const std::string traced = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec strace ";

bool straceWorks()
{
    return acidbase::test::onPath("strace") && std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0;
}

std::size_t lines(const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// The files of the handouts: every lesson page's two pictures, lessons.md,
// the self-test's two diagram questions' two pictures each and self-test.md.
constexpr std::size_t handoutCount = 50;

// Everything under `dir`, for a message.
std::string everythingIn(const fs::path& dir)
{
    std::string out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) out += fs::relative(entry.path(), dir).string() + " ";
    return out;
}

enum class Outcome { Fails, Either, Writes };

// Under an address-space limit the export either writes the whole set or
// says in one line that memory ran out, removes the folders it made, and
// ends with status 1: never an abort. The lowest limit is too little for
// anything, the highest enough for the whole set.
TEST(ExportEdges, UnderAMemoryLimitItFailsInOneLineOrWritesTheWholeSet)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than any such limit leaves";
#endif
    acidbase::test::Folder base("memory");
    const struct {
        int kilobytes;
        Outcome expect;
    } cases[] = {{12'000, Outcome::Fails}, {40'000, Outcome::Either}, {400'000, Outcome::Writes}};
    for (const auto& c : cases) {
        fs::remove_all(base.path);
        fs::create_directories(base.path);
        const fs::path dir = base.path / "a" / "b" / "c";
        const Ran ran = shellForError("ulimit -v " + std::to_string(c.kilobytes) + "; exec " + program + " --export " + quoted(dir));
        const bool wrote = exitedWith(ran.status, 0);
        if (wrote) {
            EXPECT_EQ(ran.err, "") << c.kilobytes;
            EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), static_cast<std::ptrdiff_t>(handoutCount)) << c.kilobytes;
        } else {
            EXPECT_TRUE(exitedWith(ran.status, 1)) << c.kilobytes << " KB: status " << ran.status << ", " << ran.err;
            EXPECT_EQ(ran.err.rfind("acidbase: not enough memory to ", 0), 0u) << c.kilobytes << ": " << ran.err;
            EXPECT_EQ(lines(ran.err), 1u) << c.kilobytes << ": " << ran.err;
            EXPECT_TRUE(fs::is_empty(base.path)) << c.kilobytes << ": the folders it made are gone";
        }
        if (c.expect != Outcome::Either) {
            EXPECT_EQ(wrote, c.expect == Outcome::Writes) << c.kilobytes << ": " << ran.err;
        }
    }
}

// SIGTERM as each folder of a/b/c is made: the folder and its note are one
// step, so none of them stays.
TEST(ExportEdges, ASignalAtAnyMkdirLeavesNoFolder)
{
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    acidbase::test::Folder base("mkdir-signal");
    for (int when = 1; when <= 3; ++when) {
        fs::remove_all(base.path);
        fs::create_directories(base.path);
        const Ran ran = shellForError(traced + "-f -qq -o /dev/null -e trace=mkdir,mkdirat -e inject=mkdir,mkdirat:signal=SIGTERM:when=" +
                                      std::to_string(when) + " " + program + " --export " + quoted(base.path / "a" / "b" / "c"));
        EXPECT_TRUE(fs::is_empty(base.path)) << "SIGTERM at mkdir " << when << " left " << everythingIn(base.path);
        EXPECT_FALSE(exitedWith(ran.status, 0)) << when;
    }
}

// A line of strace's: the call, its first argument, the strings among its
// arguments and what it returned.
struct Call {
    std::string name, first, result, text;
    std::vector<std::string> strings;
};

Call callOf(const std::string& line)
{
    Call call;
    const std::size_t space = line.find(' '), open = line.find('(');
    if (space == std::string::npos || open == std::string::npos || open < space) return call;
    call.name = line.substr(line.find_first_not_of(' ', space), open - line.find_first_not_of(' ', space));
    call.text = line.substr(open);
    call.first = line.substr(open + 1, line.find_first_of(",)", open) - open - 1);
    for (std::size_t at = line.find('"'); at != std::string::npos; at = line.find('"', at + 1)) {
        const std::size_t end = line.find('"', at + 1);
        if (end == std::string::npos) break;
        call.strings.push_back(line.substr(at + 1, end - at - 1));
        at = end;
    }
    if (const std::size_t equals = line.rfind(" = "); equals != std::string::npos)
        call.result = line.substr(equals + 3, line.find(' ', equals + 3) - equals - 3);
    return call;
}

// Every file is on the disk before it takes its name, and the folder's
// names are once all have been put in place: a new export, then one with
// --force over it.
TEST(ExportEdges, EachFileIsFlushedBeforeItsRenameAndTheFolderAfter)
{
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    acidbase::test::Folder base("flushed");
    fs::create_directories(base.path);
    const fs::path trace = base.path / "trace";
    for (const std::string option : {"", " --force"}) {
        const Ran ran = shellForError(traced + "-f -qq -o " + quoted(trace) + " -e trace=openat,fsync,close,renameat,renameat2 " + program +
                                      " --export " + quoted(base.path / "handouts") + option);
        ASSERT_TRUE(exitedWith(ran.status, 0)) << option << ": " << ran.err;
        std::ifstream in(trace);
        std::map<std::string, std::string> fileOf;  // an open descriptor, the temporary it writes
        std::set<std::string> flushed, placed;
        std::string folder;
        bool folderFlushedAfterAll = false;
        for (std::string line; std::getline(in, line);) {
            const Call call = callOf(line);
            if (call.name == "openat" && call.text.find("O_CREAT") != std::string::npos && !call.strings.empty()) {
                fileOf[call.result] = call.strings[0];
            } else if (call.name == "fsync" && call.result == "0") {
                if (fileOf.count(call.first)) flushed.insert(fileOf[call.first]);
                if (call.first == folder && placed.size() == handoutCount) folderFlushedAfterAll = true;
            } else if (call.name == "close") {
                fileOf.erase(call.first);
            } else if ((call.name == "renameat" || call.name == "renameat2") && call.result == "0" && call.strings.size() == 2) {
                EXPECT_TRUE(flushed.count(call.strings[0])) << option << ": " << call.strings[0] << " was renamed before it was flushed";
                if (call.strings[1] != ".acidbase-export") {
                    placed.insert(call.strings[1]);
                    folder = call.first;
                }
            }
        }
        EXPECT_EQ(placed.size(), handoutCount) << option;
        EXPECT_TRUE(folderFlushedAfterAll) << option << ": the folder was not flushed after the last file took its name";
    }
}

// The names of the files that differ between two folders' contents (the
// files are pictures: their bytes say nothing in a message).
std::string differing(const Contents& a, const Contents& b)
{
    std::string out;
    for (const auto& [name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes) out += name + " ";
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) out += name + " ";
    return out.empty() ? "none" : out;
}

// kill -9 at each step of a --force export (the system call of that step,
// through strace), then a plain export into the folder: the set is whole,
// the old one or the new one; where the killed export had begun to put its
// files in place, the next finishes it and says so in one line before it
// goes on.
TEST(ExportEdges, KillNineDuringForceIsPutRightByTheNextExport)
{
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    acidbase::test::Folder base("kill-nine");
    fs::create_directories(base.path);
    ASSERT_TRUE(exitedWith(shellForError(program + " --export " + quoted(base.path / "steady") + " --no-blink").status, 0));
    const Contents steady = contentsOf(base.path / "steady");
    const fs::path dir = base.path / "handouts";
    const struct {
        const char* call;
        int when;
        bool recordLeft;
    } cases[] = {
        {"openat", 20, false},     // writing the temporaries
        {"renameat2", 1, false},   // the record put at its name
        {"renameat", 1, true},     // the first file put in place
        {"linkat", 23, true},      // an old file kept
        {"renameat", static_cast<int>(handoutCount), true},    // the last file put in place
        {"unlinkat", 1, true},     // the first old file let go
        {"unlinkat", static_cast<int>(handoutCount) + 1, true},    // the record let go
    };
    for (const auto& c : cases) {
        const std::string where = std::string(c.call) + " " + std::to_string(c.when);
        fs::remove_all(dir);
        ASSERT_TRUE(exitedWith(shellForError(program + " --export " + quoted(dir)).status, 0));
        const Contents old = contentsOf(dir);
        ASSERT_NE(old, steady);
        const Ran killed = shellForError(traced + "-f -qq -o /dev/null -e trace=" + std::string(c.call) + " -e inject=" + c.call +
                                         ":signal=SIGKILL:when=" + std::to_string(c.when) + " " + program + " --export " + quoted(dir) +
                                         " --force --no-blink");
        EXPECT_TRUE(WIFSIGNALED(killed.status) || exitedWith(killed.status, 128 + SIGKILL)) << where << ": it was not killed: " << killed.status;
        const bool recordLeft = fs::exists(dir / ".acidbase-export");
        EXPECT_EQ(recordLeft, c.recordLeft) << where;
        const Ran second = shellForError(program + " --export " + quoted(dir));
        const std::string already = "acidbase: " + (dir / "lesson1-page1-640x350.png").string() + " is already there; --force replaces it\n";
        EXPECT_TRUE(exitedWith(second.status, 1)) << where;
        const Contents now = contentsOf(dir);
        if (recordLeft) {
            EXPECT_EQ(second.err, "acidbase: an export into " + dir.string() +
                                      " was cut short while it put its " + std::to_string(handoutCount) + " files in place; it is finished now, with its new files\n" + already)
                << where;
            EXPECT_TRUE(now == steady) << where << ": not the new set; differing: " << differing(now, steady);
        } else {
            EXPECT_EQ(second.err, already) << where;
            EXPECT_TRUE(now == old) << where << ": not the old set; differing: " << differing(now, old);
        }
    }
}

} // namespace
