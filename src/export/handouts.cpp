#include "export/handouts.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "console/message.hpp"
#include "export/lessons_markdown.hpp"
#include "export/pictures.hpp"
#include "export/png.hpp"

namespace acidbase {
namespace {

namespace fs = std::filesystem;

ExportResult failure(std::string error) { return {false, std::move(error)}; }

std::string causeOf(int error) { return std::strerror(error); }

// The signals that end an export early and can be caught.
constexpr std::array<int, 4> endingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A temporary of this program in a handouts folder: ".NAME.PID.part" for a
// new file, ".NAME.PID.old" for a replaced one kept until all new ones are in.
constexpr std::string_view newSuffix = ".part", keptSuffix = ".old";
std::string temporaryName(const std::string& name, pid_t pid, std::string_view suffix)
{
    return "." + name + "." + std::to_string(pid) + std::string(suffix);
}

// Puts `from` at `to` only if nothing is at `to`; 0 or an errno value.
int renameNoReplace(int dir, const char* from, const char* to)
{
    if (renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
    // A file system without it: a link cannot be made over a file either.
    if (linkat(dir, from, dir, to, 0) != 0) return errno;
    unlinkat(dir, from, 0);
    return 0;
}

// Everything an export changes in the file system, written down before it
// is changed, so that a signal handler can put it right with system calls
// alone: no allocation, no lock, nothing that is not async-signal-safe.
struct Trail {
    enum Phase : int { Preparing, Writing, Placing, Committed, Finished };

    // The folders up to the handouts' own that were missing, outermost
    // first, and which of them this export made.
    std::vector<std::string> folders;
    std::unique_ptr<std::atomic<bool>[]> made;
    // Another export writes in the folder: it is not ours to remove.
    std::atomic<bool> shared{false};

    std::atomic<int> dir{-1};
    std::vector<std::string> finals, temporaries, kept;
    // The new files as written, to know them where they stand: 0 until then.
    std::unique_ptr<std::atomic<std::uint64_t>[]> inodes, devices;
    std::atomic<int> phase{Preparing};
    std::atomic<std::size_t> placing{0};

    // Leaves the folder whole: before the commit the old files as they were
    // and none of the new, after it all the new ones; no temporary either
    // way, and the folders this export made removed if it did not finish.
    void tidy() noexcept
    {
        const int d = dir.load();
        const int now = phase.load();
        if (now == Finished) return;
        if (d >= 0 && now >= Writing) {
            for (std::size_t k = 0; k < finals.size(); ++k) {
                if (now == Committed) {
                    unlinkat(d, kept[k].c_str(), 0);
                    continue;
                }
                unlinkat(d, temporaries[k].c_str(), 0);
                if (now == Placing && k <= placing.load()) putBack(d, k);
            }
        }
        if (now >= Committed || shared.load()) return;
        for (std::size_t i = folders.size(); i-- > 0;)
            if (made[i].load() && rmdir(folders[i].c_str()) == 0) made[i].store(false);
    }

    // File `k` as it was: the old one back (or none), and no kept copy.
    void putBack(int d, std::size_t k) const noexcept
    {
        const char* final = finals[k].c_str();
        const char* keep = kept[k].c_str();
        struct stat st {};
        const bool standing = fstatat(d, final, &st, AT_SYMLINK_NOFOLLOW) == 0;
        const bool ours = standing && inodes[k].load() != 0 && st.st_ino == inodes[k].load() && st.st_dev == devices[k].load();
        if (ours) {
            if (renameat(d, keep, d, final) != 0) unlinkat(d, final, 0);
        } else if (!standing) {
            renameat(d, keep, d, final);  // moved aside where links could not be made
        } else {
            unlinkat(d, keep, 0);  // a second name of the old file, which stands
        }
    }
};

std::atomic<Trail*> activeTrail{nullptr};

extern "C" void tidyAndEnd(int signal)
{
    if (Trail* trail = activeTrail.load()) trail->tidy();
    // The action was set back to the default on entry: raised again, the
    // signal ends the program as it would have without the export.
    raise(signal);
}

// While it lives the ending signals tidy the trail first; a signal that was
// ignored stays ignored.
class TidyOnSignals {
public:
    explicit TidyOnSignals(Trail& trail)
    {
        activeTrail.store(&trail);
        struct sigaction action {};
        action.sa_handler = tidyAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (int s : endingSignals) sigaddset(&action.sa_mask, s);
        for (std::size_t i = 0; i < endingSignals.size(); ++i) {
            sigaction(endingSignals[i], nullptr, &before_[i]);
            if (before_[i].sa_handler != SIG_IGN) sigaction(endingSignals[i], &action, nullptr);
        }
        // A file over the size limit is a failure to write like any other,
        // said in one line, rather than the end of the program.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &beforeFileSize_);
    }
    ~TidyOnSignals()
    {
        for (std::size_t i = 0; i < endingSignals.size(); ++i) sigaction(endingSignals[i], &before_[i], nullptr);
        sigaction(SIGXFSZ, &beforeFileSize_, nullptr);
        activeTrail.store(nullptr);
    }
    TidyOnSignals(const TidyOnSignals&) = delete;
    TidyOnSignals& operator=(const TidyOnSignals&) = delete;

private:
    std::array<struct sigaction, endingSignals.size()> before_{};
    struct sigaction beforeFileSize_ {};
};

// The writer of a temporary is gone when no process has its number (one
// that cannot be signalled still exists); a temporary with this process's
// number is left from an earlier one, as this export has written none yet.
bool writerGone(pid_t pid) { return pid == getpid() || (kill(pid, 0) != 0 && errno == ESRCH); }

// Temporaries of exports that ended without tidying (kill -9, a crash):
// new files are removed, a kept old file goes back if its name is free.
void removeStaleTemporaries(int d, const std::vector<std::string>& finals)
{
    const int listingFd = dup(d);
    if (listingFd < 0) return;
    DIR* listing = fdopendir(listingFd);
    if (listing == nullptr) {
        close(listingFd);
        return;
    }
    std::vector<std::pair<std::string, std::string>> stale;  // the temporary, and its file's name if it was a kept one
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        const bool isNew = name.ends_with(newSuffix), isKept = name.ends_with(keptSuffix);
        if (!name.starts_with(".") || (!isNew && !isKept)) continue;
        const std::string_view middle = name.substr(1, name.size() - 1 - (isNew ? newSuffix : keptSuffix).size());
        const std::size_t dot = middle.rfind('.');
        if (dot == std::string_view::npos || dot + 1 == middle.size()) continue;
        const std::string_view file = middle.substr(0, dot), number = middle.substr(dot + 1);
        if (number.find_first_not_of("0123456789") != std::string_view::npos || number.size() > 9) continue;
        if (std::find(finals.begin(), finals.end(), file) == finals.end()) continue;
        const long pid = std::atol(std::string(number).c_str());
        if (pid <= 0 || !writerGone(static_cast<pid_t>(pid))) continue;
        stale.emplace_back(std::string(name), isKept ? std::string(file) : std::string());
    }
    closedir(listing);
    for (const auto& [temporary, keptFor] : stale) {
        if (!keptFor.empty() && renameNoReplace(d, temporary.c_str(), keptFor.c_str()) == 0) continue;
        unlinkat(d, temporary.c_str(), 0);
    }
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes, int& error)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

class Export {
public:
    Export(const fs::path& dir, bool force, const ExportSeam& seam) : dir_(dir), force_(force), seam_(seam) {}
    // Whatever way it ends, nothing is left half done; the signals are let
    // go only then.
    ~Export()
    {
        trail_.tidy();
        trail_.phase.store(Trail::Finished);
        if (const int d = trail_.dir.exchange(-1); d >= 0) close(d);  // the lock goes with it
    }
    Export(const Export&) = delete;
    Export& operator=(const Export&) = delete;

    ExportResult run(const ConsoleOptions& options);

private:
    std::string shown(const std::string& name) const { return message::outside((dir_ / name).string()); }
    std::string where() const { return message::outside(dir_.string()); }
    int seam(ExportStep step, std::size_t index) const { return seam_ ? seam_(step, index) : 0; }
    ExportResult openLocked();
    ExportResult write(const std::vector<std::vector<std::uint8_t>>& contents);
    ExportResult place();

    fs::path dir_;
    bool force_;
    const ExportSeam& seam_;
    Trail trail_;
    std::optional<TidyOnSignals> tidyOnSignals_;  // once the trail is written down
};

ExportResult Export::run(const ConsoleOptions& options)
{
    std::vector<LessonPage> pages;
    try {
        pages = lessonPages(options);
    } catch (const std::exception& e) {
        return failure(std::string("the lessons could not be run for the handouts: ") + e.what());
    }
    for (const LessonPage& page : pages) {
        trail_.finals.push_back(pictureFileName(page, false));
        trail_.finals.push_back(pictureFileName(page, true));
    }
    trail_.finals.emplace_back("lessons.md");
    const std::size_t n = trail_.finals.size();
    for (const std::string& name : trail_.finals) {
        trail_.temporaries.push_back(temporaryName(name, getpid(), newSuffix));
        trail_.kept.push_back(temporaryName(name, getpid(), keptSuffix));
    }
    trail_.inodes = std::make_unique<std::atomic<std::uint64_t>[]>(n);
    trail_.devices = std::make_unique<std::atomic<std::uint64_t>[]>(n);
    // The folders that are missing, outermost first.
    fs::path folder = dir_.lexically_normal();
    if (!folder.has_filename() && folder.has_parent_path()) folder = folder.parent_path();
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (stat(p.c_str(), &st) == 0 || errno != ENOENT) break;
        trail_.folders.insert(trail_.folders.begin(), p.string());
        if (p == p.parent_path()) break;
    }
    trail_.made = std::make_unique<std::atomic<bool>[]>(trail_.folders.size());

    tidyOnSignals_.emplace(trail_);
    if (ExportResult opened = openLocked(); !opened.ok) return opened;
    const int d = trail_.dir.load();
    if (const int error = seam(ExportStep::Locked, 0)) return failure("cannot write into " + where() + ": " + causeOf(error));
    removeStaleTemporaries(d, trail_.finals);
    if (!force_) {
        for (const std::string& name : trail_.finals) {
            struct stat st {};
            if (fstatat(d, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
                return failure(shown(name) + " is already there; --force replaces it");
        }
    }

    // The pages' pictures are encoded on a few threads, a page at a time
    // each. The ending signals are left to this thread, which tidies.
    std::vector<std::vector<std::uint8_t>> contents(n);
    {
        std::atomic<std::size_t> next{0};
        const auto encode = [&] {
            for (std::size_t i; (i = next++) < pages.size();) {
                const RgbImage picture = screenImage(pages[i].screen);
                contents[2 * i] = encodePng(picture);
                contents[2 * i + 1] = encodePng(fourThirdsImage(picture));
            }
        };
        sigset_t ending, mask;
        sigemptyset(&ending);
        for (int s : endingSignals) sigaddset(&ending, s);
        pthread_sigmask(SIG_BLOCK, &ending, &mask);
        std::vector<std::jthread> encoders;
        for (std::size_t t = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8); t > 0; --t) encoders.emplace_back(encode);
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    }
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (contents[i].empty()) return failure("the picture " + trail_.finals[i] + " could not be encoded");
    const std::string md = lessonsMarkdown(pages);
    contents.back().assign(md.begin(), md.end());

    if (ExportResult written = write(contents); !written.ok) return written;
    if (ExportResult placed = place(); !placed.ok) return placed;
    trail_.phase.store(Trail::Committed);
    trail_.tidy();  // the replaced files go
    trail_.phase.store(Trail::Finished);
    return {};
}

// Makes the missing folders, opens the handouts' folder and locks it for
// the whole export. A folder removed by a failing export between the
// opening and the lock is made again.
ExportResult Export::openLocked()
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (std::size_t i = 0; i < trail_.folders.size(); ++i) {
            if (mkdir(trail_.folders[i].c_str(), 0777) == 0)
                trail_.made[i].store(true);
            else if (errno != EEXIST)
                return failure("cannot make the folder " + where() + ": " + causeOf(errno));
        }
        const int d = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d < 0) {
            const int error = errno;
            struct stat st {};
            // A file, or a link to nothing or to a file.
            const bool fileInTheWay = lstat(dir_.c_str(), &st) == 0 && (stat(dir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode));
            return failure("cannot make the folder " + where() + ": " + (fileInTheWay ? "a file of that name is in the way" : causeOf(error)));
        }
        trail_.dir.store(d);
        // A file system without such locks still gets the checks at every
        // name; only a folder that is being written is refused.
        if (flock(d, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            trail_.shared.store(true);
            return failure("another export is writing into " + where() + "; try again once it has finished");
        }
        struct stat st {};
        if (fstat(d, &st) == 0 && st.st_nlink > 0) return {};
        trail_.dir.store(-1);
        close(d);
    }
    return failure("cannot make the folder " + where() + ": it was removed while it was being made");
}

// Every file under its temporary name, made afresh and never through a
// link that is there.
ExportResult Export::write(const std::vector<std::vector<std::uint8_t>>& contents)
{
    const int d = trail_.dir.load();
    trail_.phase.store(Trail::Writing);
    for (std::size_t k = 0; k < contents.size(); ++k) {
        const int fd = openat(d, trail_.temporaries[k].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return failure("cannot write " + shown(trail_.finals[k]) + ": " + causeOf(errno));
        struct stat st {};
        int error = fstat(fd, &st) == 0 ? 0 : errno;
        trail_.devices[k].store(st.st_dev);
        trail_.inodes[k].store(st.st_ino);
        if (error == 0) writeAll(fd, contents[k], error);
        if (close(fd) != 0 && error == 0) error = errno;
        if (error == 0) error = seam(ExportStep::Written, k);
        if (error != 0) return failure("cannot write " + shown(trail_.finals[k]) + ": " + causeOf(error));
    }
    return {};
}

// Each new file at its name. Without --force a name taken since the check
// is not renamed over; with it, each old file keeps a second name until all
// the new ones are in, so that a failure can put every one of them back.
ExportResult Export::place()
{
    const int d = trail_.dir.load();
    trail_.phase.store(Trail::Placing);
    for (std::size_t k = 0; k < trail_.finals.size(); ++k) {
        trail_.placing.store(k);
        const char* final = trail_.finals[k].c_str();
        const char* temporary = trail_.temporaries[k].c_str();
        const char* keep = trail_.kept[k].c_str();
        if (const int error = seam(ExportStep::Placing, k)) return failure("cannot write " + shown(final) + ": " + causeOf(error));
        if (!force_) {
            if (const int error = renameNoReplace(d, temporary, final)) {
                if (error == EEXIST) return failure(shown(final) + " appeared while the handouts were made; --force replaces it");
                return failure("cannot write " + shown(final) + ": " + causeOf(error));
            }
            continue;
        }
        if (linkat(d, final, d, keep, 0) != 0 && errno != ENOENT) {
            const int error = errno;
            struct stat st {};
            if (fstatat(d, final, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
                return failure(shown(final) + " is a folder; --force replaces only files");
            // Where no second name can be made, the old file moves aside.
            if ((error != EPERM && error != EOPNOTSUPP && error != EMLINK) || renameNoReplace(d, final, keep) != 0)
                return failure("cannot write " + shown(final) + ": " + causeOf(error));
        }
        if (renameat(d, temporary, d, final) != 0) return failure("cannot write " + shown(final) + ": " + causeOf(errno));
    }
    if (const int error = seam(ExportStep::Placed, trail_.finals.size()))
        return failure("cannot write into " + where() + ": " + causeOf(error));
    return {};
}

} // namespace

ExportResult exportHandouts(const fs::path& dir, bool force, ConsoleOptions options, const ExportSeam& seam)
{
    try {
        Export run(dir, force, seam);
        return run.run(options);
    } catch (const std::exception& e) {
        return failure(std::string("the handouts could not be written: ") + e.what());
    }
}

} // namespace acidbase
