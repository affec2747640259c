#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

#include "hosts/terminal/terminal_host.hpp"
#include "shell/shell.hpp"
#ifdef ACIDBASE_HAVE_WINDOW
#include "hosts/audio/sdl_audio_output.hpp"
#include "hosts/window/run_in_window.hpp"
#endif

namespace {

constexpr const char* usage =
    "Usage: acidbase [--window | --terminal] [--square-pixels]\n"
    "An interactive tutorial on disturbances of the acid-base balance.\n"
    "\n"
    "  --window          show the tutorial in a desktop window\n"
    "  --terminal        show the tutorial in this terminal\n"
    "  --square-pixels   in the window, show square pixels at an integer zoom\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "With neither --window nor --terminal the window is used when a display is\n"
    "available, the terminal otherwise. F10 brings back the main menu.\n";

} // namespace

int main(int argc, char** argv)
{
    enum class Choice { Automatic, Window, Terminal } choice = Choice::Automatic;
    bool squarePixels = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("acidbase %.*s\n", static_cast<int>(acidbase::programVersion.size()), acidbase::programVersion.data());
            return 0;
        }
        if (arg == "--window") {
            choice = Choice::Window;
        } else if (arg == "--terminal") {
            choice = Choice::Terminal;
        } else if (arg == "--square-pixels") {
            squarePixels = true;
        } else {
            std::fprintf(stderr, "acidbase: unknown argument '%s' (try --help)\n", argv[i]);
            return 2;
        }
    }
    const auto program = [](acidbase::Host& host) { return acidbase::runTutorial(host); };
#ifdef ACIDBASE_HAVE_WINDOW
    std::string noDisplay;
    const bool display = choice != Choice::Terminal && acidbase::window::windowDisplayAvailable(&noDisplay);
    if (choice == Choice::Window && !display) {
        std::fprintf(stderr, "acidbase: no display to open a window on (%s); use --terminal\n", noDisplay.c_str());
        return 2;
    }
    if (display) {
        acidbase::window::WindowOptions options;
        options.squarePixels = squarePixels;
        return acidbase::window::runInWindow(program, options);
    }
    // The terminal plays the speaker through the same audio back end; the
    // notice of a missing device comes before the terminal is taken.
    // Without a terminal the host only says so: no sound to look for then.
    acidbase::audio::SdlAudioOutput audio;
    const bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    return acidbase::terminal::runOnTerminal(program, terminal && acidbase::audio::audioDeviceAvailable() ? &audio : nullptr);
#else
    (void)squarePixels;
    if (choice == Choice::Window) {
        std::fputs("acidbase: this build has no window support (SDL2 was not found); use --terminal\n", stderr);
        return 2;
    }
    return acidbase::terminal::runOnTerminal(program);
#endif
}
