#include "hosts/window/sdl_painters.hpp"

#include <algorithm>

#include "hosts/audio/sdl_library.hpp"
#include "hosts/picture/changes.hpp"

namespace acidbase::window {

using namespace picture;

namespace {

constexpr int pitchOf(int width) { return width * static_cast<int>(sizeof(std::uint32_t)); }

const std::uint32_t* at(std::span<const std::uint32_t> picture, const Box& b)
{
    return picture.data() + static_cast<std::size_t>(b.y) * pictureWidth + static_cast<std::size_t>(b.x);
}

} // namespace

std::unique_ptr<SdlRendererPainter> SdlRendererPainter::make(SDL_Window* window, bool squarePixels)
{
    const sdl::Library& sdl = sdl::api();
    // No vertical sync: presenting is paced by the loop, and must never
    // block the script for a frame.
    SDL_Renderer* renderer = sdl.CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) renderer = sdl.CreateRenderer(window, -1, 0);
    if (renderer == nullptr) return nullptr;
    std::unique_ptr<SdlRendererPainter> painter(new SdlRendererPainter(renderer, squarePixels));
    painter->targets_ = sdl.RenderTargetSupported(renderer) == SDL_TRUE;
    if (!painter->makeTextures()) return nullptr;
    return painter;
}

SdlRendererPainter::~SdlRendererPainter()
{
    const sdl::Library& sdl = sdl::api();
    if (zoomed_ != nullptr) sdl.DestroyTexture(zoomed_);
    if (screenTexture_ != nullptr) sdl.DestroyTexture(screenTexture_);
    sdl.DestroyRenderer(renderer_);
}

bool SdlRendererPainter::makeTextures()
{
    const sdl::Library& sdl = sdl::api();
    if (zoomed_ != nullptr) sdl.DestroyTexture(zoomed_);
    if (screenTexture_ != nullptr) sdl.DestroyTexture(screenTexture_);
    zoomed_ = nullptr;
    zoom_ = {0, 0};
    textureWhole_ = false;
    screenTexture_ = sdl.CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pictureWidth, pictureHeight);
    if (screenTexture_ == nullptr) return false;
    sdl.SetTextureScaleMode(screenTexture_, SDL_ScaleModeNearest);
    return true;
}

std::string SdlRendererPainter::name() const
{
    SDL_RendererInfo info{};
    return std::string("renderer ") + (sdl::api().GetRendererInfo(renderer_, &info) == 0 ? info.name : "");
}

Size SdlRendererPainter::outputSize() const
{
    int w = 0, h = 0;
    sdl::api().GetRendererOutputSize(renderer_, &w, &h);
    return {w, h};
}

void SdlRendererPainter::compose(std::span<const std::uint32_t> picture, std::span<const Box> changed)
{
    const sdl::Library& sdl = sdl::api();
    // Only what changed goes to the texture and on to the zoomed picture,
    // unless the texture was made again.
    const Box all[] = {wholePicture};
    if (!textureWhole_) changed = all;
    for (const Box& b : changed) {
        const SDL_Rect rect{b.x, b.y, b.w, b.h};
        sdl.UpdateTexture(screenTexture_, &rect, at(picture, b), pitchOf(pictureWidth));
        zoomedStale_ = unite(zoomedStale_, b);
    }
    textureWhole_ = true;
    const Size out = outputSize();
    box_ = picture::pictureBox(out.w, out.h, squarePixels_);
    SDL_Texture* source = screenTexture_;
    if (!squarePixels_ && targets_) {
        // Sharp edges at 4:3: enlarge by whole pixels with nearest
        // filtering, then smooth the last fraction of a pixel.
        SDL_RendererInfo info{};
        sdl.GetRendererInfo(renderer_, &info);
        Zoom zoom = preScale(box_);
        if (info.max_texture_width > 0) zoom.x = std::clamp(zoom.x, 1, info.max_texture_width / pictureWidth);
        if (info.max_texture_height > 0) zoom.y = std::clamp(zoom.y, 1, info.max_texture_height / pictureHeight);
        if (zoomed_ == nullptr || !(zoom == zoom_)) {
            if (zoomed_ != nullptr) sdl.DestroyTexture(zoomed_);
            zoomed_ = sdl.CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pictureWidth * zoom.x, pictureHeight * zoom.y);
            if (zoomed_ != nullptr) sdl.SetTextureScaleMode(zoomed_, SDL_ScaleModeLinear);
            zoom_ = zoom;
            zoomedStale_ = wholePicture;
        }
        if (zoomed_ != nullptr) {
            if (zoomedStale_.w > 0 && sdl.SetRenderTarget(renderer_, zoomed_) == 0) {
                const Box& b = zoomedStale_;
                const SDL_Rect from{b.x, b.y, b.w, b.h};
                const SDL_Rect to{b.x * zoom_.x, b.y * zoom_.y, b.w * zoom_.x, b.h * zoom_.y};
                sdl.RenderCopy(renderer_, screenTexture_, &from, &to);
                sdl.SetRenderTarget(renderer_, nullptr);
                zoomedStale_ = {0, 0, 0, 0};
            }
            source = zoomed_;
        }
    }
    sdl.SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl.RenderClear(renderer_);
    const SDL_Rect destination{box_.x, box_.y, box_.w, box_.h};
    sdl.RenderCopy(renderer_, source, nullptr, &destination);
}

Painter::Result SdlRendererPainter::paint(std::span<const std::uint32_t> picture, std::span<const Box> changed, bool /*whole*/)
{
    compose(picture, changed);
    sdl::api().RenderPresent(renderer_);
    // A renderer draws and sends the whole output every frame.
    const Size out = outputSize();
    return {static_cast<std::uint64_t>(out.w) * static_cast<std::uint64_t>(out.h), std::nullopt};
}

PaintedImage SdlRendererPainter::readBack(std::span<const std::uint32_t> picture)
{
    const sdl::Library& sdl = sdl::api();
    const Box all[] = {wholePicture};
    compose(picture, all);
    sdl.RenderPresent(renderer_);  // the buffer takes a new window size here
    compose(picture, {});
    PaintedImage image;
    image.size = outputSize();
    image.picture = box_;
    image.pixels.assign(static_cast<std::size_t>(image.size.w) * static_cast<std::size_t>(image.size.h), 0);
    sdl.RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, image.pixels.data(), pitchOf(image.size.w));
    for (std::uint32_t& p : image.pixels) p |= 0xFF000000u;  // a window has no transparency
    return image;
}

std::unique_ptr<SdlSurfacePainter> SdlSurfacePainter::make(SDL_Window* window, bool squarePixels)
{
    // Straight into the window's pixels, and not through OpenGL either.
    sdl::api().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (sdl::api().GetWindowSurface(window) == nullptr) return nullptr;
    return std::unique_ptr<SdlSurfacePainter>(new SdlSurfacePainter(window, squarePixels));
}

Size SdlSurfacePainter::outputSize() const
{
    int w = 0, h = 0;
    sdl::api().GetWindowSizeInPixels(window_, &w, &h);
    return {w, h};
}

Painter::Result SdlSurfacePainter::paint(std::span<const std::uint32_t> picture, std::span<const Box> changed, bool whole)
{
    const sdl::Library& sdl = sdl::api();
    Result result;
    SDL_Surface* surface = sdl.GetWindowSurface(window_);
    if (surface == nullptr) {
        result.failed = "the window can no longer be drawn (" + sdl::error() + ")";
        return result;
    }
    const Size out{surface->w, surface->h};
    // Drawn straight into the window's pixels where they are 32-bit RGB, as
    // on every true-colour display: no second copy of the frame, however
    // large the window. Other formats go through a frame of our own.
    const Uint32 format = surface->format->format;
    const bool direct = (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && surface->pitch % 4 == 0;
    if (!(scale_.output() == out) || surface->pixels != drawnPixels_) {
        scale_ = SharpScale(out, squarePixels_);
        if (direct)
            std::vector<std::uint32_t>().swap(frame_);
        else
            frame_.assign(static_cast<std::size_t>(out.w) * static_cast<std::size_t>(out.h), 0xFF000000u);
        frameWhole_ = false;
        drawnPixels_ = surface->pixels;
    }
    if (SDL_MUSTLOCK(surface) && sdl.LockSurface(surface) != 0) {
        result.failed = "the window can no longer be drawn (" + sdl::error() + ")";
        return result;
    }
    const std::size_t stride = direct ? static_cast<std::size_t>(surface->pitch) / sizeof(std::uint32_t) : static_cast<std::size_t>(out.w);
    const std::span<std::uint32_t> target =
        direct ? std::span<std::uint32_t>(static_cast<std::uint32_t*>(surface->pixels), stride * static_cast<std::size_t>(out.h)) : std::span(frame_);
    std::vector<SDL_Rect> rects;
    if (!frameWhole_) {
        scale_.drawAll(picture, target, stride);
        frameWhole_ = true;
        whole = true;  // all of it is new
    } else {
        for (const Box& b : changed) {
            const Box sent = scale_.draw(picture, b, target, stride);
            if (sent.w > 0 && sent.h > 0) rects.push_back({sent.x, sent.y, sent.w, sent.h});
        }
    }
    // The window lost what it showed: the kept frame sent again, not
    // enlarged again.
    if (whole) rects.assign(1, SDL_Rect{0, 0, out.w, out.h});
    if (!direct) {
        const auto bytesPerPixel = static_cast<std::size_t>(surface->format->BytesPerPixel);
        for (const SDL_Rect& r : rects) {
            const std::uint32_t* from = frame_.data() + static_cast<std::size_t>(r.y) * static_cast<std::size_t>(out.w) + static_cast<std::size_t>(r.x);
            auto* to = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(r.y) * static_cast<std::size_t>(surface->pitch) +
                       static_cast<std::size_t>(r.x) * bytesPerPixel;
            sdl.ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, from, pitchOf(out.w), format, to, surface->pitch);
        }
    }
    if (SDL_MUSTLOCK(surface)) sdl.UnlockSurface(surface);
    if (rects.empty()) return result;
    sdl.UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    for (const SDL_Rect& r : rects) result.sent += static_cast<std::uint64_t>(r.w) * static_cast<std::uint64_t>(r.h);
    return result;
}

PaintedImage SdlSurfacePainter::readBack(std::span<const std::uint32_t> picture)
{
    const sdl::Library& sdl = sdl::api();
    const Box all[] = {wholePicture};
    frameWhole_ = false;
    paint(picture, all, true);
    PaintedImage image;
    SDL_Surface* surface = sdl.GetWindowSurface(window_);
    if (surface == nullptr) return image;
    image.size = {surface->w, surface->h};
    image.picture = scale_.box();
    image.pixels.assign(static_cast<std::size_t>(image.size.w) * static_cast<std::size_t>(image.size.h), 0);
    sdl.ConvertPixels(image.size.w, image.size.h, surface->format->format, surface->pixels, surface->pitch, SDL_PIXELFORMAT_ARGB8888, image.pixels.data(),
                      pitchOf(image.size.w));
    for (std::uint32_t& p : image.pixels) p |= 0xFF000000u;
    return image;
}

} // namespace acidbase::window
