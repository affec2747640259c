#pragma once
#include <SDL.h>

namespace acidbase::window {

// Gives `window` the program's icon, for task bars and window lists: the
// project's icon, rasterised by the build and built in. Nothing where the
// build had no rasteriser.
void setWindowIcon(SDL_Window* window);

} // namespace acidbase::window
