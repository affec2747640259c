// The program inside a real tmux: nothing it asks shows or stays in tmux.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "hosts/terminal/pty.hpp"
#include "support/shell_word.hpp"

namespace acidbase::test {
namespace {

// A tmux server of the test's own.
class Tmux {
public:
    // The process id in the name keeps test processes that run at the same time from sharing a
    // server.
    Tmux() : dir_(std::filesystem::temp_directory_path() / ("acidbase-tmux-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(dir_);
        // A socket of its own keeps the server apart from the user's, and the empty configuration
        // keeps personal settings out. The trailing space lets run() append its arguments.
        command_ = "tmux -S '" + (dir_ / "socket").string() + "' -f /dev/null ";
    }
    ~Tmux()
    {
        // The server goes first, as its socket lies in the directory removed next.
        run("kill-server");
        std::filesystem::remove_all(dir_);
    }
    // What a tmux command prints, its last newline taken off.
    std::string run(const std::string& args) const
    {
        std::string out;
        // Error output is dropped and a failure to start leaves the string empty, so callers see a
        // failed command as no text.
        if (std::FILE* p = ::popen((command_ + args + " 2>/dev/null").c_str(), "r")) {
            char buf[4096];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
            ::pclose(p);
        }
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    std::string title(const std::string& session) const { return run("display-message -p -t " + session + " '#{pane_title}'"); }
    // Looks at the pane every 50 ms until the text appears or the time is up. The text must fit on
    // one line of the pane, since the captured lines are joined by newlines.
    bool showsWithin(const std::string& session, std::string_view text, std::chrono::seconds timeout) const
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (run("capture-pane -p -t " + session).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

private:
    std::filesystem::path dir_;
    std::string command_;
};

TEST(InsideTmux, ThePanesTitleIsUnchangedDuringAndAfterARun)
{
    if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    const std::string path = programPath();
    if (path.empty()) GTEST_SKIP() << "the acidbase program is not built beside the tests";
    Tmux tmux;
    // A pane beside it keeps the title tmux gives a pane of its own.
    tmux.run("new-session -d -s reference -x 80 -y 26 'sleep 60' \\; set-option -wg remain-on-exit on \\; "
             "new-session -d -s run -x 80 -y 26 " +
             shellWord("SDL_AUDIODRIVER=dummy LANG=C.UTF-8 " + shellWord(path) + " --terminal; echo status $?"));
    const std::string untouched = tmux.title("reference");
    ASSERT_FALSE(untouched.empty());
    ASSERT_TRUE(tmux.showsWithin("run", "VORTHALENQUIBRADISMOTE", 10s)) << tmux.run("capture-pane -p -t run");
    EXPECT_EQ(tmux.title("run"), untouched) << "during the run";
    tmux.run("send-keys -t run x");
    for (int i = 0; i < 40 && !tmux.showsWithin("run", "TYPE THE NUMBER", 1s); ++i) tmux.run("send-keys -t run Space");
    ASSERT_TRUE(tmux.showsWithin("run", "TYPE THE NUMBER", 1s)) << tmux.run("capture-pane -p -t run");
    tmux.run("send-keys -t run 5 Enter");
    ASSERT_TRUE(tmux.showsWithin("run", "Returning to VERDAN", 5s)) << tmux.run("capture-pane -p -t run");
    tmux.run("send-keys -t run Space");
    ASSERT_TRUE(tmux.showsWithin("run", "status 0", 5s)) << tmux.run("capture-pane -p -t run");
    EXPECT_EQ(tmux.title("run"), untouched) << "after the run";
}

} // namespace
} // namespace acidbase::test
