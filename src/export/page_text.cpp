#include "export/page_text.hpp"

#include <algorithm>

#include "console/cp437.hpp"

namespace acidbase {
namespace {

// Box drawing, shades and blocks.
bool isArt(std::uint8_t ch) { return ch >= 176 && ch <= 223; }
bool isBlank(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }
bool isWordCharacter(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

constexpr std::string_view continuePrompt = "**** SPACE to continue ****";

} // namespace

std::vector<TextRun> textRuns(const Screen& screen)
{
    std::vector<TextRun> runs;
    for (int row = 1; row <= Screen::rows; ++row) {
        std::string cells;
        for (int c = 1; c <= Screen::columns; ++c) {
            const std::uint8_t ch = screen.cell(row, c).ch;
            cells.push_back(isArt(ch) || isBlank(ch) ? ' ' : static_cast<char>(ch));
        }
        for (std::size_t at = 0;;) {
            const std::size_t from = cells.find_first_not_of(' ', at);
            if (from == std::string::npos) break;
            at = std::min(cells.find("  ", from), cells.size());
            std::string run = cells.substr(from, at - from);
            while (run.back() == ' ') run.pop_back();
            if (run == continuePrompt || std::none_of(run.begin(), run.end(), isWordCharacter)) continue;
            runs.push_back({row, static_cast<int>(from) + 1, cp437ToUtf8(run)});
        }
    }
    return runs;
}

std::vector<std::string> pageLines(const std::vector<TextRun>& runs)
{
    std::vector<std::string> lines;
    int lastRow = 0;
    for (const TextRun& run : runs) {
        if (run.row == lastRow) {
            lines.back() += " " + run.text;
            continue;
        }
        if (lastRow != 0 && run.row > lastRow + 1) lines.emplace_back();
        lines.push_back(run.text);
        lastRow = run.row;
    }
    return lines;
}

} // namespace acidbase
