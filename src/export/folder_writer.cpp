#include "export/folder_writer.hpp"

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
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "console/message.hpp"

namespace acidbase {
namespace {

namespace fs = std::filesystem;

ExportResult failure(std::string error) { return {false, std::move(error)}; }

std::string causeOf(int error) { return std::strerror(error); }

// The signals that end a write early and can be caught.
constexpr std::array<int, 4> endingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t endingSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : endingSignals) sigaddset(&set, s);
    return set;
}

// While it lives the ending signals wait, so that a change in the folder
// and its note in the trail are one step for the signal handler.
class SignalsHeld {
public:
    SignalsHeld()
    {
        const sigset_t ending = endingSet();
        pthread_sigmask(SIG_BLOCK, &ending, &before_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

// A temporary of this program in a folder: ".NAME.PID.part" for a new
// file, ".NAME.PID.old" for a replaced one kept until all new ones are in.
constexpr std::string_view newSuffix = ".part", keptSuffix = ".old";
std::string temporaryName(std::string_view name, long pid, std::string_view suffix)
{
    return "." + std::string(name) + "." + std::to_string(pid) + std::string(suffix);
}
// The record's own temporary is ".acidbase-export.PID.part".
const std::string_view recordStem = std::string_view(recordName).substr(1);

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

bool standing(int dir, const char* name)
{
    struct stat st {};
    return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Flushes what `fd` holds to the disk; 0 or an errno value. A file system
// that cannot be flushed (some network and virtual ones) is taken as it is.
int flushed(int fd)
{
    if (fsync(fd) == 0) return 0;
    return errno == EINVAL || errno == ENOTSUP || errno == EROFS ? 0 : errno;
}

bool writeAll(int fd, std::string_view bytes, int& error)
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

// A new file `name` in `dir` holding `bytes`, flushed; never through a link
// that is there. 0 or an errno value; `made` says whether it was made.
int writeNewFile(int dir, const std::string& name, std::string_view bytes, struct stat* made = nullptr)
{
    const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int error = 0;
    if (made != nullptr && fstat(fd, made) != 0) error = errno;
    if (error == 0) writeAll(fd, bytes, error);
    if (error == 0) error = flushed(fd);
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}

// Everything a write changes in the file system, noted down before it is
// changed, so that a signal handler can put it right with system calls
// alone: no allocation, no lock, nothing that is not async-signal-safe.
struct Trail {
    enum Phase : int { Preparing, Writing, Placing, Committed, Finished };

    // Each name on the way to the folder; the ones this write made, by the
    // descriptor of the folder they were made in.
    struct Folder {
        std::string name;
        std::atomic<int> parent{-1};
        std::atomic<bool> made{false};
    };
    std::unique_ptr<Folder[]> folders;
    std::size_t folderCount = 0;
    // Another write is at work in the folder: it is not ours to remove.
    std::atomic<bool> shared{false};

    std::atomic<int> dir{-1};
    std::vector<std::string> finals, temporaries, kept;
    std::string recordTemporary;
    // The new files as written, to know them where they stand: 0 until then.
    std::unique_ptr<std::atomic<std::uint64_t>[]> inodes, devices;
    std::atomic<int> phase{Preparing};
    std::atomic<std::size_t> placing{0};
    std::atomic<bool> recorded{false};  // the record stands at its name

    // Leaves the folder whole: before the commit the old files as they were
    // and none of the new, after it all the new ones; no temporary and no
    // record either way, and the folders this write made removed if it did
    // not finish.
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
            unlinkat(d, recordTemporary.c_str(), 0);
            // Only once the files are as the record would leave them.
            if (recorded.load() && unlinkat(d, recordName, 0) == 0) recorded.store(false);
        }
        if (now >= Committed || shared.load()) return;
        for (std::size_t i = folderCount; i-- > 0;) {
            Folder& f = folders[i];
            if (f.made.load() && unlinkat(f.parent.load(), f.name.c_str(), AT_REMOVEDIR) == 0) f.made.store(false);
        }
    }

    // File `k` as it was: the old one back (or none), and no kept copy.
    void putBack(int d, std::size_t k) const noexcept
    {
        const char* final = finals[k].c_str();
        const char* keep = kept[k].c_str();
        struct stat st {};
        const bool there = fstatat(d, final, &st, AT_SYMLINK_NOFOLLOW) == 0;
        const bool ours = there && inodes[k].load() != 0 && st.st_ino == inodes[k].load() && st.st_dev == devices[k].load();
        if (ours) {
            if (renameat(d, keep, d, final) != 0) unlinkat(d, final, 0);
        } else if (!there) {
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
    // signal ends the program as it would have without the write.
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
        action.sa_mask = endingSet();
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

// The writer of a temporary or a record is gone when no process has its
// number (one that cannot be signalled still exists); one with this
// process's number is left from an earlier one, as this write has made
// none yet.
bool writerGone(long pid) { return pid == getpid() || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH); }

// A name a record may give: a plain file in the folder.
bool plainName(std::string_view name)
{
    return !name.empty() && name.size() < 256 && name[0] != '.' &&
           std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || static_cast<unsigned char>(c) < 0x20; });
}

// What a record says: the writer's number, and each file it puts in place
// with whether an old file stood at its name.
struct Record {
    long pid = 0;
    std::vector<std::pair<std::string, bool>> files;  // name, replaces
};

std::string recordText(long pid, const std::vector<std::string>& names, const std::vector<bool>& replaces)
{
    std::string text = "acidbase export record 1\npid " + std::to_string(pid) + "\n";
    for (std::size_t k = 0; k < names.size(); ++k) text += (replaces[k] ? "replace " : "new ") + names[k] + "\n";
    return text + "end\n";
}

// The record as written, or nothing if it is not one (a record is put at
// its name whole, so a short or strange one is not of this program).
std::optional<Record> parseRecord(std::string_view text)
{
    Record record;
    const auto nextLine = [&](std::string_view& line) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return false;
        line = text.substr(0, end);
        text.remove_prefix(end + 1);
        return true;
    };
    std::string_view line;
    if (!nextLine(line) || line != "acidbase export record 1") return std::nullopt;
    if (!nextLine(line) || !line.starts_with("pid ")) return std::nullopt;
    const std::string_view number = line.substr(4);
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    record.pid = std::atol(std::string(number).c_str());
    if (record.pid <= 0) return std::nullopt;
    while (nextLine(line)) {
        if (line == "end") return text.empty() ? std::optional<Record>(std::move(record)) : std::nullopt;
        const bool replaces = line.starts_with("replace ");
        if (!replaces && !line.starts_with("new ")) return std::nullopt;
        const std::string_view name = line.substr(replaces ? 8 : 4);
        if (!plainName(name)) return std::nullopt;
        record.files.emplace_back(std::string(name), replaces);
    }
    return std::nullopt;
}

// The components of a path as the kernel takes them; "." and empty ones
// (a doubled or trailing "/") change nothing.
std::vector<std::string> componentsOf(const fs::path& dir)
{
    std::vector<std::string> out;
    const std::string text = dir.string();
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('/', at);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(at, end - at);
        if (!part.empty() && part != ".") out.push_back(part);
        at = end + 1;
    }
    return out;
}

class Writer {
public:
    Writer(const fs::path& dir, const std::vector<FolderFile>& files, const FolderWrite& how) : dir_(dir), files_(files), how_(how) {}
    // Whatever way it ends, nothing is left half done; the signals are let
    // go only then.
    ~Writer()
    {
        trail_.tidy();
        trail_.phase.store(Trail::Finished);
        if (const int d = trail_.dir.exchange(-1); d >= 0) close(d);  // the lock goes with it
        for (std::size_t i = 0; i < trail_.folderCount; ++i)
            if (const int parent = trail_.folders[i].parent.exchange(-1); parent >= 0) close(parent);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    ExportResult run();

private:
    std::string shown(const std::string& name) const { return message::outside((dir_ / name).string()); }
    std::string where() const { return message::outside(dir_.string()); }
    int seam(ExportStep step, std::size_t index) const { return how_.seam ? how_.seam(step, index) : 0; }
    void forgetFolders();
    ExportResult openLocked();
    ExportResult recover();
    void removeStaleTemporaries();
    ExportResult make(std::vector<std::vector<std::uint8_t>>& contents);
    ExportResult write(const std::vector<std::vector<std::uint8_t>>& contents);
    ExportResult record();
    ExportResult place();

    fs::path dir_;
    const std::vector<FolderFile>& files_;
    const FolderWrite& how_;
    Trail trail_;
    std::optional<TidyOnSignals> tidyOnSignals_;  // once the trail is set up
};

ExportResult Writer::run()
{
    const std::size_t n = files_.size();
    for (const FolderFile& file : files_) {
        trail_.finals.push_back(file.name);
        trail_.temporaries.push_back(temporaryName(file.name, getpid(), newSuffix));
        trail_.kept.push_back(temporaryName(file.name, getpid(), keptSuffix));
    }
    trail_.recordTemporary = temporaryName(recordStem, getpid(), newSuffix);
    trail_.inodes = std::make_unique<std::atomic<std::uint64_t>[]>(n);
    trail_.devices = std::make_unique<std::atomic<std::uint64_t>[]>(n);
    const std::vector<std::string> components = componentsOf(dir_);
    trail_.folderCount = components.size();
    trail_.folders = std::make_unique<Trail::Folder[]>(components.size());
    for (std::size_t i = 0; i < components.size(); ++i) trail_.folders[i].name = components[i];

    tidyOnSignals_.emplace(trail_);
    if (ExportResult opened = openLocked(); !opened.ok) return opened;
    const int d = trail_.dir.load();
    if (const int error = seam(ExportStep::Locked, 0)) return failure("cannot write into " + where() + ": " + causeOf(error));
    if (ExportResult recovered = recover(); !recovered.ok) return recovered;
    removeStaleTemporaries();
    for (const std::string& name : trail_.finals) {
        struct stat st {};
        if (fstatat(d, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) continue;
        if (!how_.force) return failure(shown(name) + " is already there; --force replaces it");
        if (S_ISDIR(st.st_mode)) return failure(shown(name) + " is a folder; --force replaces only files");
    }

    std::vector<std::vector<std::uint8_t>> contents(n);
    if (ExportResult made = make(contents); !made.ok) return made;
    if (ExportResult written = write(contents); !written.ok) return written;
    contents.clear();
    if (ExportResult recorded = record(); !recorded.ok) return recorded;
    if (ExportResult placed = place(); !placed.ok) return placed;
    trail_.phase.store(Trail::Committed);
    // The replaced files go, then the record, which an export cut short
    // now would find with nothing left to do but this.
    for (std::size_t k = 0; k < n; ++k) {
        seam(ExportStep::Releasing, k);
        if (how_.force) unlinkat(d, trail_.kept[k].c_str(), 0);
    }
    {
        SignalsHeld held;
        if (unlinkat(d, recordName, 0) == 0) trail_.recorded.store(false);
    }
    flushed(d);
    // The made folders' own names, on the disk too.
    for (std::size_t i = 0; i < trail_.folderCount; ++i)
        if (trail_.folders[i].made.load()) flushed(trail_.folders[i].parent.load());
    trail_.phase.store(Trail::Finished);
    return {};
}

// The folders noted as made are gone (removed by another write that had
// made them too): their descriptors are let go before the path is walked again.
void Writer::forgetFolders()
{
    for (std::size_t i = 0; i < trail_.folderCount; ++i) {
        Trail::Folder& f = trail_.folders[i];
        SignalsHeld held;
        f.made.store(false);
        if (const int parent = f.parent.exchange(-1); parent >= 0) close(parent);
    }
}

// Walks the path a component at a time from where it starts, each folder
// opened (and made, if missing) relative to the one above it, then locks
// the last for the whole write. A folder removed by a failing write
// between the opening and the lock is made again.
ExportResult Writer::openLocked()
{
    const std::string cannot = "cannot make the folder " + where() + ": ";
    for (int attempt = 0; attempt < 3; ++attempt) {
        int at = open(dir_.is_absolute() ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (at < 0) return failure(cannot + causeOf(errno));
        for (std::size_t i = 0; i < trail_.folderCount; ++i) {
            Trail::Folder& f = trail_.folders[i];
            const char* name = f.name.c_str();
            int next = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (next < 0 && errno == ENOENT && f.name != "..") {
                int error = 0;
                {
                    SignalsHeld held;
                    if (mkdirat(at, name, 0777) == 0) {
                        f.parent.store(at);
                        f.made.store(true);
                    } else {
                        error = errno;
                    }
                }
                if (error != 0 && error != EEXIST) {
                    close(at);
                    return failure(cannot + causeOf(error));
                }
                next = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            }
            const int error = errno;
            // A folder made here keeps the one it was made in open, to be
            // removed through it.
            const bool keep = f.made.load() && f.parent.load() == at;
            if (next < 0) {
                const bool last = i + 1 == trail_.folderCount;
                // At the end of the path a file, or a link to nothing or to a file.
                const bool inTheWay = last && standing(at, name);
                if (!keep) close(at);
                return failure(cannot + (inTheWay ? "a file of that name is in the way" : causeOf(error)));
            }
            if (!keep) close(at);
            at = next;
        }
        trail_.dir.store(at);
        // A file system without such locks still gets the checks at every
        // name; only a folder that is being written is refused.
        if (flock(at, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            trail_.shared.store(true);
            return failure("another export is writing into " + where() + "; try again once it has finished");
        }
        struct stat st {};
        if (fstat(at, &st) == 0 && st.st_nlink > 0) return {};
        trail_.dir.store(-1);
        close(at);
        forgetFolders();
    }
    return failure(cannot + "it was removed while it was being made");
}

// A write cut short while it put its files in place (kill -9, a power cut)
// left its record: it is finished where every new file is there, undone
// otherwise, and said so before anything else is done.
ExportResult Writer::recover()
{
    const int d = trail_.dir.load();
    const int fd = openat(d, recordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return {};
    const std::string unreadable = where() + " holds " + recordName + ", which is not a record this program wrote; remove it to go on";
    if (fd < 0) return failure(errno == ELOOP ? unreadable : "cannot read " + shown(recordName) + ": " + causeOf(errno));
    std::string text;
    struct stat st {};
    bool readable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 65536;
    char buffer[4096];
    for (ssize_t got; readable && (got = read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || text.size() + static_cast<std::size_t>(got) >= 65536) readable = false;
        else text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    const std::optional<Record> found = readable ? parseRecord(text) : std::nullopt;
    if (!found) return failure(unreadable);
    if (!writerGone(found->pid)) return failure("another export is writing into " + where() + "; try again once it has finished");

    const auto part = [&](const std::string& name) { return temporaryName(name, found->pid, newSuffix); };
    const auto old = [&](const std::string& name) { return temporaryName(name, found->pid, keptSuffix); };
    // Every new file is there, at its temporary name or already in place.
    const bool finish = std::all_of(found->files.begin(), found->files.end(), [&](const auto& file) {
        return standing(d, part(file.first).c_str()) || standing(d, file.first.c_str());
    });
    for (const auto& [name, replaces] : found->files) {
        const std::string p = part(name), o = old(name);
        if (finish) {
            if (!standing(d, p.c_str())) continue;
            const int error = replaces ? (renameat2(d, p.c_str(), d, name.c_str(), 0) == 0 ? 0 : errno) : renameNoReplace(d, p.c_str(), name.c_str());
            // A file made at a new file's name since is someone's own.
            if (error == EEXIST) unlinkat(d, p.c_str(), 0);
            else if (error != 0) return failure("cannot finish the export cut short in " + where() + ": " + causeOf(error));
        } else {
            if (standing(d, o.c_str())) {
                if (renameat2(d, o.c_str(), d, name.c_str(), 0) != 0)
                    return failure("cannot undo the export cut short in " + where() + ": " + causeOf(errno));
            } else if (!replaces && !standing(d, p.c_str())) {
                unlinkat(d, name.c_str(), 0);  // a new file put in place
            }
            unlinkat(d, p.c_str(), 0);
        }
    }
    if (const int error = flushed(d)) return failure("cannot write into " + where() + ": " + causeOf(error));
    for (const auto& file : found->files) unlinkat(d, old(file.first).c_str(), 0);
    if (unlinkat(d, recordName, 0) != 0) return failure("cannot write into " + where() + ": " + causeOf(errno));
    flushed(d);
    if (how_.notice)
        how_.notice("an export into " + where() + " was cut short while it put its " + std::to_string(found->files.size()) + " files in place; " +
                    (finish ? "it is finished now, with its new files" : "it is undone now, with the files as they were"));
    return {};
}

// Temporaries of writes that ended without tidying and without a record
// (kill -9 before they put anything in place): new files are removed, a
// kept old file goes back if its name is free.
void Writer::removeStaleTemporaries()
{
    const int listingFd = openat(trail_.dir.load(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        const bool ours = std::find(trail_.finals.begin(), trail_.finals.end(), file) != trail_.finals.end() || (isNew && file == recordStem);
        if (!ours) continue;
        const long pid = std::atol(std::string(number).c_str());
        if (pid <= 0 || !writerGone(pid)) continue;
        stale.emplace_back(std::string(name), isKept ? std::string(file) : std::string());
    }
    closedir(listing);
    const int d = trail_.dir.load();
    for (const auto& [temporary, keptFor] : stale) {
        if (!keptFor.empty() && renameNoReplace(d, temporary.c_str(), keptFor.c_str()) == 0) continue;
        unlinkat(d, temporary.c_str(), 0);
    }
}

// Every file's bytes, made on a few threads and this one. Whatever one of
// them throws is carried here and said as the write's failure; a thread
// that cannot be started leaves its share to the others, and where memory
// ran out the files not made yet are made again on this thread alone, with
// the memory the others held given back.
ExportResult Writer::make(std::vector<std::vector<std::uint8_t>>& contents)
{
    const std::size_t n = files_.size();
    std::vector<char> made(n, 0);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex failedLock;
    std::exception_ptr failed;
    std::size_t failedAt = 0;
    const auto makeOne = [&](std::size_t i) {
        try {
            contents[i] = files_[i].bytes();
            made[i] = 1;
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failedLock);
            if (!failed) {
                failed = std::current_exception();
                failedAt = i;
            }
            stop.store(true);
        }
    };
    const auto work = [&]() noexcept {
        for (std::size_t i; !stop.load() && (i = next++) < n;) makeOne(i);
    };
    {
        std::vector<std::jthread> helpers;
        {
            // The ending signals are left to this thread, which tidies.
            SignalsHeld held;
            try {
                const std::size_t count = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8) - 1;
                helpers.reserve(count);
                for (std::size_t t = 0; t < count; ++t) helpers.emplace_back(work);
            } catch (const std::system_error&) {
            } catch (const std::bad_alloc&) {
            }
        }
        work();
    }
    const auto outOfMemory = [&] {
        try {
            std::rethrow_exception(failed);
        } catch (const std::bad_alloc&) {
            return true;
        } catch (...) {
            return false;
        }
    };
    if (failed && outOfMemory()) {
        failed = nullptr;
        stop.store(false);
        for (std::size_t i = 0; i < n && !failed; ++i)
            if (!made[i]) makeOne(i);
    }
    if (!failed) return {};
    const std::string what = shown(files_[failedAt].name);
    try {
        std::rethrow_exception(failed);
    } catch (const std::bad_alloc&) {
        return failure("not enough memory to make " + what);
    } catch (const std::exception& e) {
        return failure("cannot make " + what + ": " + message::outside(e.what()));
    } catch (...) {
        return failure("cannot make " + what);
    }
}

// Every file under its temporary name, made afresh, never through a link
// that is there, and flushed to the disk.
ExportResult Writer::write(const std::vector<std::vector<std::uint8_t>>& contents)
{
    const int d = trail_.dir.load();
    trail_.phase.store(Trail::Writing);
    for (std::size_t k = 0; k < contents.size(); ++k) {
        struct stat st {};
        const std::string_view bytes(reinterpret_cast<const char*>(contents[k].data()), contents[k].size());
        int error = writeNewFile(d, trail_.temporaries[k], bytes, &st);
        trail_.devices[k].store(st.st_dev);
        trail_.inodes[k].store(st.st_ino);
        if (error == 0) error = seam(ExportStep::Written, k);
        if (error != 0) return failure("cannot write " + shown(trail_.finals[k]) + ": " + causeOf(error));
    }
    return {};
}

// The record of what is about to be put in place, whole at its name and on
// the disk with the new files before the first of them is put there.
ExportResult Writer::record()
{
    const int d = trail_.dir.load();
    std::vector<bool> replaces;
    for (const std::string& name : trail_.finals) replaces.push_back(how_.force && standing(d, name.c_str()));
    const std::string text = recordText(getpid(), trail_.finals, replaces);
    int error = writeNewFile(d, trail_.recordTemporary, text);
    if (error == 0) {
        SignalsHeld held;
        error = renameNoReplace(d, trail_.recordTemporary.c_str(), recordName);
        if (error == 0) trail_.recorded.store(true);
    }
    if (error == 0) error = flushed(d);
    if (error == 0) error = seam(ExportStep::Recorded, 0);
    if (error != 0) return failure("cannot write into " + where() + ": " + causeOf(error));
    return {};
}

// Each new file at its name. Without --force a name taken since the check
// is not renamed over; with it, each old file keeps a second name until all
// the new ones are in, so that a failure can put every one of them back.
ExportResult Writer::place()
{
    const int d = trail_.dir.load();
    trail_.phase.store(Trail::Placing);
    for (std::size_t k = 0; k < trail_.finals.size(); ++k) {
        trail_.placing.store(k);
        const char* final = trail_.finals[k].c_str();
        const char* temporary = trail_.temporaries[k].c_str();
        const char* keep = trail_.kept[k].c_str();
        if (const int error = seam(ExportStep::Placing, k)) return failure("cannot write " + shown(final) + ": " + causeOf(error));
        if (!how_.force) {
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
        if (renameat2(d, temporary, d, final, 0) != 0) return failure("cannot write " + shown(final) + ": " + causeOf(errno));
    }
    int error = flushed(d);
    if (error == 0) error = seam(ExportStep::Placed, trail_.finals.size());
    if (error != 0) return failure("cannot write into " + where() + ": " + causeOf(error));
    return {};
}

} // namespace

ExportResult writeFolder(const fs::path& dir, const std::vector<FolderFile>& files, const FolderWrite& how)
{
    try {
        Writer writer(dir, files, how);
        return writer.run();
    } catch (const std::bad_alloc&) {
        return failure("not enough memory to write into " + message::outside(dir.string()));
    } catch (const std::exception& e) {
        return failure("cannot write into " + message::outside(dir.string()) + ": " + message::outside(e.what()));
    }
}

} // namespace acidbase
