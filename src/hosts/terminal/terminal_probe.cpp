/*
 * Builds the start-up query for the terminal, reads its replies and picks the way graphics are
 * drawn. The string from probeQueryFor is meant to be sent first; each reply then goes through
 * readReply, which gathers findings in one Abilities until it returns true, and chooseGraphics
 * weighs those findings against the environment. The override and the multiplexer test steer both
 * the query and the choice, so both steps need the same Environment. Nothing is kept between calls
 * here.
 */
#include "hosts/terminal/terminal_probe.hpp"

#include <charconv>
#include <string_view>
#include <vector>

namespace acidbase::terminal {
namespace {

// The numbers of "a;b;c" (an empty or unreadable field is -1).
std::vector<long> numbers(std::string_view text)
{
    // "6;;8" gives {6, -1, 8}, and empty text gives {-1}, so the result has at least one element.
    std::vector<long> out;
    for (;;) {
        const std::size_t end = text.find(';');
        const std::string_view field = text.substr(0, end);
        long n = -1;
        const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), n);
        // from_chars succeeds on a leading number alone, so "12x" is caught by the pointer test; a
        // value too large for long is caught by ec.
        if (ec != std::errc{} || ptr != field.data() + field.size()) n = -1;
        out.push_back(n);
        // Fields past the 64th are dropped, which bounds the work for a long reply.
        if (end == std::string_view::npos || out.size() == 64) return out;
        text.remove_prefix(end + 1);
    }
}

bool allDigits(std::string_view s)
{
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// "Gi=<id>[,...];<message>": the message of a graphics answer about image
// `id`, or nullopt.
std::optional<std::string_view> graphicsMessage(std::string_view text, int id)
{
    if (text.empty() || text[0] != 'G') return std::nullopt;
    const std::size_t semi = text.find(';');
    if (semi == std::string_view::npos) return std::nullopt;
    const std::string wanted = "i=" + std::to_string(id);
    std::string_view keys = text.substr(1, semi - 1);
    for (;;) {
        const std::size_t comma = keys.find(',');
        // The whole key is compared, so image 31 does not match "i=310".
        if (keys.substr(0, comma) == wanted) return text.substr(semi + 1);
        if (comma == std::string_view::npos) return std::nullopt;
        keys.remove_prefix(comma + 1);
    }
}

bool equals(const char* value, std::string_view what) { return value && std::string_view(value) == what; }

bool startsWith(const char* value, std::string_view what) { return value && std::string_view(value).starts_with(what); }

} // namespace

bool readReply(const TerminalReply& reply, Abilities& into)
{
    const std::string_view t = reply.text;
    if (reply.kind == TerminalReply::Kind::Apc) {
        // Both nullopt and false fail this comparison, so an error or another image's answer
        // leaves the flag as it was. The id must match the one in probeQueryFor's graphics query.
        if (graphicsAnswer(reply, 31) == true) into.kittyGraphics = true;
        return false;
    }
    if (reply.kind != TerminalReply::Kind::Csi || t.empty()) return false;
    const char final = t.back();
    const std::string_view params = t.substr(0, t.size() - 1);
    // CSI ? flags u: the keyboard protocol is there.
    if (final == 'u' && params.size() >= 2 && params[0] == '?' && allDigits(params.substr(1))) {
        into.kittyKeyboard = true;
        return false;
    }
    // CSI 6 ; height ; width t: the cell size in pixels, as said (whether it
    // can be believed is the pictures' to judge).
    if (final == 't') {
        const auto n = numbers(params);
        // Height comes before width: "6;16;8" sets cellHeight 16 and cellWidth 8. The upper bounds
        // keep the casts to int in range.
        if (n.size() == 3 && n[0] == 6 && n[1] > 0 && n[2] > 0 && n[1] <= 65535 && n[2] <= 65535) {
            into.cellHeight = static_cast<int>(n[1]);
            into.cellWidth = static_cast<int>(n[2]);
        }
        return false;
    }
    // CSI ? class ; features c: the sentinel; feature 4 is sixel graphics.
    if (final == 'c' && !params.empty() && params[0] == '?') {
        const auto n = numbers(params.substr(1));
        // Starts at 1 to skip the class: "?62;4" sets sixel, "?4" does not.
        for (std::size_t i = 1; i < n.size(); ++i) into.sixel = into.sixel || n[i] == 4;
        return true;
    }
    return false;
}

std::optional<bool> graphicsAnswer(const TerminalReply& reply, int id)
{
    if (reply.kind != TerminalReply::Kind::Apc) return std::nullopt;
    const auto message = graphicsMessage(reply.text, id);
    if (!message) return std::nullopt;
    return *message == "OK";
}

std::optional<Graphics> graphicsOverride(const char* value)
{
    if (equals(value, "kitty")) return Graphics::Kitty;
    if (equals(value, "sixel")) return Graphics::Sixel;
    if (equals(value, "cells")) return Graphics::Cells;
    return std::nullopt;
}

bool insideMultiplexer(const Environment& env)
{
    // A variable that is set but empty counts as unset.
    return (env.tmux && *env.tmux) || (env.sty && *env.sty) || startsWith(env.term, "screen") || startsWith(env.term, "tmux");
}

std::string probeQueryFor(const Environment& env)
{
    const std::optional<Graphics> forced = graphicsOverride(env.graphics);
    // An override outranks the multiplexer test, so "sixel" inside tmux still asks for the cell
    // size.
    const bool cellsOnly = forced ? *forced == Graphics::Cells : insideMultiplexer(env);
    std::string q = "\x1b[?u";
    if (!forced && !cellsOnly) q += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    if (!cellsOnly) q += "\x1b[16t";
    q += "\x1b[c";
    return q;
}

Graphics chooseGraphics(const Abilities& abilities, const Environment& env)
{
    if (const auto forced = graphicsOverride(env.graphics)) return *forced;
    if (insideMultiplexer(env)) return Graphics::Cells;
    // Kitty wins when both protocols were announced.
    if (abilities.kittyGraphics) return Graphics::Kitty;
    if (abilities.sixel) return Graphics::Sixel;
    return Graphics::Cells;
}

} // namespace acidbase::terminal
