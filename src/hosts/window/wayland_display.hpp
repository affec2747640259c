#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hosts/picture/sharp_scale.hpp"
#include "hosts/window/painter.hpp"

namespace acidbase::window {

// The window under Wayland: the compositor's end said in the program's own
// words, and the picture painted into shared memory by the program itself,
// at a whole-pixel zoom, with the last step to the window's size left to
// the compositor. libwayland-client is reached through the copy SDL has
// loaded (the program does not link it), so nothing of it is loaded on X.

// Before the window is made under Wayland: SDL 2 gives every Wayland window
// OpenGL unless it is a Vulkan window, and OpenGL brings its driver (with a
// compiler, tens of megabytes) though nothing here draws with it. A
// stand-in for the Vulkan loader answers SDL's one question at the making
// of such a window; nothing of Vulkan is used after it. The flags to make
// the window with: SDL_WINDOW_VULKAN, or 0 where the stand-in is refused
// (the window then gets OpenGL as usual).
Uint32 windowFlagsWithoutOpenGl();

// The connection to the compositor, watched for its end.
class WaylandLink {
public:
    // None where `window` is not on Wayland.
    static std::unique_ptr<WaylandLink> make(SDL_Window* window);
    // Once the connection is broken (the compositor went away): the one
    // line's words, "the display is gone (...)".
    std::optional<std::string> gone() const;

private:
    explicit WaylandLink(void* display) : display_(display) {}
    void* display_;
};

// The picture in shared memory buffers, on a surface of the painter's own
// over SDL's (a subsurface, which takes no input: SDL's surface below it
// keeps the pointer, and holds a single black pixel enlarged to the
// window). SDL damages its whole surface at each of its commits, so that a
// blink would cost the compositor the window: the picture's frames are the
// subsurface's alone, and SDL's surface is committed only when the
// window's size changes. Each frame sends only the changed boxes (their
// buffer pixels drawn again and damaged), and asks the compositor to say
// when it has shown it; until it has, the painter is not ready, so that a
// window the compositor does not show (minimised, on another workspace)
// costs nothing. Two buffers, the second drawn only while the compositor
// still holds the first (one that copies what it is sent gives it back at
// once), each brought up to date with what changed since it was last
// drawn; at most about 6 MB each, whatever the window's size, the
// compositor enlarging the rest (wp_viewporter). Where the compositor has
// no viewporter the buffer is the window's size, enlarged here.
class WaylandPainter : public Painter {
public:
    // None where the window is not on Wayland or the compositor lacks what
    // the painter needs (shared memory, libwayland-client 1.20).
    static std::unique_ptr<WaylandPainter> make(SDL_Window* window, bool squarePixels);
    ~WaylandPainter() override;
    WaylandPainter(const WaylandPainter&) = delete;
    WaylandPainter& operator=(const WaylandPainter&) = delete;

    Result paint(std::span<const std::uint32_t> picture, std::span<const picture::Box> changed, bool whole) override;
    // A new size is answered at once, whatever: the compositor may wait
    // for it before it shows anything more.
    bool ready(bool tell) override;
    picture::Size outputSize() const override;
    picture::Box pictureBox() const override;
    std::string name() const override { return "wayland"; }
    PaintedImage readBack(std::span<const std::uint32_t> picture) override;

    // How the picture lies in a buffer for a window of `window` pixels:
    // the buffer's size and where the picture is in it, at `zoom`.
    struct Layout {
        picture::Size buffer{0, 0};
        picture::Box picture{0, 0, 0, 0};
        picture::Zoom zoom{1, 1};  // 0 when enlarged here to the window's size
        // The part of the buffer the compositor enlarges to the window.
        struct Part {
            double x, y, w, h;
            friend bool operator==(const Part&, const Part&) = default;
        } source{0, 0, 0, 0};
        friend bool operator==(const Layout&, const Layout&) = default;
    };
    static Layout layoutFor(picture::Size window, bool squarePixels, bool viewporter);
    static constexpr std::int64_t mostBufferPixels = 1'500'000;

private:
    struct Buffer {
        void* proxy = nullptr;  // wl_buffer
        std::uint32_t* pixels = nullptr;
        bool busy = false;  // the compositor has not given it back yet
        bool whole = true;  // to be drawn again whole
        std::vector<picture::Box> owed;  // changed since it was last drawn
    };
    explicit WaylandPainter(bool squarePixels) : squarePixels_(squarePixels) {}
    bool bind(SDL_Window* window);
    bool makeSubsurface();
    void* pictureSurface() const { return child_ != nullptr ? child_ : surface_; }
    bool makeBuffers(const Layout& layout);
    void dropBuffers();
    void draw(Buffer& buffer, std::span<const std::uint32_t> picture, const picture::Box& box) const;
    picture::Box bufferBox(const picture::Box& box) const;
    static void released(void* data, struct wl_buffer* buffer);
    static void frameDone(void* data, struct wl_callback* callback, std::uint32_t time);

    bool squarePixels_;
    SDL_Window* window_ = nullptr;
    void* display_ = nullptr;    // SDL's wl_display
    void* surface_ = nullptr;    // SDL's wl_surface
    void* queue_ = nullptr;      // our own event queue, for what SDL need not see
    void* registry_ = nullptr;
    void* shm_ = nullptr;
    void* viewporter_ = nullptr;
    void* compositor_ = nullptr;
    std::uint32_t compositorVersion_ = 0;
    void* subcompositor_ = nullptr;
    void* child_ = nullptr;       // the picture's wl_surface, where there is a subcompositor
    void* subsurface_ = nullptr;
    void* viewport_ = nullptr;    // on the picture's surface
    void* parentViewport_ = nullptr;
    // The black pixel on SDL's surface: its memory, pool and buffer.
    int blankFd_ = -1;
    void* blankMemory_ = nullptr;
    void* blankPool_ = nullptr;
    void* blank_ = nullptr;
    std::uint32_t wakeEvent_ = 0;  // the SDL event that ends the loop's wait when the compositor asks for a frame
    void* frameAsked_ = nullptr;   // the wl_callback of the last frame, until it is done
    bool tell_ = false;            // the loop waits to hear that it is

    Layout layout_;
    Layout viewed_;  // the layout the viewport was last given
    picture::Size surfaceSize_{0, 0};  // the window's size the viewport was given
    picture::Size paintedSize_{0, 0};  // the window's size (in pixels) of the last frame
    picture::SharpScale scale_;        // without a viewporter
    int fd_ = -1;
    void* pool_ = nullptr;
    std::size_t poolBytes_ = 0;
    void* memory_ = nullptr;
    Buffer buffers_[2];
    int last_ = 0;  // the buffer drawn last
};

} // namespace acidbase::window
