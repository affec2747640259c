/*
 * Renders a screen into packed RGB bytes and stretches such an image to a 4:3 shape. The stretch
 * doubles each column and resamples the rows by area in whole numbers, so the same input gives the
 * same bytes.
 */
#include "export/pictures.hpp"

#include "hosts/picture/picture.hpp"

namespace acidbase {

RgbImage screenImage(const Screen& screen)
{
    std::vector<std::uint32_t> argb(picture::picturePixels);
    picture::drawPicture(screen, picture::BlinkPhase{true, true}, argb);
    RgbImage image{picture::pictureWidth, picture::pictureHeight, {}};
    image.rgb.reserve(argb.size() * 3);
    // The top byte of each pixel is dropped; the rest goes out as red, green, blue.
    for (const std::uint32_t p : argb) {
        image.rgb.push_back(static_cast<std::uint8_t>(p >> 16));
        image.rgb.push_back(static_cast<std::uint8_t>(p >> 8));
        image.rgb.push_back(static_cast<std::uint8_t>(p));
    }
    return image;
}

RgbImage fourThirdsImage(const RgbImage& picture)
{
    const int width = picture.width * 2, height = picture.width * 3 / 2;
    RgbImage out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    const auto sourceRow = [&](int y) { return picture.rgb.data() + static_cast<std::size_t>(y) * picture.width * 3; };
    for (int y = 0; y < height; ++y) {
        // Output row y covers source rows [y * h / H, (y + 1) * h / H); a
        // boundary at source row k falls inside it when y*h < k*H < (y+1)*h.
        const long top = static_cast<long>(y) * picture.height, bottom = top + picture.height;
        // k is the last source boundary at or before the row's end. One is enough while the output
        // is at least as tall as the source. From 350 to 960 rows, y = 2 spans 700 to 1050 and is
        // split at 960: source row 0 weighs 260 and row 1 weighs 90.
        const int k = static_cast<int>(bottom / height);
        const long split = static_cast<long>(k) * height;
        std::uint8_t* to = out.rgb.data() + static_cast<std::size_t>(y) * width * 3;
        const std::uint8_t* upper = sourceRow(static_cast<int>(top / height));
        // The strict tests also keep the last output row from reading past the image, as its split
        // equals bottom.
        const std::uint8_t* lower = split > top && split < bottom ? sourceRow(k) : upper;
        const long upperWeight = split > top && split < bottom ? split - top : picture.height;
        for (int x = 0; x < picture.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const long a = upper[x * 3 + c], b = lower[x * 3 + c];
                // Adding half the divisor rounds to nearest.
                const auto v = static_cast<std::uint8_t>((a * upperWeight + b * (picture.height - upperWeight) + picture.height / 2) / picture.height);
                to[x * 6 + c] = v;
                to[x * 6 + 3 + c] = v;
            }
        }
    }
    return out;
}

} // namespace acidbase
