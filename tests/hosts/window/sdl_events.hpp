/*
 * Builds zeroed SDL key and text events with only the fields the tests need; window 0 names no
 * window.
 */
#pragma once
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace acidbase::test {

// Keyboard events as SDL makes them, for the translator and the host.
inline SDL_Event keyDown(SDL_Scancode code, SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false, Uint32 window = 0)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

inline SDL_Event textInput(std::string_view utf8, Uint32 window = 0)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    // One byte is held back, so the zeroed event keeps its terminating null; longer text is cut.
    std::memcpy(e.text.text, utf8.data(), std::min(utf8.size(), sizeof e.text.text - 1));
    return e;
}

} // namespace acidbase::test
