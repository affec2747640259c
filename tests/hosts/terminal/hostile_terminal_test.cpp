// The program in a pseudo-terminal that answers as a broken or hostile
// terminal would: whatever it says, the program stays small and answers keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hosts/terminal/pty.hpp"

namespace acidbase::test {
namespace {

// The most memory the process has held, in kB (its VmHWM); -1 when unknown.
long peakMemoryKb(pid_t pid)
{
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return -1;
    long kb = -1;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    }
    std::fclose(f);
    return kb;
}

bool sixelSent(const Tracker& t)
{
    for (const std::string& s : t.strings)
        if (s.starts_with("0;1;0q")) return true;
    return false;
}

// The first sixel strip's raster: "width;height".
std::string sixelRaster(const Tracker& t)
{
    for (const std::string& s : t.strings) {
        if (!s.starts_with("0;1;0q\"1;1;")) continue;
        const std::string rest = s.substr(11);
        return rest.substr(0, rest.find_first_not_of("0123456789;"));
    }
    return {};
}

// A diagram page drawn in cells shows its labels as text.
bool diagramInCells(const Tracker& t) { return anyRowHas(t, "plasma pH"); }

struct Answer {
    const char* name;
    bool sixel;             // the terminal says sixel; else it answers the kitty graphics query
    std::string cellSize;   // its answer to CSI 16 t
    int xpixels, ypixels;   // the window size's pixel fields
    std::string picture;    // the first picture's size ("640x350"), or empty for the cell art
};

class HostileTerminal : public ::testing::TestWithParam<Answer> {};

TEST_P(HostileTerminal, KeepsThePictureBoundedAndTheKeysWorking)
{
    const Answer& a = GetParam();
    const std::string path = programPath();
    if (path.empty()) GTEST_SKIP() << "the acidbase program is not built beside the tests";
    Pty pty;
    pty.resize(80, 26, a.xpixels, a.ypixels);
    pty.tracker.cellSizeAnswer = a.cellSize;
    if (a.sixel) pty.tracker.attributesAnswer = "\x1b[?62;4;22c";
    else pty.tracker.answersGraphics = true;
    pty.startProgram(path);
    ASSERT_TRUE(toTheMenu(pty)) << pty.tracker.text();
    pty.type("3\r");
    // Through the chapter's first page to its diagram.
    auto diagram = [](const Tracker& t) { return sent(t, "a=T") || sixelSent(t) || diagramInCells(t); };
    bool shown = false;
    for (int attempt = 0; attempt < 120 && !shown; ++attempt) {
        pty.type(" ");
        shown = pty.until(diagram, 250ms);
    }
    ASSERT_TRUE(shown) << pty.tracker.text();
    pty.drainQuiet(200ms);
    if (a.picture.empty()) {
        EXPECT_TRUE(diagramInCells(pty.tracker)) << pty.tracker.text();
        EXPECT_FALSE(sent(pty.tracker, "a=T"));
        EXPECT_FALSE(sixelSent(pty.tracker));
    } else if (a.sixel) {
        const std::string width = a.picture.substr(0, a.picture.find('x'));
        EXPECT_TRUE(sixelRaster(pty.tracker).starts_with(width + ";")) << sixelRaster(pty.tracker);
    } else {
        const std::string size = "s=" + a.picture.substr(0, a.picture.find('x')) + ",v=" + a.picture.substr(a.picture.find('x') + 1);
        EXPECT_TRUE(sent(pty.tracker, size)) << ::testing::PrintToString(kittyCommands(pty.tracker));
    }
    const long peak = peakMemoryKb(pty.pid());
    ASSERT_GT(peak, 0);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow and quarantine come on top of the program's own.
    constexpr long boundKb = 120 * 1024;
#else
    constexpr long boundKb = 40 * 1024;
#endif
    EXPECT_LT(peak, boundKb) << "kB at most";
    std::printf("%s: at most %.1f MB\n", a.name, static_cast<double>(peak) / 1024);

    // The menu key and choice 5 still work.
    pty.type("\x1b[21~");
    ASSERT_TRUE(pty.until(menuShown, 10s)) << pty.tracker.text();
    ASSERT_NO_FATAL_FAILURE(endWithChoice5(pty));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HostileTerminal,
    ::testing::Values(Answer{"kitty, cells of 999x999", false, "\x1b[6;999;999t", 0, 0, ""},
                      Answer{"sixel, cells of 999x999", true, "\x1b[6;999;999t", 0, 0, ""},
                      Answer{"kitty, a window of 65535x65535 pixels", false, "", 65535, 65535, ""},
                      Answer{"sixel, a window of 65535x65535 pixels", true, "", 65535, 65535, ""},
                      // No size: kitty scales the picture to the cells; sixel cannot.
                      Answer{"kitty, cells of 0x0", false, "\x1b[6;0;0t", 0, 0, "640x350"},
                      Answer{"sixel, cells of 0x0", true, "\x1b[6;0;0t", 0, 0, ""},
                      Answer{"kitty, cells of 1x1", false, "\x1b[6;1;1t", 0, 0, ""},
                      // A side beyond any number a size is said in: no size said,
                      // as with none; one said but too large: the cell art.
                      Answer{"kitty, cells of 9x99999", false, "\x1b[6;99999;9t", 0, 0, "640x350"},
                      Answer{"sixel, cells of 9x99999", true, "\x1b[6;99999;9t", 0, 0, ""},
                      Answer{"kitty, cells of 100x200", false, "\x1b[6;200;100t", 0, 0, ""},
                      Answer{"sixel, cells of 1x1", true, "\x1b[6;1;1t", 0, 0, ""},
                      // The largest cells believed: the largest picture.
                      Answer{"kitty, cells of 64x128", false, "\x1b[6;128;64t", 0, 0, "2560x1400"},
                      Answer{"sixel, cells of 64x128", true, "\x1b[6;128;64t", 0, 0, "2560x128"}),
    [](const ::testing::TestParamInfo<Answer>& param) {
        std::string name;
        for (const char* c = param.param.name; *c; ++c)
            if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) name += *c;
        return name;
    });

} // namespace
} // namespace acidbase::test
