#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "console/message.hpp"
#include "export/handouts.hpp"
#include "hosts/terminal/terminal_host.hpp"
#include "shell/command_line.hpp"
#include "shell/shell.hpp"
#ifdef ACIDBASE_HAVE_WINDOW
#include "hosts/audio/sdl_audio_output.hpp"
#include "hosts/window/run_in_window.hpp"
#endif

namespace {

// Writes what --help or --version shows. Into a pipe that nobody reads the
// program ends by SIGPIPE and says nothing, as command-line tools do, even
// where it was started with the signal ignored; any other standard output
// that cannot take it is a failure, said in one line.
int show(std::string_view text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) return 0;
    const int cause = errno;
    if (cause == EPIPE) {
        std::signal(SIGPIPE, SIG_DFL);
        sigset_t brokenPipe;
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        pthread_sigmask(SIG_UNBLOCK, &brokenPipe, nullptr);
        std::raise(SIGPIPE);
    }
    acidbase::message::say(std::string("cannot write to the standard output: ") + std::strerror(cause));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const acidbase::CommandLine line = acidbase::readCommandLine(arguments);
    using Action = acidbase::CommandLine::Action;
    using Display = acidbase::CommandLine::Display;
    if (!line.refusal.empty()) {
        acidbase::message::say(line.refusal + " (try --help)");
        return 2;
    }
    if (line.action == Action::Help) return show(acidbase::usage());
    if (line.action == Action::Version) return show(std::string("acidbase ").append(acidbase::programVersion) + "\n");
    const acidbase::ConsoleOptions consoleOptions = line.console;
    if (line.action == Action::Export) {
        acidbase::FolderWrite how;
        how.force = line.force;
        how.notice = [](const std::string& notice) { acidbase::message::say(notice); };
        const acidbase::ExportResult result = acidbase::exportHandouts(line.exportDir, consoleOptions, how);
        if (!result.ok) {
            acidbase::message::say(result.error);
            return 1;
        }
        return 0;
    }
    const acidbase::Start start{line.selfTest, false};
    const auto program = [consoleOptions, start](acidbase::Host& host) { return acidbase::runTutorial(host, consoleOptions, {}, start); };
#ifdef ACIDBASE_HAVE_WINDOW
    std::string noDisplay;
    const bool display = line.display != Display::Terminal && acidbase::window::windowDisplayAvailable(&noDisplay);
    if (line.display == Display::Window && !display) {
        acidbase::message::say(noDisplay + "; use --terminal");
        return 2;
    }
    if (display) {
        acidbase::window::WindowOptions options;
        options.squarePixels = line.squarePixels;
        return acidbase::window::runInWindow(program, options);
    }
    // The terminal plays the speaker through the same audio back end; the
    // notice of a missing device comes before the terminal is taken, and a
    // device that comes later is still found when a sound is due.
    // Without a terminal, or one the host cannot run on, the host only says
    // so: no sound to look for then.
    acidbase::audio::SdlAudioOutput audio;
    const bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && acidbase::terminal::terminalDescribed();
    if (terminal && !acidbase::audio::audioDeviceAvailable()) audio.missingDeviceSaid();
    return acidbase::terminal::runOnTerminal(program, terminal ? &audio : nullptr);
#else
    if (line.display == Display::Window) {
        acidbase::message::say("this build has no window support (SDL2 was not found); use --terminal");
        return 2;
    }
    return acidbase::terminal::runOnTerminal(program);
#endif
}
