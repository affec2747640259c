// The four lessons as a whole, from the menu to their end, against a record
// kept in tests/golden: every frame presented (a digest of the screen model
// and its virtual time) and everything given to the speaker, event for event.
// It holds lessons still while their code is reshaped; what the pages should
// be is the business of the lesson tests. The descriptions in words are not
// frames and are left out.
//
// To rewrite the record on purpose: ACIDBASE_UPDATE_GOLDEN=1, then look at
// the difference it makes before committing it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "shell/lessons.hpp"
#include "shell/shell.hpp"
#include "support/golden.hpp"
#include "support/harness.hpp"

namespace acidbase {
static void PrintTo(const MenuLesson& lesson, std::ostream* os) { *os << lesson.menuName; }
} // namespace acidbase

namespace acidbase::test {
namespace {

// FNV-1a, 64 bits: the same digest on every machine.
struct Digest {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void byte(std::uint8_t b) { h = (h ^ b) * 0x100000001b3ull; }
    void number(std::int64_t n)
    {
        for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) >> (8 * i)));
    }
};

std::uint64_t digestOf(const Screen& s)
{
    Digest d;
    d.number(static_cast<int>(s.mode()));
    for (int r = 1; r <= Screen::rows; ++r)
        for (int c = 1; c <= Screen::columns; ++c) {
            const TextCell& cell = s.cell(r, c);
            d.byte(cell.ch), d.byte(cell.fg), d.byte(cell.bg), d.byte(cell.blink), d.byte(cell.underline);
        }
    for (std::uint8_t p : s.pixels()) d.byte(p);
    for (std::uint8_t p : s.palette()) d.byte(p);
    const Cursor& k = s.cursor();
    for (int n : {k.row, k.column, int(k.visible), k.start, k.stop, int(s.cursorShown()), int(s.insertMode())}) d.number(n);
    return d.h;
}

// One line an event. A frame is recorded when what it shows differs from
// the frame before; a present that changes nothing is not an event.
struct Record {
    std::vector<std::string> events;
    std::vector<std::string> screens;  // the text of each frame's screen, for the message; empty for sounds
    std::size_t soundsSeen = 0;
    std::uint64_t lastDigest = 0;
    bool anyFrame = false;

    void add(std::string line, std::string screen = {})
    {
        events.push_back(std::move(line));
        screens.push_back(std::move(screen));
    }
    void sounds(Nanos at, const std::vector<SoundItem>& log)
    {
        for (; soundsSeen < log.size(); ++soundsSeen) {
            const SoundItem& item = log[soundsSeen];
            const char* kind = item.bell ? "bell" : item.frequency == 0 ? "rest" : "tone";
            add(std::to_string(at.count()) + ' ' + kind + ' ' + std::to_string(item.frequency) + ' ' + std::to_string(item.start) + '-' +
                std::to_string(item.end));
        }
    }
    void frame(Nanos at, const Screen& s)
    {
        const std::uint64_t digest = digestOf(s);
        if (anyFrame && digest == lastDigest) return;
        anyFrame = true;
        lastDigest = digest;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
        add(std::to_string(at.count()) + " frame " + (s.mode() == ScreenMode::Text ? "text " : "graphics ") + hex, screenText(s));
    }
    std::string text() const
    {
        std::string out;
        for (const auto& e : events) out += e + '\n';
        return out;
    }
};

// The whole program: Space at the title's prompt and at every page's, the
// lesson's number at the menu, then 5 at the menu it comes back to.
Record play(const MenuLesson& lesson)
{
    Run r;
    Record record;
    r.host.onPresent = [&](const Screen& s) {
        record.sounds(r.host.now(), r.t.speaker().log());
        record.frame(r.host.now(), s);
    };
    int menus = 0;
    r.host.onIdle = [&](HeadlessHost& h) {
        std::vector<Key> keys;
        if (Run::atContinuePrompt(r.t.screen())) keys = {Key(" ")};
        else keys = typed(std::to_string(menus++ == 0 ? lesson.number : exitChoice) + "\r");
        Nanos at = h.now();
        for (const Key& key : keys) h.pressAt(at += 100ms, key);
    };
    r.status = runTutorial(r.t);
    record.sounds(r.host.now(), r.t.speaker().log());
    EXPECT_EQ(r.status, 0) << "the run did not end at the menu's exit";
    EXPECT_EQ(menus, 2) << "the lesson did not come back to the menu";
    return record;
}

std::string fileNameOf(const MenuLesson& lesson)
{
    std::string name = "lesson_";
    for (char c : lesson.menuName) name += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

class LessonRecord : public ::testing::TestWithParam<MenuLesson> {};

TEST_P(LessonRecord, FramesAndSoundsAreAsRecorded)
{
    const MenuLesson& lesson = GetParam();
    const Record actual = play(lesson);
    const std::filesystem::path golden = std::filesystem::path(ACIDBASE_TESTS_DIR) / "golden" / (fileNameOf(lesson) + ".record");
    if (updatingGolden()) {
        std::ofstream(golden) << actual.text();
        std::cout << "record written: " << golden.string() << " (" << actual.events.size() << " events)\n";
        return;
    }
    std::ifstream in(golden);
    ASSERT_TRUE(in) << golden.string() << " is missing; ACIDBASE_UPDATE_GOLDEN=1 writes it";
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);) expected.push_back(line);
    if (expected == actual.events) return;

    std::size_t at = 0;
    while (at < expected.size() && at < actual.events.size() && expected[at] == actual.events[at]) ++at;
    const std::string kept = fileNameOf(lesson) + ".actual.record";
    std::ofstream(kept) << actual.text();
    std::ostringstream why;
    why << "the record differs from " << golden.string() << " at event " << at + 1 << " of " << expected.size() << " (actual "
        << actual.events.size() << ", all of it in " << (std::filesystem::current_path() / kept).string() << ")\n";
    for (std::size_t i = at >= 3 ? at - 3 : 0; i < at; ++i) why << "    same      " << expected[i] << '\n';
    why << "    expected  " << (at < expected.size() ? expected[at] : "(the end)") << '\n';
    why << "    actual    " << (at < actual.events.size() ? actual.events[at] : "(the end)") << '\n';
    for (std::size_t i = at; i-- > 0;)
        if (!actual.screens[i].empty()) {
            why << "the last frame that matched:\n" << actual.screens[i];
            break;
        }
    if (at < actual.events.size() && !actual.screens[at].empty()) why << "the actual frame that differs:\n" << actual.screens[at];
    ADD_FAILURE() << why.str();
}

INSTANTIATE_TEST_SUITE_P(Lessons, LessonRecord, ::testing::ValuesIn(menuLessons), [](const ::testing::TestParamInfo<MenuLesson>& p) {
    std::string name;
    for (char c : p.param.menuName)
        if (c != ' ') name += c;
    return name;
});

} // namespace
} // namespace acidbase::test
