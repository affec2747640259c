// The program's window from its title to the main menu, then waiting
// there, at a size of the bench's choosing: for bench/window-desktops,
// which measures what the wait costs.
//   acidbase_window_idle [--size WxH | --full-screen] [--minimise]
// Keys are pushed into SDL's queue (no X needed for them, so the same
// under Wayland); prints "at the menu WxH" once it waits there, and again
// whenever the window's size changes.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "hosts/window/sdl_events.hpp"
#include "hosts/window/window_host.hpp"
#include "kit/tutorial.hpp"
#include "shell/shell.hpp"
#include "support/window_probe.hpp"

using namespace acidbase;

int main(int argc, char** argv)
{
    int w = 0, h = 0;
    bool full = false, minimise = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a(argv[i]);
        if (a == "--size" && i + 1 < argc && std::sscanf(argv[++i], "%dx%d", &w, &h) == 2) continue;
        if (a == "--full-screen") full = true;
        else if (a == "--minimise") minimise = true;
        else {
            std::fprintf(stderr, "usage: acidbase_window_idle [--size WxH | --full-screen] [--minimise]\n");
            return 2;
        }
    }
    window::WindowHost host({}, true);
    SDL_Window* window = window::probe(host).window();
    if (w > 0) SDL_SetWindowSize(window, w, h);
    Tutorial t(host);
    std::uint64_t pressedAt = ~0ull;
    int saidW = 0, saidH = 0;
    int menuWaits = 0;
    window::probe(host).beforeBlocking([&](window::WindowHost&) {
        const Screen& s = t.screen();
        if (!s.typing()) {
            if (s.version() == pressedAt) return;
            pressedAt = s.version();
            SDL_Event down = test::keyDown(SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, false, SDL_GetWindowID(window));
            SDL_Event text = test::textInput(" ", SDL_GetWindowID(window));
            SDL_PushEvent(&down);
            SDL_PushEvent(&text);
            return;
        }
        // At the menu: full screen or minimised, where asked, once.
        if (++menuWaits == 1) {
            if (full) {
                SDL_Event alt = test::keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, false, SDL_GetWindowID(window));
                SDL_PushEvent(&alt);
            }
            if (minimise) SDL_MinimizeWindow(window);
            return;
        }
        // Said again whenever the window's size changes (going full screen).
        int ow = 0, oh = 0;
        SDL_GetWindowSizeInPixels(window, &ow, &oh);
        if (ow == saidW && oh == saidH) return;
        saidW = ow;
        saidH = oh;
        std::printf("at the menu %dx%d\n", ow, oh);
        std::fflush(stdout);
    });
    return runTutorial(t);
}
