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

// What --help prints.
extern const std::string_view usage;

} // namespace acidbase
