#pragma once
#include <memory>

#include "hosts/audio/sdl_audio_output.hpp"
#include "hosts/window/display_choice.hpp"
#include "hosts/window/painter.hpp"
#include "hosts/window/sdl_desktop.hpp"
#include "hosts/window/window_loop.hpp"
#include "hosts/window/window_options.hpp"

namespace acidbase::window {

// The window's pieces, made before the loop that runs over them: SDL's
// video on the display found, the window, the painter chosen for it, and
// the sound.
struct WindowParts {
    WindowParts(const WindowOptions& options, bool sound);
    std::unique_ptr<Video> video;
    std::unique_ptr<SdlDesktop> desktop;
    std::unique_ptr<Painter> painter;
    std::unique_ptr<audio::SdlAudioOutput> audio;
};

// The console in an SDL window: one 640x350 picture for both screen modes,
// keys from SDL's keyboard events, the speaker through SDL audio. Runs on
// the thread that made it, which must be the main thread.
class WindowHost : private WindowParts, public WindowLoop {
public:
    // Opens the window (throws WindowError when it cannot). Without
    // `sound` the speaker is not played.
    explicit WindowHost(const WindowOptions& options, bool sound = true);

private:
    friend class WindowProbe;
};

} // namespace acidbase::window
