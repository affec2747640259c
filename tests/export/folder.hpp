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

} // namespace acidbase::test
