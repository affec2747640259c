#pragma once
// SDL 2, loaded when the window or the sound first asks for it, never
// linked: the terminal and the handouts run where the library is missing.
// Its headers give the types; every call goes through api(). The audio
// output and the window share it (the window may use audio, not the
// other way round).
#include <SDL.h>

#include <string>

struct SDL_SysWMinfo;  // from SDL_syswm.h, kept out of here with the X headers it brings

namespace acidbase::sdl {

// The soname loaded; the oldest release that has every function below.
inline constexpr const char* libraryName = "libSDL2-2.0.so.0";
inline constexpr const char* oldestRelease = "2.26";

#define ACIDBASE_SDL_FUNCTIONS(X)                                                                                     \
    X(GetError) X(ClearError) X(SetHint) X(GetHint) X(InitSubSystem) X(QuitSubSystem) X(WasInit)                     \
    X(GetCurrentVideoDriver) X(GetDisplayUsableBounds) X(GetDisplayBounds) X(GetCurrentDisplayMode)                  \
    X(CreateWindow) X(DestroyWindow) X(ShowWindow) X(RaiseWindow) X(GetWindowID) X(GetWindowFlags)                    \
    X(GetWindowDisplayIndex) X(GetWindowPosition) X(SetWindowPosition) X(GetWindowSize) X(SetWindowSize)              \
    X(GetWindowSizeInPixels) X(SetWindowMinimumSize) X(SetWindowBordered) X(SetWindowFullscreen) X(SetWindowIcon)     \
    X(GetWindowSurface) X(UpdateWindowSurfaceRects) X(LockSurface) X(UnlockSurface) X(ConvertPixels)                  \
    X(CreateRGBSurfaceWithFormatFrom) X(FreeSurface)                                                                  \
    X(CreateRenderer) X(DestroyRenderer) X(GetRendererInfo) X(GetRendererOutputSize) X(RenderTargetSupported)         \
    X(SetRenderTarget) X(SetRenderDrawColor) X(RenderClear) X(RenderCopy) X(RenderPresent) X(RenderReadPixels)        \
    X(CreateTexture) X(DestroyTexture) X(UpdateTexture) X(SetTextureScaleMode)                                        \
    X(PollEvent) X(WaitEvent) X(WaitEventTimeout) X(PushEvent) X(EventState) X(StartTextInput) X(StopTextInput)      \
    X(OpenAudioDevice) X(CloseAudioDevice) X(PauseAudioDevice)

// The functions, typed as SDL's headers declare them.
struct Library {
#define ACIDBASE_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
    ACIDBASE_SDL_FUNCTIONS(ACIDBASE_SDL_POINTER)
#undef ACIDBASE_SDL_POINTER
    SDL_bool (*GetWindowWMInfo)(SDL_Window*, SDL_SysWMinfo*) = nullptr;
};

// The library, loaded on the first call and kept to the end of the
// process; nullptr where it cannot be loaded or lacks a function, and then
// `why` says so in a few words (the same every time).
const Library* load(std::string* why = nullptr);

// The loaded library, for code that runs only once load() has given it.
const Library& api();

// SDL's last error, or that it gave none.
std::string error();

} // namespace acidbase::sdl
