#include "hosts/web/web_host.hpp"

#include <emscripten.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/readable_text.hpp"
#include "console/screen.hpp"
#include "hosts/picture/blink.hpp"
#include "hosts/picture/picture.hpp"
#include "hosts/web/browser_keys.hpp"
#include "hosts/web/spoken_text.hpp"

// The page's side of the seam lives in the page script (window.acidbasePage).
// clang-format off
EM_JS(void, page_start, (double startMs), { acidbasePage.start(startMs); });
EM_JS(int, page_take_events, (char* into, int capacity), { return acidbasePage.takeEvents(into, capacity); });
EM_JS(void, page_sleep, (double ms, int forKey), {
    return Asyncify.handleSleep(function(wakeUp) { acidbasePage.sleep(ms, forKey, wakeUp); });
});
EM_JS(void, page_draw, (const std::uint8_t* rgba, int x, int y, int w, int h, int phase), {
    acidbasePage.draw(HEAPU8.subarray(rgba, rgba + w * h * 4), x, y, w, h, phase);
});
EM_JS(void, page_text_row, (int row, const char* utf8), { acidbasePage.textRow(row, UTF8ToString(utf8)); });
EM_JS(void, page_say, (const char* utf8), { acidbasePage.say(UTF8ToString(utf8)); });
EM_JS(void, page_new_screen, (), { acidbasePage.newScreen(); });
EM_JS(double, page_audio_zero_ms, (), { return acidbasePage.audioZeroMs(); });
EM_JS(int, page_audio_rate, (), { return acidbasePage.audioRate(); });
EM_JS(void, page_audio_post, (double first, const std::int16_t* samples, int n), {
    acidbasePage.audioPost(first, HEAP16.slice(samples >> 1, (samples >> 1) + n));
});
EM_JS(void, page_toggle_fullscreen, (), { acidbasePage.toggleFullscreen(); });
EM_JS(void, page_ended, (int status), { acidbasePage.ended(status); });
// clang-format on

namespace acidbase::web {
namespace {

// One event a line: flags, the character's code point, then the key's code.
std::vector<BrowserKey> parseEvents(std::string_view text)
{
    std::vector<BrowserKey> out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const auto a = line.find(' ');
        const auto b = a == std::string_view::npos ? a : line.find(' ', a + 1);
        if (b == std::string_view::npos) continue;
        BrowserKey key;
        key.flags = static_cast<unsigned>(std::strtoul(std::string(line.substr(0, a)).c_str(), nullptr, 10));
        key.character = static_cast<char32_t>(std::strtoul(std::string(line.substr(a + 1, b - a - 1)).c_str(), nullptr, 10));
        key.code = std::string(line.substr(b + 1));
        out.push_back(std::move(key));
    }
    return out;
}

} // namespace

WebHost::WebHost()
    : startMs_(emscripten_get_now()), shown_(picture::picturePixels), drawn_(picture::picturePixels)
{
    page_start(startMs_);
}

Nanos WebHost::now() { return Nanos(static_cast<std::int64_t>((emscripten_get_now() - startMs_) * 1e6)); }

void WebHost::pullEvents()
{
    // Whole events, as many as fit, until the page has none left.
    std::array<char, 2048> text;
    for (int n; (n = page_take_events(text.data(), static_cast<int>(text.size()))) > 0;) {
        for (const BrowserKey& key : parseEvents(std::string_view(text.data(), static_cast<std::size_t>(n)))) {
            eventSeen_ = true;
            if (translateKey(key, keys_) == KeyAction::ToggleFullscreen) page_toggle_fullscreen();
        }
    }
}

HostStatus WebHost::takeKeys(std::vector<Key>& into)
{
    pullEvents();
    syncSound();
    into.insert(into.end(), keys_.begin(), keys_.end());
    keys_.clear();
    return {};
}

void WebHost::present(const Screen& screen)
{
    // Drawn when the program next waits: the page shows nothing new before
    // it gets the thread back.
    screen_ = &screen;
    // A cleared screen ends what the last one said, before anything new on
    // it is described.
    if (screen.version() != checkedVersion_) {
        checkedVersion_ = screen.version();
        const bool blank = blankScreen(screen);
        if (blank && !blankTold_) {
            spoken_.clear();
            page_new_screen();
        }
        blankTold_ = blank;
    }
    syncSound();
}

HostStatus WebHost::waitUntil(Nanos deadline)
{
    eventSeen_ = false;
    for (;;) {
        pullEvents();
        if (eventSeen_ || !keys_.empty()) return {};
        syncSound();  // the page may have woken it to send the sound again
        const Nanos t = now();
        showIfStale(t);
        sayFrame();
        if (t >= deadline) return {};
        // Wake for the deadline or the next turn of the blink.
        Nanos wake = deadline;
        if (animated_) wake = std::min(wake, picture::nextBlinkTurn(t));
        const double ms = wake == forever ? -1.0 : std::ceil(static_cast<double>((wake - t).count()) / 1e6);
        page_sleep(ms, deadline == forever);
    }
}

void WebHost::showIfStale(Nanos t)
{
    if (screen_ == nullptr) return;
    const bool changed = !pictureShown_ || screen_->version() != shownVersion_;
    if (!changed && !(animated_ && picture::blinkTurn(t) != shownPhase_)) return;
    picture::Box box;
    if (changed) {
        animated_ = picture::drawPicture(*screen_, picture::blinkPhaseAt(t), drawn_).animated;
        box = pictureShown_ ? picture::changedBox(shown_, drawn_) : picture::wholePicture;
        shown_.swap(drawn_);
    } else {
        // Only the phase turned: its cells, not the whole picture.
        box = picture::redrawBlinking(*screen_, picture::blinkPhaseAt(t), shown_);
    }
    if (box.w > 0) {
        // The canvas takes bytes R, G, B, A.
        rgba_.resize(static_cast<std::size_t>(box.w) * static_cast<std::size_t>(box.h) * 4);
        std::size_t k = 0;
        for (int y = box.y; y < box.y + box.h; ++y)
            for (int x = box.x; x < box.x + box.w; ++x) {
                const std::uint32_t p = shown_[static_cast<std::size_t>(y) * picture::pictureWidth + static_cast<std::size_t>(x)];
                rgba_[k++] = static_cast<std::uint8_t>(p >> 16);
                rgba_[k++] = static_cast<std::uint8_t>(p >> 8);
                rgba_[k++] = static_cast<std::uint8_t>(p);
                rgba_[k++] = 255;
            }
        page_draw(rgba_.data(), box.x, box.y, box.w, box.h, static_cast<int>(picture::blinkTurn(t) % 2));
    }
    if (changed) mirrorText();
    pictureShown_ = true;
    shownVersion_ = screen_->version();
    shownPhase_ = picture::blinkTurn(t);
}

void WebHost::mirrorText()
{
    // Only what reads as text: a screen reader would spell out a frame or a
    // block-letter banner one drawing character at a time.
    for (int r = 1; r <= Screen::rows; ++r) {
        const std::string line = cp437ToUtf8(readableLine(*screen_, r));
        std::string& was = rows_[static_cast<std::size_t>(r - 1)];
        if (line != was) {
            was = line;
            page_text_row(r, line.c_str());
        }
    }
}

void WebHost::sayFrame()
{
    // The frame's new lines and sentences as one announcement: a reader
    // given several at once may read only the last.
    if (screen_ == nullptr) return;
    std::string said;
    for (const std::string& line : spoken_.frame(*screen_)) said += (said.empty() ? "" : "\n") + line;
    if (!said.empty()) page_say(said.c_str());
}

void WebHost::bell()
{
    if (speaker_ != nullptr) audio::ringBell(*speaker_, now());
    syncSound();
}

void WebHost::describe(const std::string& sentence)
{
    if (screen_ != nullptr) spoken_.describe(*screen_, sentence);
}

void WebHost::detachSpeaker()
{
    speaker_ = nullptr;
    syncSound();
}

void WebHost::syncSound()
{
    const double zeroMs = page_audio_zero_ms();
    if (std::isnan(zeroMs)) return;  // no sound yet: the page starts it on the first key or click
    const audio::SampleClock clock{page_audio_rate(), Nanos(static_cast<std::int64_t>(zeroMs * 1e6))};
    if (clock.rate != clock_.rate || clock.zero != clock_.zero) {
        clock_ = clock;
        posted_.clear();
        renderedTo_ = 0;
    }
    const Nanos t = now();
    const std::int64_t from = stepsAt(t) - Speaker::historySteps;
    std::vector<SoundItem> items;
    if (speaker_ != nullptr) items = speaker_->itemsBetween(from, INT64_MAX);
    if (items == posted_) return;
    posted_ = items;
    // Everything still to come, from the start of the current speaker step
    // (where a tone queued now begins): what was sent before is replaced,
    // so a dropped queue is silenced too. The worklet plays a little behind
    // the clock, so it has not reached that point yet.
    const std::int64_t first = clock_.sampleAt(startOfStep(stepsAt(t)));
    std::int64_t end = std::max(first, renderedTo_);
    for (const SoundItem& item : items) end = std::max(end, clock_.sampleAt(startOfStep(item.end)));
    if (end <= first) return;
    samples_.resize(static_cast<std::size_t>(end - first));
    audio::renderSpeakerSamples(items, clock_, first, samples_);
    page_audio_post(static_cast<double>(first), samples_.data(), static_cast<int>(samples_.size()));
    renderedTo_ = end;
}

int runInBrowser(const std::function<int(Host&)>& program)
{
    int status = 0;
    {
        WebHost host;
        try {
            status = program(host);
        } catch (const ProgramEnd& end) {
            status = end.status;
        }
    }
    page_ended(status);
    return status;
}

} // namespace acidbase::web
