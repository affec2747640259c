#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hosts/picture/sharp_scale.hpp"
#include "hosts/window/painter.hpp"

namespace acidbase::window {

// Through SDL's renderer, where a graphics card does the work: the
// picture's changed boxes go to a texture, enlarged by whole pixels into a
// second one and smoothed from there to the 4:3 box; the renderer draws
// and sends the whole output every frame.
class SdlRendererPainter : public Painter {
public:
    // None, with SDL's error, where the window has no renderer.
    static std::unique_ptr<SdlRendererPainter> make(SDL_Window* window, bool squarePixels);
    ~SdlRendererPainter() override;
    SdlRendererPainter(const SdlRendererPainter&) = delete;
    SdlRendererPainter& operator=(const SdlRendererPainter&) = delete;

    Result paint(std::span<const std::uint32_t> picture, std::span<const picture::Box> changed, bool whole) override;
    bool reset() override { return makeTextures(); }
    picture::Size outputSize() const override;
    picture::Box pictureBox() const override { return box_; }
    std::string name() const override;
    PaintedImage readBack(std::span<const std::uint32_t> picture) override;

private:
    SdlRendererPainter(SDL_Renderer* renderer, bool squarePixels) : renderer_(renderer), squarePixels_(squarePixels) {}
    bool makeTextures();
    void compose(std::span<const std::uint32_t> picture, std::span<const picture::Box> changed);

    SDL_Renderer* renderer_;
    bool squarePixels_;
    bool targets_ = false;
    SDL_Texture* screenTexture_ = nullptr;  // the 640x350 picture
    SDL_Texture* zoomed_ = nullptr;         // the picture at an integer zoom, smoothed from there
    picture::Zoom zoom_{0, 0};
    picture::Box zoomedStale_ = picture::wholePicture;  // what the zoomed picture lacks
    bool textureWhole_ = false;                          // the texture holds a whole picture
    picture::Box box_{0, 0, 0, 0};
};

// Straight into SDL's window surface, enlarged here and sent only where it
// changed: where there is neither a cheap renderer nor Xlib.
class SdlSurfacePainter : public Painter {
public:
    // None, with SDL's error, where the window has no surface of its own.
    static std::unique_ptr<SdlSurfacePainter> make(SDL_Window* window, bool squarePixels);

    Result paint(std::span<const std::uint32_t> picture, std::span<const picture::Box> changed, bool whole) override;
    picture::Size outputSize() const override;
    picture::Box pictureBox() const override { return scale_.box(); }
    std::string name() const override { return "surface"; }
    PaintedImage readBack(std::span<const std::uint32_t> picture) override;

private:
    SdlSurfacePainter(SDL_Window* window, bool squarePixels) : window_(window), squarePixels_(squarePixels) {}

    SDL_Window* window_;
    bool squarePixels_;
    picture::SharpScale scale_;
    // A frame kept here only where the surface's pixels are not 32-bit RGB.
    std::vector<std::uint32_t> frame_;
    bool frameWhole_ = false;            // the surface, or frame_, holds the whole picture at scale_
    const void* drawnPixels_ = nullptr;  // the surface's pixels drawn in
};

} // namespace acidbase::window
