#include "hosts/window/window_icon.hpp"

#include "hosts/audio/sdl_library.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

#ifdef ACIDBASE_WINDOW_ICON
#include <png.h>

namespace acidbase::window {
// The icon as a PNG, made by the build (window_icon_data.cpp).
extern const unsigned char windowIconPng[];
extern const std::size_t windowIconPng_size;
} // namespace acidbase::window
#endif

namespace acidbase::window {

void setWindowIcon([[maybe_unused]] SDL_Window* window)
{
#ifdef ACIDBASE_WINDOW_ICON
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, windowIconPng, windowIconPng_size) == 0) return;
    // SDL's ARGB8888 is native 0xAARRGGBB words: B, G, R, A in memory on a
    // little-endian machine.
    image.format = SDL_BYTEORDER == SDL_LIL_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return;
    }
    SDL_Surface* icon = sdl::api().CreateRGBSurfaceWithFormatFrom(pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), 32,
                                                           static_cast<int>(image.width * sizeof(std::uint32_t)), SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return;
    sdl::api().SetWindowIcon(window, icon);
    sdl::api().FreeSurface(icon);
#endif
}

} // namespace acidbase::window
