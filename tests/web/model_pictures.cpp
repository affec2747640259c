// Writes the pictures the page must show, made by the headless host's model
// at the same moments, for the browser tests to compare the canvas with:
// the title, the main menu in both blink phases, the first page of the first
// lesson and its first diagram page, each once it waits at its prompt. Each
// is 640x350 RGBA, with the screen's text beside it, as it stands and as a
// reader reads it.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "console/keys.hpp"
#include "console/readable_text.hpp"
#include "hosts/headless/headless_host.hpp"
#include "hosts/picture/picture.hpp"
#include "kit/tutorial.hpp"
#include "shell/shell.hpp"

namespace {

using namespace acidbase;
using namespace std::chrono_literals;

struct Done {};

class Recorder : public headless::HeadlessHost {
public:
    explicit Recorder(std::string dir) : dir_(std::move(dir)) {}
    Speaker* speaker = nullptr;

    HostStatus waitUntil(Nanos deadline) override
    {
        // The first timed wait is the title's.
        if (!titled_ && screen_ != nullptr && deadline != forever) {
            titled_ = true;
            write("title", *screen_, {true, true});
        }
        return HeadlessHost::waitUntil(deadline);
    }
    void present(const Screen& screen) override
    {
        screen_ = &screen;
        HeadlessHost::present(screen);
    }

    // At each wait for a key: Space through the pages, 1 and Enter at the menu.
    void idle()
    {
        const Screen& s = *screen_;
        ++keyWaits_;
        if (keyWaits_ == 2) {
            write("menu-phase0", s, {true, true});
            write("menu-phase1", s, {false, false});
            pressAfter(10ms, charKey('1'));
            pressAfter(20ms, charKey(13));
            return;
        }
        if (keyWaits_ == 3) write("lesson-page1", s, {true, true});
        if (keyWaits_ > 2 && s.mode() == ScreenMode::Graphics) {
            write("diagram", s, {true, true});
            // The page's tones and rests, in order, as the speaker was given them.
            std::ofstream json(dir_ + "/diagram.json");
            json << "{\"spacesAfterChoice\": " << keyWaits_ - 3 << ", \"sounds\": [";
            const std::vector<SoundItem> log = speaker->log();
            for (std::size_t i = soundsBefore_; i < log.size(); ++i)
                json << (i > soundsBefore_ ? ", " : "") << "{\"frequency\": " << log[i].frequency << ", \"steps\": " << log[i].end - log[i].start << "}";
            json << "]}\n";
            throw Done{};
        }
        if (keyWaits_ > 40) throw std::runtime_error("no diagram page among the first pages");
        soundsBefore_ = speaker->log().size();
        pressAfter(10ms, charKey(' '));
    }

private:
    void write(const std::string& name, const Screen& s, picture::BlinkPhase phase)
    {
        std::vector<std::uint32_t> argb(picture::picturePixels);
        picture::drawPicture(s, phase, argb);
        std::string rgba;
        rgba.reserve(argb.size() * 4);
        for (std::uint32_t p : argb) {
            rgba.push_back(static_cast<char>(p >> 16));
            rgba.push_back(static_cast<char>(p >> 8));
            rgba.push_back(static_cast<char>(p));
            rgba.push_back(static_cast<char>(255));
        }
        std::ofstream(dir_ + "/" + name + ".rgba", std::ios::binary) << rgba;
        std::ofstream text(dir_ + "/" + name + ".txt"), readable(dir_ + "/" + name + ".readable.txt");
        for (int r = 1; r <= Screen::rows; ++r) {
            std::string line;
            for (int c = 1; c <= Screen::columns; ++c) appendUtf8(line, cp437ToUnicode(s.cell(r, c).ch));
            while (!line.empty() && line.back() == ' ') line.pop_back();
            text << line << '\n';
            readable << cp437ToUtf8(readableLine(s, r)) << '\n';
        }
    }

    std::string dir_;
    const Screen* screen_ = nullptr;
    bool titled_ = false;
    int keyWaits_ = 0;
    std::size_t soundsBefore_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: model_pictures DIRECTORY\n", stderr);
        return 2;
    }
    Recorder host(argv[1]);
    host.onIdle = [&host](headless::HeadlessHost&) { host.idle(); };
    Tutorial t(host);
    t.speaker().keepLog(true);
    host.speaker = &t.speaker();
    try {
        runTutorial(t);
    } catch (const Done&) {
        return 0;
    }
    std::fputs("model_pictures: the tutorial ended before a diagram page\n", stderr);
    return 1;
}
