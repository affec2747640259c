/*
 * Converts between UTF-8 bytes and code points one character per call, the decoder advancing the
 * caller's view so that repeated calls walk a text.
 */
#include "console/utf8.hpp"

namespace acidbase {

std::optional<char32_t> decodeUtf8(std::string_view& text)
{
    if (text.empty()) return std::nullopt;
    const auto b = static_cast<unsigned char>(text[0]);
    // A continuation byte in first place, or 0xF8 and above, gets 4 and is refused below.
    const std::size_t extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 4;
    if (extra > 3 || extra >= text.size()) return std::nullopt;
    // The shift leaves 5, 4 or 3 payload bits of the lead byte.
    char32_t c = extra == 0 ? b : (b & (0x3Fu >> extra));
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto cb = static_cast<unsigned char>(text[k]);
        if ((cb & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (cb & 0x3Fu);
    }
    // Reached only on success, so a failed call leaves the view unmoved.
    text.remove_prefix(extra + 1);
    return c;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // 0x20AC splits into 4, 6 and 6 bits: 0xE2, 0x82, 0xAC.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace acidbase
