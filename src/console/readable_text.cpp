#include "console/readable_text.hpp"

#include <algorithm>
#include <string_view>

namespace acidbase {
namespace {

// The arrows drawn over and under pictures (↑ ↓ → ←): what they point at
// is said in words where they are drawn, so they are not read beside a
// word as part of it.
bool isArrow(std::uint8_t ch) { return ch >= 24 && ch <= 27; }

bool isWordCharacter(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// The glyphs that stand for a word: the smiling face is the completion mark
// the menu draws beside a finished lesson, and without a word it would be
// left out with the other runs that have no letter.
struct MarkWord {
    std::uint8_t code;
    std::string_view word;
};
constexpr MarkWord markWords[] = {{1, "finished"}};

std::string_view wordOf(std::uint8_t code)
{
    for (const MarkWord& m : markWords)
        if (m.code == code) return m.word;
    return {};
}

} // namespace

std::vector<TextSpan> readableSpans(const Screen& screen, int row)
{
    std::string cells;
    struct Mark {
        int column;
        std::string_view word;
    };
    std::vector<Mark> marks;
    for (int c = 1; c <= Screen::columns; ++c) {
        const std::uint8_t ch = screen.cell(row, c).ch;
        if (const std::string_view word = wordOf(ch); !word.empty()) {
            marks.push_back({c, word});
            cells.push_back(' ');
            continue;
        }
        cells.push_back(isDrawingCharacter(ch) || isBlankCharacter(ch) || isArrow(ch) ? ' ' : static_cast<char>(ch));
    }
    std::vector<TextSpan> spans;
    for (std::size_t at = 0;;) {
        const std::size_t from = cells.find_first_not_of(' ', at);
        if (from == std::string::npos) break;
        at = std::min(cells.find("  ", from), cells.size());
        std::string run = cells.substr(from, at - from);
        while (run.back() == ' ') run.pop_back();
        if (std::any_of(run.begin(), run.end(), isWordCharacter)) spans.push_back({static_cast<int>(from) + 1, std::move(run)});
    }
    // A mark is read with the text before it on its row, as a list's item
    // with its state; alone on the row, it is read by itself.
    for (const Mark& mark : marks) {
        auto before = std::find_if(spans.rbegin(), spans.rend(), [&](const TextSpan& s) { return s.column < mark.column; });
        if (before != spans.rend()) {
            before->text += ", ";
            before->text += mark.word;
        } else {
            spans.insert(spans.begin(), {mark.column, std::string(mark.word)});
        }
    }
    return spans;
}

std::string readableLine(const Screen& screen, int row)
{
    std::string line;
    for (const TextSpan& span : readableSpans(screen, row)) {
        // A mark's word may reach past the column of the next text.
        const std::size_t gap = line.empty() ? 0 : line.size() + 2;
        line.resize(std::max(gap, static_cast<std::size_t>(span.column - 1)), ' ');
        line += span.text;
    }
    return line;
}

} // namespace acidbase
