#include "export/png.hpp"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "export/png_plan.hpp"

namespace acidbase {
namespace {

// What libpng said when it gave up; its own handler would print it.
struct PngFailure {
    char reason[200] = "";
};

[[noreturn]] void onError(png_structp png, png_const_charp reason)
{
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->reason, sizeof failure->reason, "%s", reason != nullptr ? reason : "");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    // Out of the handler first: libpng leaves by a long jump, which no
    // exception may cross.
    if (!grown) png_error(png, "Out of memory");
}

// Given a null flush function, libpng would use its default, which takes the io pointer for a
// FILE; here it is a vector.
void noFlush(png_structp) {}

} // namespace

std::vector<std::uint8_t> encodePng(const RgbImage& image)
{
    const PngPlan plan = pngPlan(image);
    std::vector<png_color> colours;
    for (std::size_t i = 0; i + 2 < plan.paletteRgb.size(); i += 3) colours.push_back({plan.paletteRgb[i], plan.paletteRgb[i + 1], plan.paletteRgb[i + 2]});
    std::vector<std::uint8_t> bytes;
    PngFailure failure;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onError, onWarning);
    if (png == nullptr) throw std::bad_alloc();
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::bad_alloc();
    }
    // libpng reports a failure by a long jump back here; everything with a
    // destructor is made before it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        const std::string_view reason = failure.reason;
        if (reason.find("memory") != std::string_view::npos) throw std::bad_alloc();
        throw std::runtime_error("the PNG encoder failed: " + std::string(reason));
    }
    png_set_write_fn(png, &bytes, appendBytes, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(plan.width), static_cast<png_uint_32>(plan.height), plan.bitDepth, plan.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    // The page compresses the same way, so the two files are the same bytes.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, pngCompressionLevel);
    png_set_compression_mem_level(png, pngMemoryLevel);
    png_set_compression_window_bits(png, pngWindowBits);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_set_compression_buffer_size(png, pngChunkBytes);
    png_write_info(png, info);
    const std::size_t stride = plan.rowBytes();
    for (int y = 0; y < plan.height; ++y)
        png_write_row(png, plan.rows.data() + static_cast<std::size_t>(y) * stride + 1);  // past the filter byte
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

} // namespace acidbase
