#include "hosts/window/wayland_display.hpp"

#include <SDL_syswm.h>
#include <wayland-client-core.h>
#include <wayland-client-protocol.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/message.hpp"
#include "hosts/audio/sdl_library.hpp"
#include "hosts/picture/changes.hpp"

namespace acidbase::window {

using namespace picture;

namespace {

// libwayland-client's functions and the core interfaces, from SDL's copy.
struct Wayland {
    wl_proxy* (*marshalFlags)(wl_proxy*, std::uint32_t, const wl_interface*, std::uint32_t, std::uint32_t, ...) = nullptr;
    int (*addListener)(wl_proxy*, void (**)(void), void*) = nullptr;
    void (*destroy)(wl_proxy*) = nullptr;
    std::uint32_t (*version)(wl_proxy*) = nullptr;
    void (*setQueue)(wl_proxy*, wl_event_queue*) = nullptr;
    void* (*createWrapper)(void*) = nullptr;
    void (*wrapperDestroy)(void*) = nullptr;
    wl_event_queue* (*createQueue)(wl_display*) = nullptr;
    void (*queueDestroy)(wl_event_queue*) = nullptr;
    int (*roundtripQueue)(wl_display*, wl_event_queue*) = nullptr;
    int (*dispatchQueuePending)(wl_display*, wl_event_queue*) = nullptr;
    int (*flush)(wl_display*) = nullptr;
    int (*error)(wl_display*) = nullptr;
    const wl_interface* registry = nullptr;
    const wl_interface* shm = nullptr;
    const wl_interface* shmPool = nullptr;
    const wl_interface* buffer = nullptr;
    const wl_interface* callback = nullptr;
    const wl_interface* surface = nullptr;
    const wl_interface* compositor = nullptr;
    const wl_interface* subcompositor = nullptr;
    const wl_interface* subsurface = nullptr;
    const wl_interface* region = nullptr;
};

template <class F>
bool find(void* library, const char* name, F& into)
{
    into = reinterpret_cast<F>(dlsym(library, name));
    return into != nullptr;
}

// Loaded once; none where SDL's copy is not there or lacks a function
// (wl_proxy_marshal_flags came with 1.20).
const Wayland* wayland()
{
    static const std::optional<Wayland> loaded = []() -> std::optional<Wayland> {
        void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (library == nullptr) return std::nullopt;
        Wayland w;
        const bool all = find(library, "wl_proxy_marshal_flags", w.marshalFlags) && find(library, "wl_proxy_add_listener", w.addListener) &&
                         find(library, "wl_proxy_destroy", w.destroy) && find(library, "wl_proxy_get_version", w.version) &&
                         find(library, "wl_proxy_set_queue", w.setQueue) && find(library, "wl_proxy_create_wrapper", w.createWrapper) &&
                         find(library, "wl_proxy_wrapper_destroy", w.wrapperDestroy) && find(library, "wl_display_create_queue", w.createQueue) &&
                         find(library, "wl_event_queue_destroy", w.queueDestroy) && find(library, "wl_display_roundtrip_queue", w.roundtripQueue) &&
                         find(library, "wl_display_dispatch_queue_pending", w.dispatchQueuePending) && find(library, "wl_display_flush", w.flush) &&
                         find(library, "wl_display_get_error", w.error) && find(library, "wl_registry_interface", w.registry) &&
                         find(library, "wl_shm_interface", w.shm) && find(library, "wl_shm_pool_interface", w.shmPool) &&
                         find(library, "wl_buffer_interface", w.buffer) && find(library, "wl_callback_interface", w.callback) &&
                         find(library, "wl_surface_interface", w.surface) && find(library, "wl_compositor_interface", w.compositor) &&
                         find(library, "wl_subcompositor_interface", w.subcompositor) && find(library, "wl_subsurface_interface", w.subsurface) &&
                         find(library, "wl_region_interface", w.region);
        if (!all) return std::nullopt;
        return w;
    }();
    return loaded ? &*loaded : nullptr;
}

// wp_viewporter and wp_viewport, as viewporter.xml has them: filled in at
// run time, for they name wl_surface, which is the library's.
const wl_interface* viewporterTypes[] = {nullptr, nullptr, nullptr, nullptr};
const wl_message viewportRequests[] = {
    {"destroy", "", viewporterTypes},
    {"set_source", "ffff", viewporterTypes},
    {"set_destination", "ii", viewporterTypes},
};
const wl_interface viewportInterface = {"wp_viewport", 1, 3, viewportRequests, 0, nullptr};
const wl_interface* getViewportTypes[] = {&viewportInterface, nullptr};
const wl_message viewporterRequests[] = {
    {"destroy", "", viewporterTypes},
    {"get_viewport", "no", getViewportTypes},
};
const wl_interface viewporterInterface = {"wp_viewporter", 1, 2, viewporterRequests, 0, nullptr};
constexpr std::uint32_t viewportDestroy = 0, viewportSetSource = 1, viewportSetDestination = 2, viewporterGetViewport = 1;

wl_proxy* proxy(void* p) { return static_cast<wl_proxy*>(p); }

// The SDL event that ends the loop's wait when the compositor asks for a frame.
std::uint32_t wakeEvent()
{
    static const std::uint32_t type = sdl::api().RegisterEvents(1);
    return type;
}

// The Vulkan loader's stand-in: answers only while a window is being made.
bool standingIn = false;

using Enumerate = std::int32_t (*)(const char*, std::uint32_t*, void*);

// The two extensions SDL asks for, as Vulkan lays them out (a name of
// 256 bytes and a version).
std::int32_t enumerateExtensions(const char* layer, std::uint32_t* count, void* properties)
{
    struct Extension {
        char name[256];
        std::uint32_t version;
    };
    static constexpr const char* names[] = {"VK_KHR_surface", "VK_KHR_wayland_surface"};
    constexpr std::uint32_t total = 2;
    if (layer != nullptr) {
        *count = 0;
        return 0;
    }
    if (properties == nullptr) {
        *count = total;
        return 0;
    }
    auto* out = static_cast<Extension*>(properties);
    const std::uint32_t n = std::min(*count, total);
    for (std::uint32_t i = 0; i < n; ++i) {
        out[i] = Extension{};
        std::strncpy(out[i].name, names[i], sizeof out[i].name - 1);
        out[i].version = 1;
    }
    *count = n;
    return n < total ? 5 : 0;  // VK_INCOMPLETE, VK_SUCCESS
}

} // namespace

// Anything asked outside the making of the window goes to the real loader,
// where there is one, so that nothing else in the process sees the stand-in.
extern "C" __attribute__((visibility("default"))) void* vkGetInstanceProcAddr(void* instance, const char* name)
{
    if (standingIn && instance == nullptr && name != nullptr && std::string_view(name) == "vkEnumerateInstanceExtensionProperties")
        return reinterpret_cast<void*>(&enumerateExtensions);
    using Get = void* (*)(void*, const char*);
    static const Get real = []() -> Get {
        void* loader = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
        return loader != nullptr ? reinterpret_cast<Get>(dlsym(loader, "vkGetInstanceProcAddr")) : nullptr;
    }();
    return real != nullptr ? real(instance, name) : nullptr;
}

Uint32 windowFlagsWithoutOpenGl()
{
    // "" opens the program itself, whose stand-in SDL then finds.
    standingIn = true;
    const bool loaded = sdl::api().Vulkan_LoadLibrary("") == 0;
    standingIn = false;
    return loaded ? SDL_WINDOW_VULKAN : 0;
}

namespace {

bool waylandInfo(SDL_Window* window, SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return sdl::api().GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WAYLAND;
}

} // namespace

std::unique_ptr<WaylandLink> WaylandLink::make(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (wayland() == nullptr || !waylandInfo(window, info)) return nullptr;
    return std::unique_ptr<WaylandLink>(new WaylandLink(info.info.wl.display));
}

std::optional<std::string> WaylandLink::gone() const
{
    if (wayland()->error(static_cast<wl_display*>(display_)) == 0) return std::nullopt;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return "the display is gone (Wayland connection to " + message::outside(name != nullptr && *name != '\0' ? name : "wayland-0") + " lost)";
}

namespace {

// One axis of the buffer: the window's `whole` pixels, of which the picture
// takes `shown` from `at`, from `zoomed` pixels of the buffer. The part of
// the buffer the compositor enlarges to the window begins at `from` (a
// fraction of a pixel in, so that the picture begins on a whole buffer
// pixel) and is `span` long: the picture lands exactly on its box.
struct Axis {
    int buffer, picture;
    double from, span;
};
Axis axis(int whole, int at, int shown, int zoomed)
{
    const double scale = static_cast<double>(shown) / zoomed;  // window pixels a buffer pixel
    const int picture = static_cast<int>(std::ceil(at / scale - 1e-9));
    const double from = picture - at / scale;
    const double span = whole / scale;
    return {static_cast<int>(std::ceil(from + span - 1e-9)), picture, from, span};
}

} // namespace

WaylandPainter::Layout WaylandPainter::layoutFor(Size window, bool squarePixels, bool viewporter)
{
    Layout layout;
    if (window.w <= 0 || window.h <= 0) return layout;
    const Box box = picture::pictureBox(window.w, window.h, squarePixels);
    if (!viewporter) {
        // Enlarged here to the window's size, as the compositor cannot.
        layout.buffer = window;
        layout.picture = box;
        layout.zoom = {0, 0};
        layout.source = {0, 0, static_cast<double>(window.w), static_cast<double>(window.h)};
        return layout;
    }
    // Whole-pixel zooms no larger than the box (square pixels: the box's
    // own), the rest to the window's size the compositor's; the black
    // around the picture at the same scale.
    Zoom zoom = squarePixels ? Zoom{box.w / pictureWidth, box.w / pictureWidth} : Zoom{box.w / pictureWidth, box.h / pictureHeight};
    zoom.x = std::max(zoom.x, 1);
    zoom.y = std::max(zoom.y, 1);
    Axis x{}, y{};
    const auto fit = [&] {
        x = axis(window.w, box.x, box.w, pictureWidth * zoom.x);
        y = axis(window.h, box.y, box.h, pictureHeight * zoom.y);
        return static_cast<std::int64_t>(x.buffer) * y.buffer;
    };
    while (fit() > mostBufferPixels && (zoom.x > 1 || zoom.y > 1)) {
        // The axis enlarged nearest its whole way here gives way first.
        const bool xNearer = static_cast<std::int64_t>(zoom.x) * box.h * pictureWidth > static_cast<std::int64_t>(zoom.y) * box.w * pictureHeight;
        if (squarePixels)
            zoom = {zoom.x - 1, zoom.y - 1};
        else if (zoom.y == 1 || (zoom.x > 1 && xNearer))
            --zoom.x;
        else
            --zoom.y;
    }
    layout.buffer = {x.buffer, y.buffer};
    layout.zoom = zoom;
    layout.picture = {x.picture, y.picture, pictureWidth * zoom.x, pictureHeight * zoom.y};
    layout.source = {x.from, y.from, x.span, y.span};
    return layout;
}

std::unique_ptr<WaylandPainter> WaylandPainter::make(SDL_Window* window, bool squarePixels)
{
    if (wayland() == nullptr) return nullptr;
    std::unique_ptr<WaylandPainter> painter(new WaylandPainter(squarePixels));
    if (!painter->bind(window)) return nullptr;
    return painter;
}

bool WaylandPainter::bind(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!waylandInfo(window, info)) return false;
    const Wayland& wl = *wayland();
    window_ = window;
    display_ = info.info.wl.display;
    surface_ = info.info.wl.surface;
    auto* display = static_cast<wl_display*>(display_);
    // Our globals on a queue of our own, so that their events (a buffer
    // given back) wait for the next paint; only the frame's callback is on
    // SDL's, so that it ends the loop's wait.
    queue_ = wl.createQueue(display);
    void* wrapper = wl.createWrapper(display);
    if (queue_ == nullptr || wrapper == nullptr) return false;
    wl.setQueue(proxy(wrapper), static_cast<wl_event_queue*>(queue_));
    registry_ = wl.marshalFlags(proxy(wrapper), WL_DISPLAY_GET_REGISTRY, wl.registry, wl.version(proxy(wrapper)), 0, nullptr);
    wl.wrapperDestroy(wrapper);
    if (registry_ == nullptr) return false;
    getViewportTypes[1] = wl.surface;
    static void (*const globals[])(void) = {
        reinterpret_cast<void (*)(void)>(+[](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
            auto* self = static_cast<WaylandPainter*>(data);
            const Wayland& w = *wayland();
            const std::string_view which(interface);
            const auto bind = [&](const wl_interface* what, std::uint32_t at) {
                return w.marshalFlags(proxy(registry), WL_REGISTRY_BIND, what, at, 0, name, what->name, at, nullptr);
            };
            if (which == "wl_shm" && self->shm_ == nullptr) {
                self->shm_ = bind(w.shm, 1);
            } else if (which == "wp_viewporter" && self->viewporter_ == nullptr) {
                self->viewporter_ = bind(&viewporterInterface, 1);
            } else if (which == "wl_compositor" && self->compositor_ == nullptr) {
                // Version 4 damages in buffer pixels.
                self->compositorVersion_ = std::min<std::uint32_t>(version, 4);
                self->compositor_ = bind(w.compositor, self->compositorVersion_);
            } else if (which == "wl_subcompositor" && self->subcompositor_ == nullptr) {
                self->subcompositor_ = bind(w.subcompositor, 1);
            }
        }),
        reinterpret_cast<void (*)(void)>(+[](void*, wl_registry*, std::uint32_t) {}),
    };
    wl.addListener(proxy(registry_), const_cast<void (**)(void)>(globals), this);
    if (wl.roundtripQueue(display, static_cast<wl_event_queue*>(queue_)) < 0 || shm_ == nullptr) return false;
    if (viewporter_ != nullptr && !makeSubsurface())
        viewport_ = wl.marshalFlags(proxy(viewporter_), viewporterGetViewport, &viewportInterface, 1, 0, nullptr, surface_);
    wakeEvent_ = wakeEvent();
    return true;
}

bool WaylandPainter::makeSubsurface()
{
    const Wayland& wl = *wayland();
    if (compositor_ == nullptr || subcompositor_ == nullptr) return false;
    // The black pixel first: without it there is no subsurface.
    blankFd_ = memfd_create("acidbase-black", MFD_CLOEXEC);
    if (blankFd_ < 0 || ftruncate(blankFd_, 4) != 0) return false;
    blankMemory_ = mmap(nullptr, 4, PROT_READ | PROT_WRITE, MAP_SHARED, blankFd_, 0);
    if (blankMemory_ == MAP_FAILED) {
        blankMemory_ = nullptr;
        return false;
    }
    *static_cast<std::uint32_t*>(blankMemory_) = 0xFF000000u;
    blankPool_ = wl.marshalFlags(proxy(shm_), WL_SHM_CREATE_POOL, wl.shmPool, 1, 0, nullptr, blankFd_, 4);
    blank_ = wl.marshalFlags(proxy(blankPool_), WL_SHM_POOL_CREATE_BUFFER, wl.buffer, 1, 0, nullptr, 0, 1, 1, 4, static_cast<std::uint32_t>(WL_SHM_FORMAT_XRGB8888));
    child_ = wl.marshalFlags(proxy(compositor_), WL_COMPOSITOR_CREATE_SURFACE, wl.surface, compositorVersion_, 0, nullptr);
    if (blank_ == nullptr || child_ == nullptr) return false;
    subsurface_ = wl.marshalFlags(proxy(subcompositor_), WL_SUBCOMPOSITOR_GET_SUBSURFACE, wl.subsurface, 1, 0, nullptr, child_, surface_);
    if (subsurface_ == nullptr) return false;
    wl.marshalFlags(proxy(subsurface_), WL_SUBSURFACE_SET_POSITION, nullptr, 1, 0, 0, 0);
    // Its frames shown as they come, whatever SDL's surface does.
    wl.marshalFlags(proxy(subsurface_), WL_SUBSURFACE_SET_DESYNC, nullptr, 1, 0);
    // The pointer goes through it to SDL's surface, whose cursor it is.
    wl_proxy* nowhere = wl.marshalFlags(proxy(compositor_), WL_COMPOSITOR_CREATE_REGION, wl.region, compositorVersion_, 0, nullptr);
    wl.marshalFlags(proxy(child_), WL_SURFACE_SET_INPUT_REGION, nullptr, compositorVersion_, 0, nowhere);
    wl.marshalFlags(nowhere, WL_REGION_DESTROY, nullptr, compositorVersion_, WL_MARSHAL_FLAG_DESTROY);
    viewport_ = wl.marshalFlags(proxy(viewporter_), viewporterGetViewport, &viewportInterface, 1, 0, nullptr, child_);
    parentViewport_ = wl.marshalFlags(proxy(viewporter_), viewporterGetViewport, &viewportInterface, 1, 0, nullptr, surface_);
    return viewport_ != nullptr && parentViewport_ != nullptr;
}

WaylandPainter::~WaylandPainter()
{
    const Wayland* wlp = wayland();
    if (wlp == nullptr) return;
    const Wayland& wl = *wlp;
    if (frameAsked_ != nullptr) wl.destroy(proxy(frameAsked_));
    dropBuffers();
    if (viewport_ != nullptr) wl.marshalFlags(proxy(viewport_), viewportDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (parentViewport_ != nullptr) wl.marshalFlags(proxy(parentViewport_), viewportDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (subsurface_ != nullptr) wl.marshalFlags(proxy(subsurface_), WL_SUBSURFACE_DESTROY, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (child_ != nullptr) wl.marshalFlags(proxy(child_), WL_SURFACE_DESTROY, nullptr, compositorVersion_, WL_MARSHAL_FLAG_DESTROY);
    if (blank_ != nullptr) wl.marshalFlags(proxy(blank_), WL_BUFFER_DESTROY, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (blankPool_ != nullptr) wl.marshalFlags(proxy(blankPool_), WL_SHM_POOL_DESTROY, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (blankMemory_ != nullptr) munmap(blankMemory_, 4);
    if (blankFd_ >= 0) close(blankFd_);
    if (subcompositor_ != nullptr) wl.marshalFlags(proxy(subcompositor_), WL_SUBCOMPOSITOR_DESTROY, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (compositor_ != nullptr) wl.destroy(proxy(compositor_));
    if (viewporter_ != nullptr) wl.marshalFlags(proxy(viewporter_), 0, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (shm_ != nullptr) wl.destroy(proxy(shm_));
    if (registry_ != nullptr) wl.destroy(proxy(registry_));
    if (display_ != nullptr) wl.flush(static_cast<wl_display*>(display_));
    if (queue_ != nullptr) wl.queueDestroy(static_cast<wl_event_queue*>(queue_));
}

void WaylandPainter::dropBuffers()
{
    const Wayland& wl = *wayland();
    for (Buffer& b : buffers_) {
        if (b.proxy != nullptr) wl.marshalFlags(proxy(b.proxy), WL_BUFFER_DESTROY, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
        b = Buffer{};
    }
    if (pool_ != nullptr) wl.marshalFlags(proxy(pool_), WL_SHM_POOL_DESTROY, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    pool_ = nullptr;
    if (memory_ != nullptr) munmap(memory_, poolBytes_);
    memory_ = nullptr;
    poolBytes_ = 0;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void WaylandPainter::released(void* data, wl_buffer*)
{
    static_cast<Buffer*>(data)->busy = false;
}

bool WaylandPainter::ready(bool tell)
{
    if (frameAsked_ == nullptr || !(outputSize() == paintedSize_)) return true;
    tell_ = tell_ || tell;
    return false;
}

void WaylandPainter::frameDone(void* data, wl_callback*, std::uint32_t)
{
    auto* self = static_cast<WaylandPainter*>(data);
    wayland()->destroy(proxy(self->frameAsked_));
    self->frameAsked_ = nullptr;
    // Only where the loop waits for it: an SDL event pushed in SDL's own
    // wait makes SDL ask the compositor for one more round trip.
    if (!self->tell_) return;
    self->tell_ = false;
    SDL_Event wake{};
    wake.type = self->wakeEvent_;
    sdl::api().PushEvent(&wake);
}

bool WaylandPainter::makeBuffers(const Layout& layout)
{
    const Wayland& wl = *wayland();
    dropBuffers();
    layout_ = layout;
    if (layout.zoom.x == 0) scale_ = SharpScale(layout.buffer, squarePixels_);
    const std::size_t stride = static_cast<std::size_t>(layout.buffer.w) * sizeof(std::uint32_t);
    const std::size_t one = stride * static_cast<std::size_t>(layout.buffer.h);
    poolBytes_ = 2 * one;
    fd_ = memfd_create("acidbase", MFD_CLOEXEC);
    if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(poolBytes_)) != 0) return false;
    memory_ = mmap(nullptr, poolBytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (memory_ == MAP_FAILED) {
        memory_ = nullptr;
        return false;
    }
    pool_ = wl.marshalFlags(proxy(shm_), WL_SHM_CREATE_POOL, wl.shmPool, 1, 0, nullptr, fd_, static_cast<std::int32_t>(poolBytes_));
    static void (*const release[])(void) = {reinterpret_cast<void (*)(void)>(&WaylandPainter::released)};
    for (int i = 0; i < 2; ++i) {
        Buffer& b = buffers_[i];
        b.pixels = reinterpret_cast<std::uint32_t*>(static_cast<char*>(memory_) + static_cast<std::size_t>(i) * one);
        b.proxy = wl.marshalFlags(proxy(pool_), WL_SHM_POOL_CREATE_BUFFER, wl.buffer, 1, 0, nullptr, static_cast<std::int32_t>(i * one),
                                  layout.buffer.w, layout.buffer.h, static_cast<std::int32_t>(stride), static_cast<std::uint32_t>(WL_SHM_FORMAT_XRGB8888));
        if (b.proxy == nullptr) return false;
        wl.addListener(proxy(b.proxy), const_cast<void (**)(void)>(release), &b);
        b.whole = true;
    }
    last_ = 0;
    return true;
}

Box WaylandPainter::bufferBox(const Box& box) const
{
    if (layout_.zoom.x == 0) return scale_.outputOf(box);
    return {layout_.picture.x + box.x * layout_.zoom.x, layout_.picture.y + box.y * layout_.zoom.y, box.w * layout_.zoom.x, box.h * layout_.zoom.y};
}

void WaylandPainter::draw(Buffer& buffer, std::span<const std::uint32_t> picture, const Box& box) const
{
    const auto width = static_cast<std::size_t>(layout_.buffer.w);
    const std::span<std::uint32_t> all(buffer.pixels, width * static_cast<std::size_t>(layout_.buffer.h));
    if (layout_.zoom.x == 0) {
        if (box == wholePicture)
            scale_.drawAll(picture, all, width);
        else
            scale_.draw(picture, box, all, width);
        return;
    }
    const Zoom z = layout_.zoom;
    for (int y = box.y; y < box.y + box.h; ++y) {
        const std::uint32_t* from = picture.data() + static_cast<std::size_t>(y) * pictureWidth;
        std::uint32_t* row = buffer.pixels + static_cast<std::size_t>(layout_.picture.y + y * z.y) * width + static_cast<std::size_t>(layout_.picture.x);
        std::uint32_t* to = row + static_cast<std::size_t>(box.x * z.x);
        for (int x = box.x; x < box.x + box.w; ++x)
            for (int i = 0; i < z.x; ++i) *to++ = from[x];
        // The same row again for the rest of the zoom.
        for (int i = 1; i < z.y; ++i)
            std::copy(row + box.x * z.x, row + (box.x + box.w) * z.x, row + static_cast<std::size_t>(i) * width + static_cast<std::size_t>(box.x * z.x));
    }
}

Painter::Result WaylandPainter::paint(std::span<const std::uint32_t> picture, std::span<const Box> changed, bool whole)
{
    const Wayland& wl = *wayland();
    Result result;
    auto* display = static_cast<wl_display*>(display_);
    if (wl.error(display) != 0) return result;  // the loop hears of it from the link
    wl.dispatchQueuePending(display, static_cast<wl_event_queue*>(queue_));
    const Size window = outputSize();
    const Layout wanted = layoutFor(window, squarePixels_, viewport_ != nullptr);
    if (wanted.buffer.w <= 0) return result;
    if (!(wanted == layout_) || memory_ == nullptr) {
        if (!makeBuffers(wanted)) {
            result.failed = "the window can no longer be drawn (no shared memory for its picture)";
            return result;
        }
    }
    for (Buffer& b : buffers_) {
        if (whole) b.whole = true;
        if (b.whole) continue;
        b.owed.insert(b.owed.end(), changed.begin(), changed.end());
        // Past a few, one box around them: a page that changes all over.
        if (b.owed.size() > 2 * mostChangedBoxes) b.owed.assign(1, bounds(b.owed));
    }
    // The buffer drawn last where the compositor has given it back (as one
    // that copies what it is sent does at once): the other's memory is then
    // never touched. Else the other, or the one given back longest ago.
    int chosen = last_;
    if (buffers_[chosen].busy) chosen = 1 - chosen;
    Buffer& b = buffers_[chosen];
    std::vector<Box> damage;
    if (b.whole) {
        std::fill(b.pixels, b.pixels + static_cast<std::size_t>(layout_.buffer.w) * static_cast<std::size_t>(layout_.buffer.h), 0xFF000000u);
        draw(b, picture, wholePicture);
        damage.push_back({0, 0, layout_.buffer.w, layout_.buffer.h});
    } else {
        for (const Box& box : b.owed) {
            draw(b, picture, box);
            // A pixel more all round: the compositor's smoothing reads it.
            const Box inBuffer = bufferBox(box);
            const int x0 = std::max(0, inBuffer.x - 1), y0 = std::max(0, inBuffer.y - 1);
            const int x1 = std::min(layout_.buffer.w, inBuffer.x + inBuffer.w + 1), y1 = std::min(layout_.buffer.h, inBuffer.y + inBuffer.h + 1);
            if (x1 > x0 && y1 > y0) damage.push_back({x0, y0, x1 - x0, y1 - y0});
        }
    }
    b.whole = false;
    b.owed.clear();
    if (damage.empty()) return result;

    wl_proxy* surface = proxy(pictureSurface());
    const std::uint32_t version = wl.version(surface);
    wl.marshalFlags(surface, WL_SURFACE_ATTACH, nullptr, version, 0, b.proxy, 0, 0);
    // One buffer pixel to a pixel of the window's own, whatever SDL set
    // for its own drawing.
    if (version >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) wl.marshalFlags(surface, WL_SURFACE_SET_BUFFER_SCALE, nullptr, version, 0, 1);
    int w = 0, h = 0;
    sdl::api().GetWindowSize(window_, &w, &h);
    const bool resized = !(surfaceSize_ == Size{w, h});
    if (viewport_ != nullptr && (resized || !(viewed_ == layout_))) {
        const auto fixed = [](double v) { return static_cast<std::int32_t>(std::lround(v * 256)); };
        const Layout::Part& from = layout_.source;
        wl.marshalFlags(proxy(viewport_), viewportSetSource, nullptr, 1, 0, fixed(from.x), fixed(from.y), fixed(from.w), fixed(from.h));
        wl.marshalFlags(proxy(viewport_), viewportSetDestination, nullptr, 1, 0, w, h);
        viewed_ = layout_;
    }
    for (const Box& d : damage) {
        if (version >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
            wl.marshalFlags(surface, WL_SURFACE_DAMAGE_BUFFER, nullptr, version, 0, d.x, d.y, d.w, d.h);
        } else {
            // In the window's own coordinates, rounded outwards.
            const auto on = [](int v, int from, int to) { return static_cast<int>(static_cast<std::int64_t>(v) * to / std::max(from, 1)); };
            const int x0 = on(d.x, layout_.buffer.w, w), y0 = on(d.y, layout_.buffer.h, h);
            const int x1 = on(d.x + d.w, layout_.buffer.w, w) + 1, y1 = on(d.y + d.h, layout_.buffer.h, h) + 1;
            wl.marshalFlags(surface, WL_SURFACE_DAMAGE, nullptr, version, 0, x0, y0, x1 - x0, y1 - y0);
        }
        result.sent += static_cast<std::uint64_t>(d.w) * static_cast<std::uint64_t>(d.h);
    }
    // Shown, the compositor asks for the next; hidden, it does not, and
    // nothing is drawn until it does. (A frame asked for already, before a
    // new size, stands for this one.) Its answer on SDL's queue, so that
    // it ends the loop's wait.
    static void (*const done[])(void) = {reinterpret_cast<void (*)(void)>(&WaylandPainter::frameDone)};
    if (frameAsked_ == nullptr) {
        frameAsked_ = wl.marshalFlags(surface, WL_SURFACE_FRAME, wl.callback, version, 0, nullptr);
        if (frameAsked_ != nullptr) {
            wl.setQueue(proxy(frameAsked_), nullptr);
            wl.addListener(proxy(frameAsked_), const_cast<void (**)(void)>(done), this);
        }
    }
    paintedSize_ = window;
    wl.marshalFlags(surface, WL_SURFACE_COMMIT, nullptr, version, 0);
    if (child_ != nullptr && resized) {
        // SDL's surface takes the window's new size, black under the picture.
        wl_proxy* parent = proxy(surface_);
        const std::uint32_t parentVersion = wl.version(parent);
        wl.marshalFlags(parent, WL_SURFACE_ATTACH, nullptr, parentVersion, 0, blank_, 0, 0);
        if (parentVersion >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) wl.marshalFlags(parent, WL_SURFACE_SET_BUFFER_SCALE, nullptr, parentVersion, 0, 1);
        wl.marshalFlags(proxy(parentViewport_), viewportSetDestination, nullptr, 1, 0, w, h);
        wl.marshalFlags(parent, WL_SURFACE_DAMAGE, nullptr, parentVersion, 0, 0, 0, w, h);
        wl.marshalFlags(parent, WL_SURFACE_COMMIT, nullptr, parentVersion, 0);
    }
    surfaceSize_ = {w, h};
    wl.flush(display);
    b.busy = true;
    last_ = chosen;
    return result;
}

Size WaylandPainter::outputSize() const
{
    int w = 0, h = 0;
    sdl::api().GetWindowSizeInPixels(window_, &w, &h);
    return {w, h};
}

Box WaylandPainter::pictureBox() const
{
    const Size out = outputSize();
    return picture::pictureBox(out.w, out.h, squarePixels_);
}

PaintedImage WaylandPainter::readBack(std::span<const std::uint32_t> picture)
{
    // What the buffer holds after a whole paint: the picture at its zoom.
    PaintedImage image;
    const Layout layout = layoutFor(outputSize(), squarePixels_, viewport_ != nullptr);
    image.size = layout.buffer;
    image.picture = layout.picture;
    image.pixels.assign(static_cast<std::size_t>(layout.buffer.w) * static_cast<std::size_t>(layout.buffer.h), 0xFF000000u);
    if (image.size.w <= 0) return image;
    const Layout kept = layout_;
    const SharpScale keptScale = scale_;
    layout_ = layout;
    if (layout.zoom.x == 0) scale_ = SharpScale(layout.buffer, squarePixels_);
    Buffer temporary;
    temporary.pixels = image.pixels.data();
    draw(temporary, picture, wholePicture);
    layout_ = kept;
    scale_ = keptScale;
    for (Buffer& b : buffers_) b.whole = true;
    return image;
}

} // namespace acidbase::window
