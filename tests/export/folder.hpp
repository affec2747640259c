#pragma once
// A fresh folder of its own for each export test, removed afterwards.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export/folder_writer.hpp"

namespace acidbase::test {

struct Folder {
    std::filesystem::path path;
    explicit Folder(const std::string& name)
        : path(std::filesystem::temp_directory_path() / ("acidbase-" + name + "-" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(path);
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    // The names in `at` (the folder itself by default), sorted; none if it is not there.
    std::vector<std::string> names(const std::filesystem::path& at = {}) const
    {
        const std::filesystem::path where = at.empty() ? path : at;
        std::vector<std::string> out;
        if (!std::filesystem::exists(where)) return out;
        for (const auto& entry : std::filesystem::directory_iterator(where)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

inline std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file in `dir` by name, with what it holds; a folder as "(folder)".
using Contents = std::map<std::string, std::string>;
inline Contents contentsOf(const std::filesystem::path& dir)
{
    Contents out;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        out[entry.path().filename().string()] = entry.is_regular_file() ? readAll(entry.path()) : "(folder)";
    return out;
}

// A small set of files for the folder writer, each holding `tag` and its
// name, so that two sets made with other tags differ in every file.
inline std::vector<FolderFile> smallSet(const std::string& tag, std::size_t count = 5)
{
    std::vector<FolderFile> files;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = i + 1 == count ? "notes.md" : "page-" + std::to_string(i + 1) + ".png";
        files.push_back({name, [tag, name] {
                             const std::string text = tag + " " + name;
                             return std::vector<std::uint8_t>(text.begin(), text.end());
                         }});
    }
    return files;
}

// How a test writes: with --force or not, held or failed by `seam`.
inline FolderWrite writing(bool force, ExportSeam seam = {})
{
    FolderWrite how;
    how.force = force;
    how.seam = std::move(seam);
    return how;
}

// The set as the folder holds it once written whole.
inline Contents contentsOf(const std::vector<FolderFile>& files)
{
    Contents out;
    for (const FolderFile& file : files) {
        const std::vector<std::uint8_t> bytes = file.bytes();
        out[file.name] = std::string(bytes.begin(), bytes.end());
    }
    return out;
}

// A folder that holds `files` written whole, and nothing else.
inline Contents writeSet(const std::filesystem::path& dir, const std::vector<FolderFile>& files)
{
    std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : contentsOf(files)) std::ofstream(dir / name, std::ios::binary) << bytes;
    return contentsOf(dir);
}

} // namespace acidbase::test
