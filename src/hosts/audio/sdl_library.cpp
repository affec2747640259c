#include "hosts/audio/sdl_library.hpp"

#include <dlfcn.h>

#include <cstdlib>

#include "console/message.hpp"

namespace acidbase::sdl {
namespace {

struct Loaded {
    Library library;
    bool ok = false;
    std::string why;
};

template <class F>
bool find(void* handle, const char* name, F& into)
{
    into = reinterpret_cast<F>(dlsym(handle, name));
    return into != nullptr;
}

Loaded loadOnce()
{
    Loaded loaded;
    // Never closed: SDL's threads and its own loaded libraries live on
    // until the process ends.
    void* handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* e = dlerror();
        loaded.why = "the SDL 2 library cannot be loaded: " + message::outside(e != nullptr ? e : libraryName);
        return loaded;
    }
    Library& l = loaded.library;
    const char* missing = nullptr;
#define ACIDBASE_SDL_FIND(name)                                    \
    if (missing == nullptr && !find(handle, "SDL_" #name, l.name)) \
        missing = "SDL_" #name;
    ACIDBASE_SDL_FUNCTIONS(ACIDBASE_SDL_FIND)
#undef ACIDBASE_SDL_FIND
    if (missing == nullptr && !find(handle, "SDL_GetWindowWMInfo", l.GetWindowWMInfo)) missing = "SDL_GetWindowWMInfo";
    if (missing != nullptr) {
        loaded.why = std::string("the SDL 2 library is older than ") + oldestRelease + " (it has no " + missing + ")";
        loaded.library = Library{};
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

const Loaded& loadedLibrary()
{
    static const Loaded loaded = loadOnce();
    return loaded;
}

} // namespace

const Library* load(std::string* why)
{
    const Loaded& loaded = loadedLibrary();
    if (!loaded.ok && why != nullptr) *why = loaded.why;
    return loaded.ok ? &loaded.library : nullptr;
}

const Library& api()
{
    const Library* library = load();
    // A caller that did not check first: a fault of the program's own.
    if (library == nullptr) std::abort();
    return *library;
}

std::string error()
{
    const char* e = api().GetError();
    return e != nullptr && *e != '\0' ? message::outside(e) : "no reason given";
}

} // namespace acidbase::sdl
