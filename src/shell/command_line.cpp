#include "shell/command_line.hpp"

#include <array>
#include <cstdio>
#include <optional>

#include "console/message.hpp"

namespace acidbase {

const std::string_view usage =
    "Usage: acidbase [--window | --terminal] [--square-pixels] [--pace F] [--no-blink] [--quiz]\n"
    "       acidbase --export DIR [--force] [--no-blink]\n"
    "An interactive tutorial on disturbances of the acid-base balance.\n"
    "\n"
    "  --window          show the tutorial in a desktop window\n"
    "  --terminal        show the tutorial in this terminal\n"
    "  --square-pixels   in the window, show square pixels at an integer zoom\n"
    "  --pace F          make every wait, pause and tone F times as long (F a whole\n"
    "                    number from 1 to 10; 1, the lesson's own pace, by default);\n"
    "                    not with --export, whose pages it does not change\n"
    "  --no-blink        show blinking text steadily, brighter and underlined\n"
    "  --quiz            start with the self-test, twelve questions on the lessons,\n"
    "                    instead of the menu; the score at its end, then exit\n"
    "  --export DIR      write every lesson page as pictures and all the texts as\n"
    "                    DIR/lessons.md, and the self-test as DIR/self-test.md,\n"
    "                    then exit; DIR is made if missing (a name that starts\n"
    "                    with - is given as ./-name)\n"
    "  --force           let --export replace files that are already there\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Each option is given once. With neither --window nor --terminal the window\n"
    "is used when a display is available, the terminal otherwise. F10 brings back\n"
    "the main menu.\n";

namespace {

// The messages hold the arguments as a message shows them.
std::string quoted(std::string_view text) { return "'" + message::outside(text) + "'"; }

} // namespace

CommandLine readCommandLine(std::span<const std::string_view> arguments)
{
    CommandLine line;
    const auto refuse = [&](std::string_view option, std::string why) {
        if (!line.refusal.empty()) return;
        line.refusal = std::move(why);
        line.refused = option;
    };
    // Each option once: these are the ones seen.
    constexpr std::array<std::string_view, 10> options{"--window", "--terminal", "--square-pixels", "--pace",    "--no-blink",
                                                       "--quiz",   "--export",   "--force",         "--help",    "--version"};
    std::array<bool, options.size()> seen{};
    bool exportAsked = false, paceAsked = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
        const std::string_view name = arg.substr(0, equals);
        std::size_t which = 0;
        while (which < options.size() && options[which] != name) ++which;
        if (which == options.size()) {
            refuse(arg, "unknown argument " + quoted(arg));
            continue;
        }
        if (seen[which]) {
            refuse(name, std::string(name) + " is given twice; give it once");
            // A repeated option's value is not taken for an argument of its own.
            if (equals == std::string_view::npos && (name == "--pace" || name == "--export") && i + 1 < arguments.size() &&
                !arguments[i + 1].starts_with("-"))
                ++i;
            continue;
        }
        seen[which] = true;

        // An option's value follows it, or comes after "="; one that looks
        // like an option is not taken for a value.
        const bool takesValue = name == "--pace" || name == "--export";
        if (!takesValue && equals != std::string_view::npos) {
            refuse(name, std::string(name) + " takes no value");
            continue;
        }
        std::optional<std::string_view> value;
        bool looksLikeOption = false;
        if (takesValue) {
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // A pace of -1 is a wrong number rather than an option.
                const std::string_view next = arguments[i + 1];
                const bool negative = name == "--pace" && next.size() > 1 && next[1] >= '0' && next[1] <= '9';
                if (next.starts_with("-") && !negative)
                    looksLikeOption = true;
                else
                    value = arguments[++i];
            }
        }

        if (name == "--help" || name == "--version") {
            // Nothing after it is read, as nothing else is done.
            if (line.refusal.empty()) line.action = name == "--help" ? CommandLine::Action::Help : CommandLine::Action::Version;
            return line;
        }
        if (name == "--window" || name == "--terminal") {
            const auto wanted = name == "--window" ? CommandLine::Display::Window : CommandLine::Display::Terminal;
            if (line.display != CommandLine::Display::Automatic)
                refuse(name, "--window and --terminal cannot go together; give one");
            else
                line.display = wanted;
        } else if (name == "--square-pixels") {
            line.squarePixels = true;
        } else if (name == "--no-blink") {
            line.console.steadyBlink = true;
        } else if (name == "--quiz") {
            line.selfTest = true;
        } else if (name == "--force") {
            line.force = true;
        } else if (name == "--pace") {
            paceAsked = true;
            const std::optional<int> pace = value ? readPace(*value) : std::nullopt;
            if (pace)
                line.console.pace = *pace;
            else
                refuse(name, std::string("--pace takes a whole number from 1 to 10") +
                                 (looksLikeOption ? ", not the option " + quoted(arguments[i + 1])
                                  : value         ? ", not " + quoted(*value)
                                                  : ""));
        } else {  // --export
            exportAsked = true;
            if (value && !value->empty())
                line.exportDir = *value;
            else if (looksLikeOption)
                refuse(name, "--export takes the folder to write into, not the option " + quoted(arguments[i + 1]) +
                                 "; a folder of that name is given as ./" + message::outside(arguments[i + 1]));
            else
                refuse(name, "--export takes the folder to write into");
        }
    }

    // What goes together, once everything is read.
    if (exportAsked) {
        line.action = CommandLine::Action::Export;
        if (line.display != CommandLine::Display::Automatic || line.squarePixels)
            refuse("--export", "--export shows nothing; it takes no --window, --terminal or --square-pixels");
        if (paceAsked) refuse("--pace", "--export writes the pages as they stand at their prompts, which --pace does not change; it takes no --pace");
        if (line.selfTest) refuse("--quiz", "--export shows nothing; it takes no --quiz");
    } else if (line.force) {
        refuse("--force", "--force goes with --export");
    }
    return line;
}

} // namespace acidbase
