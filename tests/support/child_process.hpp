#pragma once
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <future>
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
    // `passed`, if given, is the child's descriptor 3 (a pipe a server
    // writes its display number into, say).
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env = {},
                 const std::string& output = "/dev/null", int passed = -1)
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
        if (pid_ > 0) {
            // One thread blocks in waitpid for the child's whole life, so
            // every wait below blocks too, with a limit, and nothing polls.
            ended_ = std::async(std::launch::async, [pid = pid_] {
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                return status;
            });
        }
        if (pid_ != 0) return;
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out >= 0) dup2(out, STDOUT_FILENO);
        if (out >= 0) dup2(out, STDERR_FILENO);
        if (in >= 0) dup2(in, STDIN_FILENO);
        // dup2 onto itself would keep close-on-exec.
        if (passed == 3) ::fcntl(3, F_SETFD, 0);
        else if (passed >= 0) dup2(passed, 3);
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
        if (!ended(std::chrono::seconds(1))) {
            ::kill(pid_, SIGKILL);
            ended(std::chrono::hours(1));
        }
        ::kill(-pid_, SIGKILL);  // what it left behind
        pid_ = -1;
        return status_;
    }
    // Waits, at most `limit`, for it to end by itself: its exit status, or
    // nothing when it had to be ended.
    std::optional<int> wait(std::chrono::milliseconds limit)
    {
        if (pid_ > 0 && ended(limit)) {
            pid_ = -1;
            return status_;
        }
        if (pid_ > 0) stop(SIGKILL);
        return std::nullopt;
    }
    bool signalled() const { return signalled_; }
    // The signal that ended it; 0 if none did.
    int endSignal() const { return endSignal_; }

private:
    // Whether it ended within `limit`; its status kept if it did.
    bool ended(std::chrono::milliseconds limit)
    {
        if (!ended_.valid()) return true;
        if (ended_.wait_for(limit) != std::future_status::ready) return false;
        const int status = ended_.get();
        status_ = WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
        signalled_ = WIFSIGNALED(status);
        endSignal_ = signalled_ ? WTERMSIG(status) : 0;
        return true;
    }

    pid_t pid_ = -1;
    std::future<int> ended_;
    std::optional<int> status_;
    bool signalled_ = false;
    int endSignal_ = 0;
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
