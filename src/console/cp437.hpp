#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/utf8.hpp"

namespace acidbase {

// The Unicode character that shows the code page 437 glyph of `code`
// (1-31 and 127 are the graphic glyphs, not control codes; 0 shows blank).
char32_t cp437ToUnicode(std::uint8_t code);

// The code whose glyph is `c`; characters below 128 map to themselves, so
// "\x18" and "↑" both give 24.
std::optional<std::uint8_t> unicodeToCp437(char32_t c);

// Script texts are written in UTF-8; the screen stores code page 437 bytes.
// Throws std::invalid_argument on bad UTF-8 or a character the code page lacks.
std::string utf8ToCp437(std::string_view utf8);

// Box drawing, shades and blocks (codes 176-223): pictures drawn with
// characters, such as the menu's frame and the block-letter banners.
constexpr bool isDrawingCharacter(std::uint8_t code) { return code >= 176 && code <= 223; }

// The codes whose glyph is empty.
constexpr bool isBlankCharacter(std::uint8_t code) { return code == ' ' || code == 0 || code == 255; }

// Each byte as the UTF-8 of its glyph.
std::string cp437ToUtf8(std::string_view cp437);

} // namespace acidbase
