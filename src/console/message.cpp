#include "console/message.hpp"

#include <cstdio>
#include <optional>

#include "console/utf8.hpp"

namespace acidbase::message {
namespace {

constexpr std::string_view ellipsis = "…";

// `text` escaped, cut to `limit` characters with "…" as the last when it
// is longer. Backslashes are escaped only in an outside string: in a whole
// line they are the escapes `outside` already made.
std::string escaped(std::string_view text, bool escapeBackslash, std::size_t limit)
{
    std::string out;
    std::size_t characters = 0;
    std::size_t cut = 0;  // where out stands at limit - 1 characters, room for "…"
    while (!text.empty()) {
        const auto b = static_cast<unsigned char>(text[0]);
        std::size_t taken = 1, width = 1;
        if (b == '\\' && escapeBackslash) {
            out += "\\\\";
            width = 2;
        } else if (b == '\n' || b == '\t' || b == '\r') {
            out += b == '\n' ? "\\n" : b == '\t' ? "\\t" : "\\r";
            width = 2;
        } else if (b >= 0x20 && b < 0x7f) {
            out.push_back(static_cast<char>(b));
        } else {
            // A character of more than one byte passes when it is UTF-8 in
            // its shortest form and no control (the C1 set, 0x80 to 0x9f).
            std::string_view after = text;
            const std::optional<char32_t> c = b >= 0x80 ? decodeUtf8(after) : std::nullopt;
            const std::string_view bytes = text.substr(0, text.size() - after.size());
            std::string again;
            if (c) appendUtf8(again, *c);
            if (c && *c >= 0xa0 && *c <= 0x10ffff && !(*c >= 0xd800 && *c <= 0xdfff) && again == bytes) {
                out += bytes;
                taken = bytes.size();
            } else {  // a control character, or a byte that is not UTF-8
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", b);
                out += hex;
                width = 4;
            }
        }
        text.remove_prefix(taken);
        characters += width;
        if (characters <= limit - 1) cut = out.size();
        if (characters > limit) {
            out.resize(cut);
            return out += ellipsis;
        }
    }
    return out;
}

} // namespace

std::string outside(std::string_view text) { return escaped(text, true, outsideLimit); }

std::string lineOf(std::string_view line) { return "acidbase: " + escaped(line, false, lineLimit) + "\n"; }

bool say(std::string_view line)
{
    const std::string bytes = lineOf(line);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stderr) == bytes.size();
    return std::fflush(stderr) == 0 && written;
}

} // namespace acidbase::message
