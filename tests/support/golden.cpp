#include "support/golden.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace acidbase::test {

std::string pixelRuns(const Screen& s)
{
    std::ostringstream out;
    out << "palette";
    for (auto p : s.palette()) out << ' ' << int(p);
    out << '\n';
    for (int y = 0; y < Screen::height; ++y) {
        int run = 0;
        int colour = s.pixel(0, y);
        // Goes one step past the last column, where c becomes -1 and so differs from the current
        // colour; that flushes the row's last run. Five pixels of 0 followed by 3s to the edge
        // give 0*5 3*n.
        for (int x = 0; x <= Screen::width; ++x) {
            const int c = x < Screen::width ? s.pixel(x, y) : -1;
            if (c == colour) {
                ++run;
                continue;
            }
            out << colour << '*' << run << (x < Screen::width ? " " : "");
            colour = c;
            run = 1;
        }
        out << '\n';
    }
    return out.str();
}

bool updatingGolden()
{
    const char* update = std::getenv("ACIDBASE_UPDATE_GOLDEN");
    return update && std::string(update) == "1";
}

GoldenResult compareGolden(const Screen& screen, const std::string& name)
{
    const std::filesystem::path golden = std::filesystem::path(ACIDBASE_TESTS_DIR) / "golden" / (name + ".runs");
    const std::string actual = pixelRuns(screen);
    if (updatingGolden()) {
        std::filesystem::create_directories(golden.parent_path());
        std::ofstream(golden) << actual;
        return {true, "golden written: " + golden.string()};
    }
    std::ifstream in(golden);
    std::stringstream expected;
    expected << in.rdbuf();
    if (in && expected.str() == actual) return {true, ""};

    const std::string runs = name + ".actual.runs", ppm = name + ".actual.ppm";
    std::ofstream(runs) << actual;
    std::ofstream image(ppm, std::ios::binary);
    image << "P6\n" << Screen::width << ' ' << Screen::height << "\n255\n";
    for (int y = 0; y < Screen::height; ++y)
        for (int x = 0; x < Screen::width; ++x) {
            const Rgb c = screen.shownColour(screen.pixel(x, y));
            image.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
        }
    const auto here = std::filesystem::current_path();
    return {false, "pixels differ from " + golden.string() + (in ? "" : " (missing)") + "; actual image: " + (here / ppm).string() +
                       ", runs: " + (here / runs).string()};
}

} // namespace acidbase::test
