/*
 * Reads screens as plain strings and drives tutorials with scripted keys. rowText and screenText
 * build on cellsText, while play, runUntilIdle and firstPageOf each install an onIdle handler that
 * the host calls when a wait has nothing to end it. Throwing HarnessStop from that handler unwinds
 * the body under test, and the function that installed it catches the exception.
 */
#include "support/harness.hpp"

#include "console/cp437.hpp"

namespace acidbase::test {

std::string cellsText(const Screen& screen, int row, int from, int to)
{
    std::string out;
    for (int c = from; c <= to; ++c) appendUtf8(out, cp437ToUnicode(screen.cell(row, c).ch));
    return out;
}

std::string rowText(const Screen& screen, int row) { return cellsText(screen, row, 1, Screen::columns); }

std::string screenText(const Screen& screen)
{
    std::string out;
    for (int r = 1; r <= Screen::rows; ++r) out += rowText(screen, r) + "\n";
    return out;
}

std::string colourRow(const Screen& screen, int row)
{
    std::string out;
    for (int c = 1; c <= Screen::columns; ++c) {
        const TextCell& cell = screen.cell(row, c);
        char ch = "0123456789abcdef"[cell.fg & 15];
        if (cell.blink) ch = static_cast<char>(std::toupper(ch));
        out.push_back(ch);
    }
    return out;
}

std::vector<Key> typed(std::string_view text)
{
    std::vector<Key> keys;
    for (char c : text) keys.push_back(charKey(static_cast<std::uint8_t>(c)));
    return keys;
}

std::vector<Run::Idle> Run::play(const std::function<void(Tutorial&)>& body, const std::vector<Answer>& answers)
{
    std::vector<Idle> idles;
    std::size_t next = 0;
    host.onIdle = [&](HeadlessHost& h) {
        idles.push_back({t.screen(), h.now(), t.speaker().log().size()});
        // Checked after the idle is recorded, so two answers can yield three idles, the last
        // showing the effect of the second answer.
        if (next == answers.size()) throw HarnessStop{};
        const Answer& answer = answers[next++];
        Nanos at = h.now();
        // The time moves on with each key: three keys 10 ms apart are pressed 10, 20 and 30 ms
        // after now.
        for (const Key& key : answer.keys) h.pressAt(at += answer.spacing, key);
        if (answer.later) h.pressAfter(answer.laterAfter, *answer.later);
    };
    try {
        body(t);
    } catch (const HarnessStop&) {
    } catch (const ProgramEnd& end) {
        status = end.status;
    }
    // The handler holds references to locals of this call, so it must not outlive it.
    host.onIdle = nullptr;
    return idles;
}

std::vector<Run::Idle> Run::converse(const std::function<void(Tutorial&)>& body, const std::vector<std::vector<Key>>& answers)
{
    std::vector<Answer> typedAnswers;
    for (const auto& keys : answers) typedAnswers.push_back({keys, 10ms});
    return play(body, typedAnswers);
}

bool Run::atContinuePrompt(const Screen& s)
{
    return cellsText(s, 25, 26, 52) == "**** SPACE to continue ****";
}

bool Run::runUntilIdle(const std::function<void(Tutorial&)>& body, const std::function<bool(const Screen&)>& until)
{
    auto previous = host.onIdle;
    host.onIdle = [&](HeadlessHost& h) {
        // An empty until stops at the first such wait; otherwise the earlier handler gets its turn
        // and can press a key to carry the body on.
        if (!until || until(t.screen())) throw HarnessStop{};
        if (previous) previous(h);
    };
    bool stopped = false;
    try {
        body(t);
    } catch (const HarnessStop&) {
        stopped = true;
    }
    host.onIdle = previous;
    return stopped;
}

Screen firstPageOf(void (*lesson)(Tutorial&), ConsoleOptions options)
{
    headless::HeadlessHost host;
    Tutorial t(host, options);
    Screen page;
    host.onIdle = [&](headless::HeadlessHost&) {
        // Kept before the throw, since t dies with this function; a lesson that never waits yields
        // a default Screen.
        page = t.screen();
        throw HarnessStop{};
    };
    try {
        lesson(t);
    } catch (const HarnessStop&) {
    }
    return page;
}

} // namespace acidbase::test
