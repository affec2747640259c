#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "hosts/picture/picture.hpp"

namespace acidbase::picture {

// What changed between two frames, as a short list of boxes that every host
// paints from: a blinking cursor in one corner and a blinking arrow in the
// other cost their own cells, not the screen between them. The boxes do not
// overlap, each is cut to the pixels that differ inside it, and when there
// would be more than `mostBoxes` the nearest are merged (the merge that
// adds the least area goes first). Empty when the pictures are the same.
inline constexpr std::size_t mostChangedBoxes = 4;

std::vector<Box> changedBoxes(std::span<const std::uint32_t> before, std::span<const std::uint32_t> after,
                              std::size_t mostBoxes = mostChangedBoxes);
// The same for pictures by colour number.
std::vector<Box> changedBoxes(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                              std::size_t mostBoxes = mostChangedBoxes);

// The pixels the boxes cover.
long coveredPixels(std::span<const Box> boxes);

// The smallest box holding all of them; empty when there are none.
Box bounds(std::span<const Box> boxes);

} // namespace acidbase::picture
