#pragma once
#include <functional>

#include "console/host.hpp"
#include "hosts/window/window_options.hpp"

namespace acidbase::window {

// Whether a desktop display can be opened.
bool windowDisplayAvailable();

// Runs `program` in a desktop window with sound; returns its status, or 2
// after a one-line message when no display can be opened. Closing the
// window ends the program with status 0.
int runInWindow(const std::function<int(Host&)>& program, const WindowOptions& options);

} // namespace acidbase::window
