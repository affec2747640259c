#include "shell/command_line.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "console/message.hpp"

namespace acidbase {

namespace {

using F = Option::Form;

constexpr Option optionTable[] = {
    {.name = "--window",
     .forms = F::Lessons,
     .orNext = true,
     .help = "show the tutorial in a desktop window",
     .manual = "Show the tutorial in a desktop window, under X and under Wayland alike: the 640 by 350 picture at 4:3 "
               "with sharp scaling, in a window that can be resized; Alt+Enter switches full screen on and off, with "
               "or without a window manager."},
    {.name = "--terminal",
     .forms = F::Lessons,
     .help = "show the tutorial in this terminal",
     .manual = "Show the tutorial in the terminal it was started from, even where a display is available. The "
               "terminal needs at least 80 columns and 25 rows."},
    {.name = "--square-pixels",
     .forms = F::Lessons,
     .help = "in the window, show square pixels at an integer zoom",
     .manual = "In the window, show the 640 by 350 picture at a whole-number zoom with square pixels instead of at 4:3."},
    {.name = "--pace",
     .value = "F",
     .forms = F::Lessons,
     .help = "make every wait, pause and tone F times as long (F a whole number from 1 to 10; 1, the lesson's own "
             "pace, by default); not with --export, whose pages it does not change",
     .manual = "For students who need more time: make every timed wait, pause and tone F times as long, F a whole "
               "number from 1 to 10 (1, the default, is the lesson's own pace). A key still ends a wait early. The "
               "title screen shows the pace when it is not 1. It does not go with `--export`, whose pages it would "
               "not change."},
    {.name = "--no-blink",
     .forms = F::Lessons | F::Handouts,
     .help = "show blinking text steadily, brighter and underlined",
     .manual = "For students who cannot look at blinking text: show it steadily, in a brighter shade of its colour "
               "and underlined (block letters and box drawing only brighter), in the window and the terminal alike "
               "and in the pictures that `--export` writes."},
    {.name = "--quiz",
     .forms = F::Lessons,
     .help = "start with the self-test, twelve questions on the lessons, instead of the menu; the score at its "
             "end, then exit",
     .manual = "To check what was understood: start the self-test instead of the menu (with `--window` or "
               "`--terminal`, `--pace` and `--no-blink` as for the lessons): twelve questions, three on each "
               "lesson, in a fixed order. Each shows four numbered answers; type the number and Enter, as at the "
               "menu. Two of them show a lesson's own pH/bicarbonate diagram, without its caption, and ask what "
               "it shows. After each answer a page says whether it was right, gives the right answer, why, and "
               "where the lessons show it (\"Lesson 1, page 4\"); at the end the score (\"9 of 12\") and the "
               "lessons worth seeing again. F10 goes back to the self-test's first page; after the score the "
               "program ends as choice 5 does. Every question rests on what its lesson page shows, and the "
               "lessons themselves are the same with or without it. It does not go with `--export`."},
    {.name = "--export",
     .value = "DIR",
     .forms = F::Handouts,
     .leads = true,
     .help = "write every lesson page as pictures and all the texts as DIR/lessons.md, and the self-test as "
             "DIR/self-test.md, then exit; DIR is made if missing (a name that starts with - is given as ./-name)",
     .manual = "For teachers: write handouts into DIR instead of showing the tutorial, the picture of every page at "
               "its continue prompt, `lessons.md`, the texts of every page, and `self-test.md`, the self-test with "
               "its answers (more on them below). DIR is made if it is missing; a name that starts with `-` is "
               "given as `./-name`."},
    {.name = "--force",
     .forms = F::Handouts,
     .help = "let --export replace files that are already there",
     .manual = "With `--export`, replace the files that are already there: every one of them, or none."},
    {.name = "--help",
     .forms = F::About,
     .leads = true,
     .orNext = true,
     .help = "show this help and exit",
     .manual = "Show a summary of the options and how to leave the tutorial, and exit."},
    {.name = "--version",
     .forms = F::About,
     .leads = true,
     .help = "show the version and exit",
     .manual = "Show the version and exit."},
};

constexpr std::string_view ruleTable[] = {
    "With neither `--window` nor `--terminal` the window is used when a display is available, the terminal "
    "otherwise.",
    "Each option is given once; `--window` and `--terminal` do not go together.",
    "An option's value follows it or comes after `=` (`--pace=2`). A value that looks like an option is refused "
    "(`--export --force`): a folder of that name is given as `./--force`.",
    "A wrong argument or value, or `--window` with no usable display, is one line on the standard error and "
    "status 2. A display that goes away ends the window with one line and status 1.",
    "Messages show control characters in names escaped (`\\n`, `\\x1b`), and a name longer than 200 "
    "characters cut short with an ellipsis.",
    "Into a pipe that nobody reads (`acidbase --help | true`) `--help` and `--version` end by SIGPIPE and say "
    "nothing, as other command-line tools do; into an output that takes nothing (`/dev/full`) they end with "
    "one line on the standard error and status 1.",
};

// How --help ends: the one thing it adds to the options is how to leave.
constexpr std::string_view helpEnd =
    "Each option is given once. With neither --window nor --terminal the window\n"
    "is used when a display is available, the terminal otherwise. In the tutorial\n"
    "F10 brings back the main menu, and choice 5 at the menu ends it.\n";

// A text of the table as --help shows it: without the backquotes.
std::string plain(std::string_view text)
{
    std::string out;
    for (const char c : text)
        if (c != '`') out.push_back(c);
    return out;
}

} // namespace

const std::span<const Option> options{optionTable};
const std::span<const std::string_view> commandLineRules{ruleTable};

std::string synopsis(Option::Form form)
{
    std::vector<const Option*> on;
    // What the line is for comes first, then the rest in the table's order.
    for (const bool leading : {true, false})
        for (const Option& option : optionTable)
            if ((option.forms & form) != 0 && option.leads == leading) on.push_back(&option);
    std::string out;
    for (std::size_t i = 0; i < on.size(); ++i) {
        std::string group;
        bool leads = on[i]->leads;
        for (;; ++i) {
            group += std::string(on[i]->name) + (on[i]->value.empty() ? "" : " " + std::string(on[i]->value));
            if (!on[i]->orNext || i + 1 == on.size()) break;
            group += " | ";
        }
        if (!out.empty()) out += ' ';
        out += leads ? group : "[" + group + "]";
    }
    return out;
}

std::string usage()
{
    std::string out;
    const char* prefix = "Usage: acidbase ";
    for (const Option::Form form : {F::Lessons, F::Handouts, F::About}) {
        out += prefix + synopsis(form) + "\n";
        prefix = "       acidbase ";
    }
    out += "An interactive tutorial on disturbances of the acid-base balance.\n\n";
    // Each option's words beside its name, wrapped at 80 columns.
    constexpr std::size_t column = 20, width = 80;
    for (const Option& option : optionTable) {
        std::string line = "  " + std::string(option.name) + (option.value.empty() ? "" : " " + std::string(option.value));
        line.resize(std::max(line.size() + 1, column), ' ');
        const std::string words = plain(option.help);
        std::size_t at = 0;
        while (at < words.size()) {
            std::size_t end = words.find(' ', at);
            if (end == std::string::npos) end = words.size();
            if (line.size() > column && line.size() + 1 + (end - at) > width) {
                out += line + "\n";
                line = std::string(column, ' ');
            } else if (line.size() > column) {
                line += ' ';
            }
            line.append(words, at, end - at);
            at = end + 1;
        }
        out += line + "\n";
    }
    return out + "\n" + std::string(helpEnd);
}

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
    std::array<bool, std::size(optionTable)> seen{};
    bool exportAsked = false, paceAsked = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
        const std::string_view name = arg.substr(0, equals);
        std::size_t which = 0;
        while (which < seen.size() && optionTable[which].name != name) ++which;
        if (which == seen.size()) {
            refuse(arg, "unknown argument " + quoted(arg));
            continue;
        }
        if (seen[which]) {
            refuse(name, std::string(name) + " is given twice; give it once");
            // A repeated option's value is not taken for an argument of its own.
            if (equals == std::string_view::npos && !optionTable[which].value.empty() && i + 1 < arguments.size() &&
                !arguments[i + 1].starts_with("-"))
                ++i;
            continue;
        }
        seen[which] = true;

        // An option's value follows it, or comes after "="; one that looks
        // like an option is not taken for a value.
        const bool takesValue = !optionTable[which].value.empty();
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
