#pragma once
// Puts a set of files into a folder, whole or not at all: the platform part
// of the handouts. It knows nothing of what the files hold.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace acidbase {

struct ExportResult {
    bool ok = true;
    std::string error;  // one line, when not ok; names in it as a message shows them
};

// Where a write stands, for the test seam below.
enum class ExportStep {
    Locked,     // the folder is made, checked and locked; nothing written yet
    Written,    // temporary file `index` is written and flushed
    Recorded,   // the record of what is put in place is written; nothing placed yet
    Placing,    // file `index` is about to be put in place
    Placed,     // every file is in place, the replaced ones not yet let go
    Releasing,  // the replaced file `index` is about to be let go
};
// Called on the writing thread at each step; an errno value other than 0
// makes that step fail as if the system had refused it. Tests use it to
// stop or fail a write at a known point; the program passes none.
using ExportSeam = std::function<int(ExportStep, std::size_t index)>;

// One file of the set: its name in the folder (no "/", not hidden), and
// its bytes, made when they are needed, on one of a few threads; making
// them may throw, and the write then fails in one line.
struct FolderFile {
    std::string name;
    std::function<std::vector<std::uint8_t>()> bytes;
};

struct FolderWrite {
    bool force = false;  // replace files already there (all or none)
    ExportSeam seam;
    // A line to say before going on: that a write cut short earlier (kill
    // -9, a power cut) was found and put right.
    std::function<void(const std::string&)> notice;
};

// Writes `files` into `dir`, made if missing (each folder on the way made
// and opened from the one above it, as the kernel reads the path, so that
// "link/../new" means what it means to mkdir -p). One write at a time into
// a folder (a second one fails at once). Files already there are kept and
// nothing is written unless `force`, and then either all are replaced or
// none is. Every file goes to a temporary name first, is flushed to the
// disk, and is put in place once all are written; a small record in the
// folder (.acidbase-export) says what is being put in place, so that the
// next write into the folder finishes a write that was killed half way.
// A failure (a file over the size limit or too little memory included), or
// SIGINT, SIGTERM, SIGHUP or SIGQUIT, leaves the folder as it was and
// removes the folders the write made. After the folder is checked every
// step goes through its descriptor, never through its name again.
ExportResult writeFolder(const std::filesystem::path& dir, const std::vector<FolderFile>& files, const FolderWrite& how);

// The record's name in the folder.
inline constexpr const char* recordName = ".acidbase-export";

} // namespace acidbase
