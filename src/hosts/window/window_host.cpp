#include "hosts/window/window_host.hpp"

#include <cstdio>

namespace acidbase {

bool windowDisplayAvailable() { return false; }

int runInWindow(const std::function<int(Host&)>&, const WindowOptions&)
{
    std::fputs("acidbase: the window host is not built yet\n", stderr);
    return 2;
}

} // namespace acidbase
