/*
 * Holds the window's settings as plain data, square pixels off by default.
 */
#pragma once

namespace acidbase::window {

struct WindowOptions {
    bool squarePixels = false;
};

} // namespace acidbase::window
