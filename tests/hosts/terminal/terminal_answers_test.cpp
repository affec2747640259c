// What a terminal answers, however slowly, is never typed; a terminal that
// shows pictures but not their edits gets whole pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "console/screen.hpp"
#include "hosts/terminal/kitty_terminal.hpp"
#include "hosts/terminal/pty.hpp"
#include "hosts/terminal/terminal_host.hpp"

namespace acidbase::test {
namespace {

using terminal::runOnTerminal;

// Keys until q; the status says what came before it: 0 nothing, 27 Esc
// alone, 99 anything else.
int keysBeforeQ(Host& host)
{
    std::vector<Key> keys;
    for (;;) {
        if (host.waitUntil(forever).displayGone || host.takeKeys(keys).displayGone) return 98;
        const auto q = std::find(keys.begin(), keys.end(), Key("q"));
        if (q == keys.end()) continue;
        keys.erase(q, keys.end());
        if (keys.empty()) return 0;
        return keys.size() == 1 && keys[0] == charKey(27) ? 27 : 99;
    }
}

// Types `bytes` one at a time, `gap` apart, reading what the program writes meanwhile.
void typeSlowly(Pty& pty, std::string_view bytes, std::chrono::milliseconds gap)
{
    for (const char ch : bytes) {
        pty.type(std::string_view(&ch, 1));
        pty.drainQuiet(gap);
    }
}

struct Slow {
    const char* name;
    std::chrono::milliseconds gap;  // between the bytes of the replies; 0: no replies
    std::string typed;              // typed after them, then q
    int status;
};

TEST(TerminalAnswers, RepliesAByteAtATimeAreNotTypedAndEscAloneIsStillAKey)
{
    const std::string replies = "\x1b[6;20;10t\x1b[?62;22c";
    const std::vector<Slow> cases = {
        {"replies 80 ms a byte", 80ms, "", 0},
        {"replies 200 ms a byte", 200ms, "", 0},
        {"Esc after replies 80 ms a byte", 80ms, "\x1b", 27},
        {"Esc while the terminal does not answer", 0ms, "\x1b", 27},
        {"a legacy mouse report and 8-bit CSI", 1ms, "\x1b[M !!\x9b?62c\x9b" "21~", 0},
    };
    for (const Slow& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        pty.tracker.answersAttributes = false;
        pty.start([] { ::_exit(runOnTerminal(keysBeforeQ)); });
        ASSERT_TRUE(pty.until([](const Tracker& t) { return t.altScreen && t.queries.size() == 3; }));
        if (c.gap > 0ms) typeSlowly(pty, replies, c.gap);
        pty.drainQuiet(100ms);
        if (!c.typed.empty()) {
            pty.type(c.typed);
            // Longer than a reply's bound: an Esc alone is a key by then.
            pty.drainQuiet(terminal::KeyDecoder::replyTimeout + 300ms);
        }
        pty.type("q");
        const int status = pty.wait();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
}

// A terminal that never answers the start-up question, and a student who
// types on: a lone Esc is still the Esc key after its own short time-out,
// well before a reply's. (NUL bytes are typed: they make no key and no
// reply, but they are input.)
TEST(TerminalAnswers, EscAloneCountsSoonWhenTheTerminalNeverAnsweredHoweverLongTheStudentTypes)
{
    Pty pty;
    pty.tracker.answersAttributes = false;
    pty.start([] { ::_exit(runOnTerminal(keysBeforeQ)); });
    ASSERT_TRUE(pty.until([](const Tracker& t) { return t.altScreen && t.queries.size() == 3; }));
    typeSlowly(pty, std::string(15, '\0'), 100ms);
    // q comes a fraction of a reply's bound after Esc, eight times Esc's own.
    const auto gap = 8 * terminal::KeyDecoder::escTimeout;
    ASSERT_LT(gap, terminal::KeyDecoder::replyTimeout / 2);
    pty.type("\x1b");
    pty.drainQuiet(gap);
    pty.type("q");
    const int status = pty.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 27) << "Esc was taken with the q after it (Alt+Q): it waited as for a reply";
}

// A graphics page and eight traced steps, 300 ms apart, then q.
Screen stepsPage(int steps)
{
    Screen s;
    s.setMode(ScreenMode::Graphics);
    s.setColor(15, 8);
    s.clear();
    s.drawBox(10, 10, 600, 300, 14);
    for (int i = 0; i < steps; ++i) s.drawBox(100 + 10 * i, 100, 105 + 10 * i, 104, 12);
    return s;
}

int tracedSteps(Host& host)
{
    Screen s = stepsPage(0);
    host.present(s);
    for (int i = 0; i < 8; ++i) {
        (void)host.waitUntil(host.now() + 300ms);
        s.drawBox(100 + 10 * i, 100, 105 + 10 * i, 104, 12);
        host.present(s);
    }
    return untilAKey(host);
}

TEST(TerminalAnswers, ATerminalThatDoesNotAnswerAFrameEditGetsWholePictures)
{
    for (const bool doesEdits : {false, true}) {
        SCOPED_TRACE(doesEdits ? "answers edits" : "never answers an edit");
        Pty pty;
        pty.resize(80, 26, 720, 468);  // cells of 9x18: zoom 1
        pty.tracker.answersGraphics = true;
        pty.tracker.answersEdits = doesEdits;
        pty.start([] { ::_exit(runOnTerminal(tracedSteps)); });
        // The eighth step is the last.
        ASSERT_TRUE(pty.until([](const Tracker& t) { return kittyCommands(t).size() >= 9; }, 10s)) << ::testing::PrintToString(kittyCommands(pty.tracker));
        pty.drainQuiet(400ms);
        pty.type("q");
        const int status = pty.wait();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);

        KittyTerminal shown;
        shown.doesEdits = doesEdits;
        for (const std::string& s : pty.tracker.strings)
            if (s.starts_with("G") && s.find("a=q") == std::string::npos) shown.feed("\x1b_" + s + "\x1b\\");
        EXPECT_EQ(shown.answersAsked, 1) << "one edit asks, once a run";
        EXPECT_TRUE(shown.image.pixels == expected(terminal::indexedPicture(stepsPage(8)), 1).pixels) << "every step shows";
        // Edits all the way where they work; whole pictures at last where not.
        const auto commands = kittyCommands(pty.tracker);
        const auto lastDrawn = std::find_if(commands.rbegin(), commands.rend(), [](const std::string& c) { return !c.starts_with("a=d"); });
        ASSERT_NE(lastDrawn, commands.rend());
        EXPECT_TRUE(lastDrawn->starts_with(doesEdits ? "a=f" : "a=T")) << *lastDrawn;
    }
}

} // namespace
} // namespace acidbase::test
