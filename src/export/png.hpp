#pragma once
#include <cstdint>
#include <vector>

#include "export/pictures.hpp"

namespace acidbase {

// The image as a PNG file's bytes. Throws std::bad_alloc when memory runs
// out, std::runtime_error with libpng's reason when it fails otherwise.
std::vector<std::uint8_t> encodePng(const RgbImage& image);

} // namespace acidbase
