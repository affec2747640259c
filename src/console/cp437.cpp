/*
 * Translates text between Unicode and code page 437, using one table of glyphs for both
 * directions. The reverse map is derived from that table on first use, so a change to the table
 * reaches both ways. Input with no place in the code page is refused with an exception, not
 * replaced.
 */
#include "console/cp437.hpp"

#include <array>
#include <stdexcept>
#include <unordered_map>

namespace acidbase {
namespace {

// Built at compile time. Codes below 32 and code 127 get their picture glyphs, not control
// meanings, and code 0 shows as a blank.
constexpr std::array<char32_t, 256> glyphs = [] {
    std::array<char32_t, 256> t{};
    constexpr char32_t low[32] = {
        U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
        U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};
    constexpr char32_t high[128] = {
        U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
        U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
        U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
        U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
        U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
        U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
        U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
        U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0'};
    for (int i = 0; i < 32; ++i) t[i] = low[i];
    for (int i = 32; i < 127; ++i) t[i] = static_cast<char32_t>(i);
    t[127] = U'⌂';
    for (int i = 0; i < 128; ++i) t[128 + i] = high[i];
    return t;
}();

const std::unordered_map<char32_t, std::uint8_t>& reverse()
{
    static const auto map = [] {
        std::unordered_map<char32_t, std::uint8_t> m;
        // Starts at 1 because codes 0 and 32 share the blank and emplace keeps the first entry, so
        // a space maps to 32.
        for (int i = 1; i < 256; ++i) m.emplace(glyphs[i], static_cast<std::uint8_t>(i));
        return m;
    }();
    return map;
}

} // namespace

char32_t cp437ToUnicode(std::uint8_t code) { return glyphs[code]; }

std::optional<std::uint8_t> unicodeToCp437(char32_t c)
{
    // Control characters pass through as they are: a newline becomes 10, the same code that ◙
    // finds through the map.
    if (c < 128) return static_cast<std::uint8_t>(c);
    const auto& m = reverse();
    if (auto it = m.find(c); it != m.end()) return it->second;
    return std::nullopt;
}

std::string utf8ToCp437(std::string_view in)
{
    std::string out;
    // Each character takes at least one byte of UTF-8 and gives one byte here, so the output never
    // outgrows this.
    out.reserve(in.size());
    while (!in.empty()) {
        const auto c = decodeUtf8(in);
        if (!c) throw std::invalid_argument("text is not valid UTF-8");
        const auto code = unicodeToCp437(*c);
        if (!code) throw std::invalid_argument("text has a character outside code page 437");
        out.push_back(static_cast<char>(*code));
    }
    return out;
}

// Not an exact inverse: byte 10 comes back as ◙, not as a newline.
std::string cp437ToUtf8(std::string_view in)
{
    std::string out;
    for (char ch : in) appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(ch)));
    return out;
}

} // namespace acidbase
