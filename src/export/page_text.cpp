/*
 * Reads a screen's cells back as positioned UTF-8 texts, then groups those texts into lines by
 * their row numbers.
 */
#include "export/page_text.hpp"

#include "console/cp437.hpp"
#include "console/readable_text.hpp"

namespace acidbase {
namespace {

constexpr std::string_view continuePrompt = "**** SPACE to continue ****";

} // namespace

std::vector<TextRun> textRuns(const Screen& screen)
{
    std::vector<TextRun> runs;
    for (int row = 1; row <= Screen::rows; ++row)
        for (const TextSpan& span : readableSpans(screen, row))
            if (span.text != continuePrompt) runs.push_back({row, span.column, cp437ToUtf8(span.text)});
    return runs;
}

// Relies on textRuns' order, since only the last row is remembered: runs on rows 3, 3 and 6 give
// one joined line, one "" and a second line.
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
