#include "export/lesson_pages.hpp"

#include <stdexcept>

#include "console/cp437.hpp"
#include "console/keys.hpp"
#include "hosts/headless/headless_host.hpp"
#include "shell/shell.hpp"

namespace acidbase {
namespace {

using namespace std::chrono_literals;

constexpr int lessons = 4;

bool atContinuePrompt(const Screen& s)
{
    std::string prompt;
    for (int c = 26; c <= 52; ++c) prompt.push_back(static_cast<char>(s.cell(25, c).ch));
    return prompt == "**** SPACE to continue ****";
}

// The name the menu gives item `number`: the row's text after "N." without
// the box around it.
std::string menuItemName(const Screen& s, int number)
{
    const std::string label = std::to_string(number) + ".";
    for (int row = 1; row <= Screen::rows; ++row) {
        std::string text;
        for (int c = 1; c <= Screen::columns; ++c) {
            const std::uint8_t ch = s.cell(row, c).ch;
            text.push_back(ch >= 32 && ch < 127 ? static_cast<char>(ch) : ' ');
        }
        const auto first = text.find_first_not_of(' ');
        if (first == std::string::npos || text.compare(first, label.size(), label) != 0) continue;
        text = text.substr(first + label.size());
        const auto from = text.find_first_not_of(' '), to = text.find_last_not_of(' ');
        if (from != std::string::npos) return text.substr(from, to - from + 1);
    }
    throw std::runtime_error("the menu has no item " + label);
}

} // namespace

std::vector<LessonPage> lessonPages(ConsoleOptions options)
{
    std::vector<LessonPage> pages;
    headless::HeadlessHost host;
    int lesson = 0;  // 0 on the title screen
    std::string name;
    int page = 0;
    const Screen* shown = nullptr;
    host.onPresent = [&](const Screen& s) { shown = &s; };
    host.onIdle = [&](headless::HeadlessHost& h) {
        if (shown == nullptr) throw std::runtime_error("a wait for a key before anything was shown");
        const Screen& s = *shown;
        if (atContinuePrompt(s)) {
            if (lesson > 0) pages.push_back({lesson, name, ++page, s, h.described});
            h.described.clear();
            h.pressAfter(10ms, " ");
            return;
        }
        // The menu prompt: the next lesson, or the end.
        ++lesson;
        page = 0;
        const std::string choice = std::to_string(lesson <= lessons ? lesson : 5);
        if (lesson <= lessons) name = menuItemName(s, lesson);
        for (char c : choice) h.pressAfter(10ms, charKey(static_cast<std::uint8_t>(c)));
        h.pressAfter(20ms, charKey(13));
    };
    if (runTutorial(host, options) != 0 || lesson != lessons + 1) throw std::runtime_error("the lessons did not run to their end");
    return pages;
}

} // namespace acidbase
