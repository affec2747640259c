#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/host.hpp"
#include "console/speaker.hpp"
#include "hosts/audio/speaker_samples.hpp"
#include "hosts/picture/picture.hpp"
#include "hosts/web/spoken_text.hpp"

namespace acidbase::web {

// The console in a web page: the picture on the page's canvas, keys from its
// keydown events, the speaker through its audio worklet, and the waits
// suspended until a key or the deadline (the page's own code runs meanwhile).
class WebHost final : public Host {
public:
    WebHost();
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    Nanos now() override;
    [[nodiscard]] HostStatus takeKeys(std::vector<Key>& into) override;
    [[nodiscard]] HostStatus waitUntil(Nanos deadline) override;
    void present(const Screen& screen) override;
    void bell() override;
    void describe(const std::string& sentence) override;
    void attachSpeaker(Speaker& speaker) override { speaker_ = &speaker; }
    void detachSpeaker() override;

    // The page asked for the program to start again (its settings, the
    // self-test): this run ends where it stands, as if its display had gone.
    bool startingAgain() const { return startingAgain_; }

private:
    void pullEvents();
    // A picture as the page's canvas holds it, the one being made, and the
    // frame of canvas bytes its changed boxes are copied from.
    struct Layer {
        std::vector<std::uint32_t> shown = std::vector<std::uint32_t>(picture::picturePixels);
        std::vector<std::uint32_t> drawn = std::vector<std::uint32_t>(picture::picturePixels);
        std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(picture::picturePixels * 4);
    };
    void showIfStale();
    void overlayCells();
    void paint(int layer, Layer& l);
    void mirrorText();
    void sayFrame();
    void syncSound();

    double startMs_;
    const Screen* screen_ = nullptr;
    std::vector<Key> keys_;
    bool eventSeen_ = false;  // a keydown since the last wait began
    bool startingAgain_ = false;

    // The picture with what blinks shown (layer 0) and the overlay of what
    // blinks in its other phase (layer 1, clear elsewhere).
    Layer picture_, overlay_;
    std::vector<std::uint32_t> offPhase_;
    bool pictureShown_ = false;
    std::uint64_t shownVersion_ = 0;
    bool blinking_ = false;
    std::array<std::string, 25> rows_;  // the readable text of each row, as the page mirrors it
    SpokenText spoken_;  // what the page has given readers of this screen
    std::uint64_t checkedVersion_ = 0;
    bool blankTold_ = false;  // the page knows the screen was cleared

    Speaker* speaker_ = nullptr;
    std::vector<SoundItem> posted_;
    audio::SampleClock clock_{0, Nanos(0)};
    std::int64_t renderedTo_ = 0;  // the worklet holds samples up to here
    std::vector<std::int16_t> samples_;
};

// Runs `program` in the page with `arguments` (the command line's, less the
// program's name). Where the page asks to start again, the run ends and
// `program` runs again with the page's new arguments, in the same page, so
// that what the page holds (a learning platform's session) goes on. Once a
// run ends of itself the page shows that the tutorial ended.
using WebProgram = std::function<int(WebHost& host, const std::vector<std::string>& arguments)>;
int runInBrowser(std::vector<std::string> arguments, const WebProgram& program);

} // namespace acidbase::web
