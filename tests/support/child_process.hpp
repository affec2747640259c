#pragma once
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace acidbase::test {

// Whether `program` is on the PATH.
inline bool onPath(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A program the test starts (a display server, a sound server, a recorder)
// with variables of its own added to the environment, its output to
// `output` (or nowhere); ended when the test is done with it.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env = {},
                 const std::string& output = "/dev/null")
    {
        // Made before the fork: the child of a threaded process only execs.
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            bool replaced = false;
            for (const auto& [name, value] : env) replaced = replaced || entry.rfind(name + "=", 0) == 0;
            if (!replaced) environment.push_back(entry);
        }
        for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
        std::vector<char*> envp, args;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ != 0) return;
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out >= 0) dup2(out, STDOUT_FILENO);
        if (out >= 0) dup2(out, STDERR_FILENO);
        if (in >= 0) dup2(in, STDIN_FILENO);
        setpgid(0, 0);  // its own helpers end with it
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Ends it (SIGTERM, then SIGKILL after a second); its exit status, or
    // nothing when it was killed or is long gone.
    std::optional<int> stop(int signal = SIGTERM)
    {
        if (pid_ <= 0) return status_;
        ::kill(pid_, signal);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > giveUp) {
                ::kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(-pid_, SIGKILL);  // what it left behind
        pid_ = -1;
        if (WIFEXITED(status)) status_ = WEXITSTATUS(status);
        return status_;
    }
    // Waits, at most `limit`, for it to end by itself: its exit status, or
    // nothing when it had to be ended.
    std::optional<int> wait(std::chrono::milliseconds limit)
    {
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (pid_ > 0 && std::chrono::steady_clock::now() < giveUp) {
            const pid_t got = waitpid(pid_, &status, WNOHANG);
            if (got == pid_) {
                pid_ = -1;
                status_ = WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
                signalled_ = WIFSIGNALED(status);
                return status_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (pid_ > 0) stop(SIGKILL);
        return std::nullopt;
    }
    bool signalled() const { return signalled_; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    bool signalled_ = false;
};

// Polls `ready` every 20 ms for at most `limit`.
template <class F>
bool eventually(F ready, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace acidbase::test
