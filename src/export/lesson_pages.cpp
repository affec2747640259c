/*
 * Plays the tutorial on a headless host and copies each lesson screen as it waits at its continue
 * prompt. Each presentation records the current screen, and each idle wait reads it and queues the
 * keys that move the program on. One lesson counter, shared by the idle handler and the final
 * check, tells the title screen, the lessons and the exit apart.
 */
#include "export/lesson_pages.hpp"

#include <stdexcept>

#include "console/cp437.hpp"
#include "console/keys.hpp"
#include "hosts/headless/headless_host.hpp"
#include "shell/lessons.hpp"
#include "shell/shell.hpp"

namespace acidbase {
namespace {

using namespace std::chrono_literals;

// Columns 26 to 52 are 27 cells, exactly the prompt's length, so the whole string can be compared.
bool atContinuePrompt(const Screen& s)
{
    std::string prompt;
    for (int c = 26; c <= 52; ++c) prompt.push_back(static_cast<char>(s.cell(25, c).ch));
    return prompt == "**** SPACE to continue ****";
}

} // namespace

std::vector<LessonPage> lessonPages(ConsoleOptions options)
{
    std::vector<LessonPage> pages;
    headless::HeadlessHost host;
    std::size_t lesson = 0;  // menuLessons[lesson - 1] runs; 0 on the title screen
    int page = 0;
    const Screen* shown = nullptr;
    host.onPresent = [&](const Screen& s) { shown = &s; };
    host.onIdle = [&](headless::HeadlessHost& h) {
        if (shown == nullptr) throw std::runtime_error("a wait for a key before anything was shown");
        const Screen& s = *shown;
        if (atContinuePrompt(s)) {
            if (lesson > 0) {
                const MenuLesson& running = menuLessons[lesson - 1];
                pages.push_back({running.number, std::string(running.menuName), ++page, s, h.described});
            }
            // Cleared on the title screen too, so a page holds only its own sentences.
            h.described.clear();
            h.pressAfter(10ms, " ");
            return;
        }
        // The menu prompt: the next lesson, or the end.
        ++lesson;
        page = 0;
        const int choice = lesson <= menuLessons.size() ? menuLessons[lesson - 1].number : exitChoice;
        for (char c : std::to_string(choice)) h.pressAfter(10ms, charKey(static_cast<std::uint8_t>(c)));
        // The longer delay puts Enter after the digits.
        h.pressAfter(20ms, charKey(13));
    };
    if (runTutorial(host, options) != 0 || lesson != menuLessons.size() + 1) throw std::runtime_error("the lessons did not run to their end");
    return pages;
}

} // namespace acidbase
