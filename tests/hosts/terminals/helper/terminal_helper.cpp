// Run inside a real terminal by the real-terminal tests:
//   terminal_helper wait N FILE   a whole-second wait of N seconds on the
//                                 terminal host; FILE.started is made when
//                                 it begins, FILE gets how long it lasted
//   terminal_helper state FILE    FILE gets what the terminal says of its
//                                 keyboard flags, cursor and alternate screen
//   terminal_helper diagram       a diagram page opened directly; F10 brings
//                                 the main menu, whose choice 5 ends it
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "hosts/terminal/key_decoder.hpp"
#include "hosts/terminal/terminal_host.hpp"
#include "hosts/terminals/diagram_then_menu.hpp"

namespace {

using acidbase::terminal::KeyDecoder;
using acidbase::terminal::TerminalReply;

void writeFile(const char* path, const std::string& text)
{
    if (FILE* f = std::fopen(path, "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
}

int waitMode(int seconds, const char* path)
{
    return acidbase::terminal::runOnTerminal([&](acidbase::Host& host) {
        acidbase::Console console(host);
        const auto start = std::chrono::steady_clock::now();
        writeFile((std::string(path) + ".started").c_str(), "\n");
        console.sleepSeconds(seconds);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        writeFile(path, std::to_string(ms) + "\n");
        return 0;
    });
}

// "flags=N|none cursor=1|2|? alt=1|2|?": the keyboard flags, and whether
// the cursor is shown and the alternate screen on (1 set, 2 reset).
int stateMode(const char* path)
{
    termios saved{};
    if (::tcgetattr(0, &saved) != 0) return 2;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &raw);
    constexpr std::string_view ask = "\x1b[?u\x1b[?25$p\x1b[?1049$p\x1b[c";
    [[maybe_unused]] const ssize_t w = ::write(1, ask.data(), ask.size());
    KeyDecoder decoder;
    std::vector<acidbase::Key> keys;
    std::string flags = "none", cursor = "?", alt = "?";
    bool done = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done && std::chrono::steady_clock::now() < until) {
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) continue;
        decoder.feed(std::string_view(buf, static_cast<std::size_t>(n)), keys);
        for (const TerminalReply& r : decoder.takeReplies()) {
            const std::string& t = r.text;
            if (r.kind != TerminalReply::Kind::Csi || t.empty()) continue;
            if (t.back() == 'u' && t[0] == '?') flags = t.substr(1, t.size() - 2);
            if (t.rfind("?25;", 0) == 0 && t.ends_with("$y")) cursor = t.substr(4, t.size() - 6);
            if (t.rfind("?1049;", 0) == 0 && t.ends_with("$y")) alt = t.substr(6, t.size() - 8);
            if (t.back() == 'c' && t[0] == '?') done = true;
        }
    }
    ::tcsetattr(0, TCSANOW, &saved);
    writeFile(path, "flags=" + flags + " cursor=" + cursor + " alt=" + alt + "\n");
    return 0;
}

int diagramMode()
{
    return acidbase::terminal::runOnTerminal([](acidbase::Host& host) {
        acidbase::Tutorial t(host);
        return acidbase::test::diagramThenMenu(t);
    });
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "wait" && argc == 4) return waitMode(std::atoi(argv[2]), argv[3]);
    if (mode == "state" && argc == 3) return stateMode(argv[2]);
    if (mode == "diagram" && argc == 2) return diagramMode();
    std::fputs("usage: terminal_helper wait N FILE | state FILE | diagram\n", stderr);
    return 2;
}
