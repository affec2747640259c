#include "export/handouts.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "export/lessons_markdown.hpp"
#include "export/pictures.hpp"
#include "export/png.hpp"

namespace acidbase {
namespace {

namespace fs = std::filesystem;

ExportResult failure(std::string error) { return {false, std::move(error)}; }

} // namespace

ExportResult exportHandouts(const fs::path& dir, bool force, ConsoleOptions options)
{
    std::vector<LessonPage> pages;
    try {
        pages = lessonPages(options);
    } catch (const std::exception& e) {
        return failure(std::string("the lessons could not be run for the handouts: ") + e.what());
    }
    std::vector<std::string> names;
    for (const LessonPage& page : pages) {
        names.push_back(pictureFileName(page, false));
        names.push_back(pictureFileName(page, true));
    }
    names.emplace_back("lessons.md");

    // The folder and what is in it are looked at before any work is done.
    std::error_code error;
    fs::create_directories(dir, error);
    if (error || !fs::is_directory(dir, error))
        return failure("cannot make the folder " + dir.string() + ": " + (error ? error.message() : "a file of that name is in the way"));
    if (!force) {
        for (const std::string& name : names) {
            if (fs::symlink_status(dir / name, error).type() != fs::file_type::not_found)
                return failure((dir / name).string() + " is already there; --force replaces it");
        }
    }

    // The pages' pictures are encoded on a few threads, a page at a time each.
    std::vector<std::vector<std::uint8_t>> contents(names.size());
    {
        std::atomic<std::size_t> next{0};
        const auto encode = [&] {
            for (std::size_t i; (i = next++) < pages.size();) {
                const RgbImage picture = screenImage(pages[i].screen);
                contents[2 * i] = encodePng(picture);
                contents[2 * i + 1] = encodePng(fourThirdsImage(picture));
            }
        };
        std::vector<std::jthread> encoders(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8));
        for (std::jthread& encoder : encoders) encoder = std::jthread(encode);
    }
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
        if (contents[i].empty()) return failure("the picture " + names[i] + " could not be encoded");
    const std::string md = lessonsMarkdown(pages);
    contents.back().assign(md.begin(), md.end());

    std::vector<fs::path> written;
    const auto removeWritten = [&] {
        for (const fs::path& path : written) fs::remove(path, error);
    };
    const std::string suffix = "." + std::to_string(getpid()) + ".part";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const fs::path temporary = dir / ("." + names[i] + suffix);
        const std::vector<std::uint8_t>& bytes = contents[i];
        // "x": never onto a file that is there.
        std::FILE* file = std::fopen(temporary.c_str(), "wbx");
        if (file == nullptr) {
            const int cause = errno;
            removeWritten();
            return failure("cannot write " + (dir / names[i]).string() + ": " + std::strerror(cause));
        }
        written.push_back(temporary);
        const bool full = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        const int cause = errno;
        if (std::fclose(file) != 0 || !full) {
            const int closeCause = errno;
            removeWritten();
            return failure("cannot write " + (dir / names[i]).string() + ": " + std::strerror(full ? closeCause : cause));
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        fs::rename(written[i], dir / names[i], error);
        if (error) {
            const std::string message = error.message();
            written.erase(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(i));
            removeWritten();
            return failure("cannot write " + (dir / names[i]).string() + ": " + message);
        }
    }
    return {};
}

} // namespace acidbase
