// What each lesson says in words of its pictures, played on the headless
// host in virtual time: every move of the equation banner once, as it
// begins, and the diagrams' lines as they are traced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chapters/lesson.hpp"
#include "support/harness.hpp"

namespace acidbase::test::lesson {
namespace {

struct Said {
    int page;        // 1 for the lesson's first page
    double seconds;  // since the page began, to the millisecond
    std::string sentence;
    friend bool operator==(const Said&, const Said&) = default;
};

[[maybe_unused]] void PrintTo(const Said& s, std::ostream* os) { *os << "{" << s.page << ", " << s.seconds << ", \"" << s.sentence << "\"}"; }

// The lesson from the screen the menu leaves, each prompt answered at once.
std::vector<Said> saidIn(const Lesson& lesson)
{
    test::Run r;
    r.t.setMode(ScreenMode::Text);
    r.t.setColor(15, 1);
    r.t.clear();
    std::vector<Said> said;
    int page = 1;
    Nanos pageStart{0};
    r.host.onIdle = [&](HeadlessHost& h) {
        ++page;
        pageStart = h.now();
        h.pressAfter(Nanos(0), Key(" "));
    };
    // Each sentence is taken at the operation after it, at the same virtual time.
    r.host.onPresent = [&](const Screen&) {
        for (const std::string& s : r.host.described) {
            const double at = static_cast<double>((r.host.now() - pageStart).count()) / 1e9;
            said.push_back({page, static_cast<double>(static_cast<long long>(at * 1000 + 0.5)) / 1000, s});
        }
        r.host.described.clear();
    };
    lesson.menu.chapter(r.t);
    return said;
}

// Only the banner's: the diagrams' sentences are checked with their pages.
std::vector<Said> bannerOnly(std::vector<Said> said)
{
    std::erase_if(said, [](const Said& s) { return s.sentence.starts_with("A ") && s.sentence.find(" line ") != std::string::npos; });
    std::erase_if(said, [](const Said& s) { return s.sentence.starts_with("The diagram:"); });
    return said;
}

// Page, seconds into the page, sentence: the times are the script's waits
// in clock ticks, so a sentence said a wait early or late, or once a pass
// of its loop, fails.
const std::vector<std::vector<Said>> bannerSentences = {
    {
        {1, 18.015, "CO2 rises out of the equation and blinks red."},
        {1, 27.957, "A blinking red arrow above the equilibrium arrows points to the right."},
        {1, 34.987, "Blinking red up arrows over HCO3 and H+."},
        {2, 1.977, "A light red up arrow over CO2."},
        {2, 1.977, "A light red arrow grows to the right above the equation, from H2O to HCO3."},
        {2, 10.216, "Magenta up arrows over HCO3 and H+."},
        {4, 7.925, "A blinking yellow down arrow under H+."},
        {4, 15.944, "A blinking yellow up arrow over HCO3."},
    },
    {
        {1, 18.015, "The equation's CO2 is wiped out."},
        {1, 26.968, "A blinking red arrow above the equilibrium arrows points to the left."},
        {1, 29.989, "Blinking red down arrows under HCO3 and H+."},
        {2, 1.977, "A light red down arrow under CO2."},
        {2, 1.977, "A light red arrow grows to the left above the equation, from HCO3 to H2O."},
        {2, 10.051, "Magenta down arrows under HCO3 and H+."},
        {4, 15.944, "A blinking yellow down arrow under HCO3."},
    },
    {
        {1, 22.025, "H+ H+ H+ climbs into the equation's H+, and the equation's H+ blinks red."},
        {1, 31.966, "A blinking red arrow above the equilibrium arrows points to the left."},
        {1, 38.997, "A blinking light green down arrow over HCO3."},
        {3, 5.947, "A blinking yellow up arrow over CO2."},
        {3, 9.957, "A yellow arrow grows to the left above the equation, from HCO3 to H2O."},
        {3, 17.207, "Blinking yellow down arrows under HCO3 and H+."},
    },
    {
        {1, 15.983, "H+ H+ H+ falls away from the equation's H+."},
        {1, 21.915, "The equation's H+ is wiped out."},
        {1, 25.925, "A blinking red arrow above the equilibrium arrows points to the right."},
        {1, 32.955, "A blinking light green up arrow over HCO3."},
        {3, 5.947, "CO2 rises out of the equation."},
        {3, 11.879, "A yellow arrow grows to the right above the equation, from H2O to HCO3."},
        {3, 23.139, "Blinking yellow up arrows over HCO3 and H+."},
    },
};

TEST(Described, EachBannerMoveOnceAsItBegins)
{
    ASSERT_EQ(lessons().size(), bannerSentences.size());
    for (std::size_t i = 0; i < lessons().size(); ++i)
        EXPECT_EQ(bannerOnly(saidIn(*lessons()[i])), bannerSentences[i]) << lessons()[i]->name;
}

} // namespace
} // namespace acidbase::test::lesson
