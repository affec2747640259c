#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "support/child_process.hpp"

namespace acidbase::test {

// An X server of the test's own (Xvfb) on a display number the server
// chooses itself (-displayfd). A number can be taken where this process
// cannot see it: a server in another /tmp (a chroot, a container, a
// service's private /tmp) leaves no lock file here but holds the
// machine-wide abstract socket all the same. Only the server can tell, by
// trying to listen, so it picks, and says which.
class PrivateXServer {
public:
    explicit PrivateXServer(const std::string& screen = "1280x1024x24")
    {
        static std::atomic<int> made{0};
        log_ = testing::TempDir() + "acidbase-xvfb-" + std::to_string(getpid()) + "-" + std::to_string(made++) + ".log";
        int number[2];
        if (::pipe2(number, O_CLOEXEC) != 0) {
            why_ = "no pipe for the display number: " + std::string(std::strerror(errno));
            return;
        }
        server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"},
                        std::vector<std::pair<std::string, std::string>>{}, log_, number[1]);
        ::close(number[1]);  // so that the pipe ends when the server does
        const std::string said = readLine(number[0], std::chrono::seconds(30));
        ::close(number[0]);
        if (!said.empty() && said.find_first_not_of("0123456789") == std::string::npos) {
            display_ = ":" + said;
            return;
        }
        const std::optional<int> status = server_->wait(std::chrono::seconds(2));
        why_ = std::string("Xvfb ") + (status ? "ended with status " + std::to_string(*status) : "gave no display number within 30 s") +
               (said.empty() ? "" : ", having said \"" + said + "\"") + "; its output: " + tail(log_);
    }
    ~PrivateXServer()
    {
        server_.reset();
        std::filesystem::remove(log_);
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool ready() const { return !display_.empty(); }
    // ":N", once ready.
    const std::string& display() const { return display_; }
    // Why it is not ready, in the server's own words.
    const std::string& why() const { return why_; }
    void kill()
    {
        if (server_) server_->stop();
    }

private:
    // A line from `fd`, waiting for it at most `limit`; what came if the
    // pipe ended or the time ran out first.
    static std::string readLine(int fd, std::chrono::milliseconds limit)
    {
        std::string line;
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return line;
            char c = 0;
            const ssize_t got = ::read(fd, &c, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0 || c == '\n') return line;
            line += c;
        }
    }
    static std::string tail(const std::string& path)
    {
        std::ifstream in(path);
        std::string all{std::istreambuf_iterator<char>(in), {}};
        if (all.size() > 600) all = "..." + all.substr(all.size() - 600);
        return all.empty() ? "(nothing)" : all;
    }

    std::string log_, display_, why_;
    std::optional<ChildProcess> server_;
};

} // namespace acidbase::test
