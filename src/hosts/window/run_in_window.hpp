#pragma once
#include <functional>
#include <string>

#include "console/host.hpp"
#include "hosts/window/window_options.hpp"

namespace acidbase::window {

// Whether a desktop display can be opened: a real window system (x11,
// wayland, or the driver SDL_VIDEODRIVER names), not SDL's off-screen
// fallback. When not, `why` gets the reason in a few words.
bool windowDisplayAvailable(std::string* why = nullptr);

// Runs `program` in a desktop window with sound; returns its status, or 2
// after a one-line message when no display can be opened. Closing the
// window ends the program with status 0.
int runInWindow(const std::function<int(Host&)>& program, const WindowOptions& options);

} // namespace acidbase::window
