#pragma once
// What the program is asked to do, read from its arguments: by the native
// program from its command line, and by the web page from its address, whose
// parameters it turns into the same arguments. One reader, one set of
// messages for both.
#include <span>
#include <string>
#include <string_view>

#include "console/console.hpp"

namespace acidbase {

struct CommandLine {
    enum class Action { Tutorial, Help, Version, Export };
    enum class Display { Automatic, Window, Terminal };

    Action action = Action::Tutorial;
    Display display = Display::Automatic;
    bool squarePixels = false;
    // The self-test instead of the lessons' menu.
    bool selfTest = false;
    ConsoleOptions console;
    std::string exportDir;
    bool force = false;

    // Why the arguments were refused, one sentence without the program's
    // name, the arguments in it escaped and shortened as a message shows
    // them (console/message.hpp); empty
    // when every one was read. The first fault is the one told.
    // Everything else is still read and a refused option keeps its default,
    // so that the web page can go on with the rest.
    std::string refusal;
    // The option the refusal is about ("--pace"), or the unknown argument.
    std::string refused;
};

CommandLine readCommandLine(std::span<const std::string_view> arguments);

// The options the reader knows, in the order --help lists them. --help, the
// manual page's synopsis and options and the README's command line are all
// made from this table, so an option is added here once. In the texts,
// `backquotes` mark what is typed or shown as it is (the manual page sets it
// in bold, the README as code), and an option's value (F, DIR) is a word of
// its own.
struct Option {
    // The synopsis lines an option is on.
    enum Form : unsigned { Lessons = 1, Handouts = 2, About = 4 };

    std::string_view name{};   // "--pace"
    std::string_view value{};  // what it takes ("F"), empty when nothing
    unsigned forms = 0;        // Form bits
    bool leads = false;        // the line is for it: shown without brackets
    bool orNext = false;       // one or the other with the next option on its line
    std::string_view help{};   // --help's words for it
    std::string_view manual{}; // the manual page's and the README's paragraph
};
extern const std::span<const Option> options;

// What holds for the whole command line, a sentence each (the manual page
// and the README say every one).
extern const std::span<const std::string_view> commandLineRules;

// The synopsis lines of one Form, as plain text after the program's name:
// "[--window | --terminal] [--square-pixels] ...".
std::string synopsis(Option::Form form);

// What --help prints.
std::string usage();

} // namespace acidbase
