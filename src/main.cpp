#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "export/handouts.hpp"
#include "hosts/terminal/terminal_host.hpp"
#include "shell/shell.hpp"
#ifdef ACIDBASE_HAVE_WINDOW
#include "hosts/audio/sdl_audio_output.hpp"
#include "hosts/window/run_in_window.hpp"
#endif

namespace {

constexpr const char* usage =
    "Usage: acidbase [--window | --terminal] [--square-pixels] [--pace F] [--no-blink]\n"
    "       acidbase --export DIR [--force] [--no-blink]\n"
    "An interactive tutorial on disturbances of the acid-base balance.\n"
    "\n"
    "  --window          show the tutorial in a desktop window\n"
    "  --terminal        show the tutorial in this terminal\n"
    "  --square-pixels   in the window, show square pixels at an integer zoom\n"
    "  --pace F          make every wait, pause and tone F times as long (F a whole\n"
    "                    number from 1 to 10; 1, the lesson's own pace, by default)\n"
    "  --no-blink        show blinking text steadily, brighter and underlined\n"
    "  --export DIR      write every lesson page as pictures and all the texts as\n"
    "                    DIR/lessons.md, then exit; DIR is made if missing\n"
    "  --force           let --export replace files that are already there\n"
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
    acidbase::ConsoleOptions consoleOptions;
    const char* exportDir = nullptr;
    bool force = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option's value follows it, or comes after "=".
        const auto value = [&](std::string_view name) -> const char* {
            if (arg.size() > name.size()) return argv[i] + name.size() + 1;
            if (arg == name && i + 1 < argc) return argv[++i];
            return nullptr;
        };
        if (arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("acidbase %.*s\n", static_cast<int>(acidbase::programVersion.size()), acidbase::programVersion.data());
            return 0;
        }
        if (arg == "--window" || arg == "--terminal") {
            const Choice wanted = arg == "--window" ? Choice::Window : Choice::Terminal;
            if (choice != Choice::Automatic && choice != wanted) {
                std::fputs("acidbase: --window and --terminal cannot go together; give one (try --help)\n", stderr);
                return 2;
            }
            choice = wanted;
        } else if (arg == "--square-pixels") {
            squarePixels = true;
        } else if (arg == "--no-blink") {
            consoleOptions.steadyBlink = true;
        } else if (arg == "--force") {
            force = true;
        } else if (arg == "--pace" || arg.starts_with("--pace=")) {
            const char* text = value("--pace");
            const std::optional<int> pace = text == nullptr ? std::nullopt : acidbase::readPace(text);
            if (!pace) {
                std::fputs("acidbase: --pace takes a whole number from 1 to 10 (try --help)\n", stderr);
                return 2;
            }
            consoleOptions.pace = *pace;
        } else if (arg == "--export" || arg.starts_with("--export=")) {
            exportDir = value("--export");
            if (exportDir == nullptr || *exportDir == '\0') {
                std::fputs("acidbase: --export takes the folder to write into (try --help)\n", stderr);
                return 2;
            }
        } else {
            std::fprintf(stderr, "acidbase: unknown argument '%s' (try --help)\n", argv[i]);
            return 2;
        }
    }
    if (force && exportDir == nullptr) {
        std::fputs("acidbase: --force goes with --export (try --help)\n", stderr);
        return 2;
    }
    if (exportDir != nullptr) {
        if (choice != Choice::Automatic || squarePixels) {
            std::fputs("acidbase: --export shows nothing; it takes no --window, --terminal or --square-pixels\n", stderr);
            return 2;
        }
        const acidbase::ExportResult result = acidbase::exportHandouts(exportDir, force, consoleOptions);
        if (!result.ok) {
            std::fprintf(stderr, "acidbase: %s\n", result.error.c_str());
            return 1;
        }
        return 0;
    }
    const auto program = [consoleOptions](acidbase::Host& host) { return acidbase::runTutorial(host, consoleOptions); };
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
    // Without a terminal, or one the host cannot run on, the host only says
    // so: no sound to look for then.
    acidbase::audio::SdlAudioOutput audio;
    const bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && acidbase::terminal::terminalDescribed();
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
