#pragma once
#include <cstdint>
#include <vector>

#include "export/pictures.hpp"

namespace acidbase {

// The image as a PNG file's bytes; empty if the encoder failed.
std::vector<std::uint8_t> encodePng(const RgbImage& image);

} // namespace acidbase
