/*
 * Picks the words out of a screen row and leaves out its artwork. readableSpans copies the row
 * with drawing and empty glyphs turned into blanks, then cuts it at double blanks; readableLine
 * puts the spans back at their columns.
 */
#include "console/readable_text.hpp"

#include <algorithm>

namespace acidbase {
namespace {

bool isWordCharacter(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

} // namespace

std::vector<TextSpan> readableSpans(const Screen& screen, int row)
{
    std::string cells;
    for (int c = 1; c <= Screen::columns; ++c) {
        const std::uint8_t ch = screen.cell(row, c).ch;
        cells.push_back(isDrawingCharacter(ch) || isBlankCharacter(ch) ? ' ' : static_cast<char>(ch));
    }
    std::vector<TextSpan> spans;
    for (std::size_t at = 0;;) {
        const std::size_t from = cells.find_first_not_of(' ', at);
        if (from == std::string::npos) break;
        // With no double blank left, find() gives npos and min() makes that the row's end. Such a
        // last run may still end in one blank, which is trimmed below.
        at = std::min(cells.find("  ", from), cells.size());
        std::string run = cells.substr(from, at - from);
        while (run.back() == ' ') run.pop_back();
        if (std::any_of(run.begin(), run.end(), isWordCharacter)) spans.push_back({static_cast<int>(from) + 1, std::move(run)});
    }
    return spans;
}

std::string readableLine(const Screen& screen, int row)
{
    std::string line;
    for (const TextSpan& span : readableSpans(screen, row)) {
        // Spans come left to right without overlapping, so this only pads and never cuts text.
        line.resize(static_cast<std::size_t>(span.column - 1), ' ');
        line += span.text;
    }
    return line;
}

} // namespace acidbase
