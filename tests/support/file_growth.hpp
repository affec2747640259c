#pragma once
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace acidbase::test {

// Waits, at most `limit`, until `done(size)` holds for the file at `path`
// (its size, 0 while there is none), asking again after each write to its
// folder (a device or a recorder writing as it goes), never on a timer.
// Whether it held.
template <class Done>
bool waitForFile(const std::string& path, Done done, std::chrono::milliseconds limit)
{
    const auto sizeNow = [&] {
        std::error_code e;
        const std::uintmax_t size = std::filesystem::file_size(path, e);
        return e ? std::uintmax_t{0} : size;
    };
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0) return done(sizeNow());
    const std::string folder = std::filesystem::path(path).parent_path().string();
    ::inotify_add_watch(fd, folder.empty() ? "." : folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE);
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    bool held = done(sizeNow());
    while (!held) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            alignas(inotify_event) char events[4096];
            [[maybe_unused]] const ssize_t got = ::read(fd, events, sizeof events);
        }
        held = done(sizeNow());
    }
    ::close(fd);
    return held;
}

} // namespace acidbase::test
