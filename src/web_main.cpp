// The program's start in a web page: the tutorial on the page's host. The
// page turns its address's options (?pace=2&blink=0) into arguments.
#include <string_view>

#include "hosts/web/web_host.hpp"
#include "shell/shell.hpp"

int main(int argc, char** argv)
{
    acidbase::ConsoleOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--no-blink") options.steadyBlink = true;
        // A pace the page cannot read leaves the lesson's own.
        if (arg == "--pace" && i + 1 < argc) options.pace = acidbase::readPace(argv[++i]).value_or(1);
    }
    return acidbase::web::runInBrowser([options](acidbase::Host& host) { return acidbase::runTutorial(host, options); });
}
