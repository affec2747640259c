#include "hosts/terminal/terminal_host.hpp"

#include <cstdio>

namespace acidbase {

int runOnTerminal(const std::function<int(Host&)>&, AudioOutput*)
{
    std::fputs("acidbase: the terminal host is not built yet\n", stderr);
    return 2;
}

} // namespace acidbase
