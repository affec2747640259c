#include "export/lessons_markdown.hpp"

#include <algorithm>
#include <cstring>

#include "export/page_text.hpp"
#include "hosts/headless/headless_host.hpp"
#include "kit/diagram.hpp"

namespace acidbase {
namespace {


std::string escaped(std::string_view text) { return markdownEscaped(text); }

// The labels of the diagram's frame, which every diagram page carries.
const std::vector<TextRun>& frameLabels()
{
    static const std::vector<TextRun> labels = [] {
        headless::HeadlessHost host;
        Tutorial t(host);
        t.setMode(ScreenMode::Graphics);
        drawDiagramFrame(t);
        return textRuns(t.screen());
    }();
    return labels;
}

bool contains(const std::vector<TextRun>& runs, const TextRun& run) { return std::find(runs.begin(), runs.end(), run) != runs.end(); }

bool isDiagram(const Screen& screen, const std::vector<TextRun>& runs)
{
    if (screen.mode() != ScreenMode::Graphics) return false;
    return std::all_of(frameLabels().begin(), frameLabels().end(), [&](const TextRun& label) { return contains(runs, label); });
}

// Texts one under the other at the same column are one label ("Plasma",
// "bicarb.").
std::vector<std::string> joinedLabels(const std::vector<TextRun>& labels)
{
    std::vector<std::string> out;
    const TextRun* last = nullptr;
    for (const TextRun& label : labels) {
        if (last != nullptr && label.row == last->row + 1 && label.column == last->column)
            out.back() += " " + label.text;
        else
            out.push_back(label.text);
        last = &label;
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view between)
{
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : std::string(between)) + escaped(part);
    return out;
}

void writePage(std::string& md, const LessonPage& page)
{
    const std::vector<TextRun> runs = textRuns(page.screen);
    const bool diagram = isDiagram(page.screen, runs);
    md += "### Page " + std::to_string(page.page) + "\n\n";
    const std::string first = runs.empty() ? "" : ": " + runs.front().text;
    md += "![" + escaped(page.lessonName + ", page " + std::to_string(page.page) + first) + "](" + pictureFileName(page, false) + ")\n\n";
    md += "[The picture at 1280x960](" + pictureFileName(page, true) + ")\n\n";
    if (diagram) {
        std::vector<std::string> captions;
        std::vector<TextRun> labels;
        for (const TextRun& run : runs) {
            if (contains(frameLabels(), run))
                labels.push_back(run);
            else
                captions.push_back(run.text);
        }
        md += "**pH/bicarbonate diagram:** " + joined(captions, "; ") + "\n\n";
        md += "**Labels:** " + joined(joinedLabels(labels), ", ") + "\n\n";
        if (!page.described.empty()) {
            md += "**In words:**\n\n";
            for (const std::string& sentence : page.described) md += "- " + escaped(sentence) + "\n";
            md += "\n";
        }
        return;
    }
    // A paragraph for each block of rows, the rows kept as on the screen.
    const std::vector<std::string> lines = pageLines(runs);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        md += escaped(lines[i]);
        const bool paragraphGoesOn = i + 1 < lines.size() && !lines[i].empty() && !lines[i + 1].empty();
        md += paragraphGoesOn ? "\\\n" : "\n";
    }
    md += "\n";
}

} // namespace

// Backslashes before what Markdown would read as markup; the texts are
// plain sentences, so only emphasis, links, code and HTML need it, and a
// line that would start a heading, list or quote.
std::string markdownEscaped(std::string_view text)
{
    std::string out;
    for (char ch : text) {
        if (std::strchr("\\`*_[]<>|", ch) != nullptr) out.push_back('\\');
        out.push_back(ch);
    }
    if (!out.empty() && std::strchr("#+-=>", out[0]) != nullptr) out.insert(0, "\\");
    // "1." or "1)" at the start would make a numbered list.
    const std::size_t digits = out.find_first_not_of("0123456789");
    if (digits > 0 && digits != std::string::npos && (out[digits] == '.' || out[digits] == ')') &&
        (digits + 1 == out.size() || out[digits + 1] == ' '))
        out.insert(digits, "\\");
    return out;
}

std::string pictureFileName(std::string_view stem, bool fourThirds)
{
    return std::string(stem) + (fourThirds ? "-1280x960.png" : "-640x350.png");
}

std::string pictureFileName(const LessonPage& page, bool fourThirds)
{
    return pictureFileName("lesson" + std::to_string(page.lesson) + "-page" + std::to_string(page.page), fourThirds);
}

std::string lessonsMarkdown(const std::vector<LessonPage>& pages)
{
    std::string md = "# The acid-base lessons\n\n"
                     "Every page of the four lessons as it stands when the lesson waits for a key, with its picture.\n\n";
    int lesson = 0;
    for (const LessonPage& page : pages) {
        if (page.lesson != lesson) {
            lesson = page.lesson;
            md += "## " + std::to_string(lesson) + ". " + escaped(page.lessonName) + "\n\n";
        }
        writePage(md, page);
    }
    md.pop_back();  // one newline at the end
    return md;
}

} // namespace acidbase
