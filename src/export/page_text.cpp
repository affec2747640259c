#include "export/page_text.hpp"

#include <algorithm>

#include "console/cp437.hpp"

namespace acidbase {
namespace {

// Box drawing, shades and blocks.
bool isArt(std::uint8_t ch) { return ch >= 176 && ch <= 223; }
bool isBlank(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }
bool isWordCharacter(std::uint8_t ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

constexpr std::string_view continuePrompt = "**** SPACE to continue ****";

} // namespace

std::vector<std::string> rowTexts(const Screen& screen, int row)
{
    std::string cells;
    for (int c = 1; c <= Screen::columns; ++c) {
        const std::uint8_t ch = screen.cell(row, c).ch;
        cells.push_back(isArt(ch) || isBlank(ch) ? ' ' : static_cast<char>(ch));
    }
    std::vector<std::string> texts;
    for (std::size_t at = 0; at < cells.size();) {
        const std::size_t from = cells.find_first_not_of(' ', at);
        if (from == std::string::npos) break;
        std::size_t to = cells.find("  ", from);
        if (to == std::string::npos) to = cells.size();
        std::string run = cells.substr(from, to - from);
        while (!run.empty() && run.back() == ' ') run.pop_back();
        at = to;
        if (run == continuePrompt) continue;
        if (std::none_of(run.begin(), run.end(), [](char ch) { return isWordCharacter(static_cast<std::uint8_t>(ch)); })) continue;
        texts.push_back(cp437ToUtf8(run));
    }
    return texts;
}

std::vector<std::string> pageLines(const Screen& screen)
{
    std::vector<std::string> lines;
    for (int row = 1; row <= Screen::rows; ++row) {
        std::string line;
        for (const std::string& text : rowTexts(screen, row)) line += (line.empty() ? "" : " ") + text;
        if (!line.empty() || (!lines.empty() && !lines.back().empty())) lines.push_back(line);
    }
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

} // namespace acidbase
