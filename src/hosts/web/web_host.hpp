#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/host.hpp"
#include "console/speaker.hpp"
#include "hosts/audio/speaker_samples.hpp"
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

private:
    void pullEvents();
    void showIfStale(Nanos t);
    void mirrorText();
    void sayFrame();
    void syncSound();

    double startMs_;
    const Screen* screen_ = nullptr;
    std::vector<Key> keys_;
    bool eventSeen_ = false;  // a keydown since the last wait began

    // The picture as the canvas holds it, and the one being made.
    std::vector<std::uint32_t> shown_, drawn_;
    std::vector<std::uint8_t> rgba_;
    bool pictureShown_ = false;
    std::uint64_t shownVersion_ = 0;
    std::int64_t shownPhase_ = -1;
    bool animated_ = false;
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

// Runs `program` in the page; the page then shows that the tutorial ended.
int runInBrowser(const std::function<int(Host&)>& program);

} // namespace acidbase::web
