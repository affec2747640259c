// The desktop libraries under SDL keep some memory to the end of the
// process, and SDL unloads them when its video ends, before the leak check
// runs, so their allocations cannot even be named. Under the sanitizers the
// libraries are held loaded, the window is drawn on the processor (the GL
// driver unloads itself too), and what the system libraries keep is not
// reported; our own code stays checked. Linked into the program and the
// tests that open windows or sound; nothing without the sanitizers.
#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>

#include "hosts/window/leak_check.hpp"

#ifdef ACIDBASE_LEAK_CHECKED
// Nor a table of what was not reported, at the end of every run.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libSDL2-2.0.so\n"
           "leak:libdecor\n"
           "leak:libwayland-client.so\n"
           "leak:libpulse.so\n"
           "leak:libasound.so\n"
           "leak:libxkbcommon.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n"
           "leak:libfontconfig.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libGLdispatch.so\n";
}

namespace {
const bool heldLoaded = [] {
    for (const char* library : {"libX11.so.6", "libX11-xcb.so.1", "libXext.so.6", "libXcursor.so.1", "libXfixes.so.3", "libXi.so.6",
                                "libXrandr.so.2", "libXss.so.1", "libxkbcommon.so.0", "libdbus-1.so.3", "libpulse.so.0", "libasound.so.2"})
        dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    return setenv("SDL_RENDER_DRIVER", "software", 0) == 0 && setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0) == 0;
}();
} // namespace
#endif
