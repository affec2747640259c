#include "hosts/web/web_host.hpp"

#include <emscripten.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/readable_text.hpp"
#include "console/screen.hpp"
#include "hosts/picture/blink.hpp"
#include "hosts/picture/changes.hpp"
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
EM_JS(void, page_draw, (int layer, const std::uint8_t* rgba, const int* boxes, int count), {
    acidbasePage.draw(layer, HEAPU8, rgba, HEAP32.subarray(boxes >> 2, (boxes >> 2) + count * 4));
});
EM_JS(void, page_blinking, (int on, double halfPeriodMs), { acidbasePage.blinking(on !== 0, halfPeriodMs); });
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
EM_JS(int, page_starting_again, (), { return acidbasePage.startingAgain() ? 1 : 0; });
EM_JS(int, page_take_again_arguments, (), { return acidbasePage.takeAgainArguments(); });
EM_JS(int, page_again_argument, (int i, char* into, int capacity), {
    const text = acidbasePage.againArgument(i);
    if (lengthBytesUTF8(text) + 1 > capacity) return lengthBytesUTF8(text) + 1;
    stringToUTF8(text, into, capacity);
    return 0;
});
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
    : startMs_(emscripten_get_now()), offPhase_(picture::picturePixels)
{
    page_start(startMs_);
}

Nanos WebHost::now() { return Nanos(static_cast<std::int64_t>((emscripten_get_now() - startMs_) * 1e6)); }

void WebHost::pullEvents()
{
    startingAgain_ = startingAgain_ || page_starting_again() != 0;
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
    if (startingAgain_) return HostStatus::gone(0);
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
        if (startingAgain_) return HostStatus::gone(0);
        if (eventSeen_ || !keys_.empty()) return {};
        syncSound();  // the page may have woken it to send the sound again
        showIfStale();
        sayFrame();
        const Nanos t = now();
        if (t >= deadline) return {};
        // Woken by a key or the deadline alone: the blinking is the page's.
        const double ms = deadline == forever ? -1.0 : std::ceil(static_cast<double>((deadline - t).count()) / 1e6);
        page_sleep(ms, deadline == forever);
    }
}

void WebHost::showIfStale()
{
    if (screen_ == nullptr || (pictureShown_ && screen_->version() == shownVersion_)) return;
    // The picture as the first half of each period of the blink clock shows
    // it; over it, the overlay: what blinks (cells and the cursor) as the
    // second half shows it, which the page turns on and off by a CSS
    // animation. So a blink wakes nothing and draws nothing.
    const bool blinks = picture::drawPicture(*screen_, picture::blinkPhaseAt(Nanos(0)), picture_.drawn).animated;
    std::fill(overlay_.drawn.begin(), overlay_.drawn.end(), 0u);  // 0: clear, the picture shows
    if (blinks) {
        picture::drawPicture(*screen_, picture::blinkPhaseAt(picture::blinkHalfPeriod), offPhase_);
        overlayCells();
    }
    paint(0, picture_);
    paint(1, overlay_);
    if (blinks != blinking_) {
        blinking_ = blinks;
        page_blinking(blinks ? 1 : 0, static_cast<double>(picture::blinkHalfPeriod.count()) / 1e6);
    }
    mirrorText();
    pictureShown_ = true;
    shownVersion_ = screen_->version();
}

// The overlay holds each cell that differs between the phases, and a pixel
// round it, so that where the browser smooths the enlarged picture's last
// fraction of a pixel, the overlay's edge blends over pixels it equals.
void WebHost::overlayCells()
{
    constexpr int cw = Screen::cellWidth, ch = Screen::cellHeight, width = picture::pictureWidth, height = picture::pictureHeight;
    const auto at = [](int x, int y) { return static_cast<std::size_t>(y) * picture::pictureWidth + static_cast<std::size_t>(x); };
    for (int top = 0; top < height; top += ch)
        for (int left = 0; left < width; left += cw) {
            bool differs = false;
            for (int y = top; y < top + ch && !differs; ++y)
                differs = !std::equal(&offPhase_[at(left, y)], &offPhase_[at(left, y)] + cw, &picture_.drawn[at(left, y)]);
            if (!differs) continue;
            for (int y = std::max(0, top - 1); y < std::min(height, top + ch + 1); ++y) {
                const int from = std::max(0, left - 1), to = std::min(width, left + cw + 1);
                std::copy(&offPhase_[at(from, y)], &offPhase_[at(from, y)] + (to - from), &overlay_.drawn[at(from, y)]);
            }
        }
}

void WebHost::paint(int layer, Layer& l)
{
    const std::vector<picture::Box> boxes = pictureShown_ ? picture::changedBoxes(l.shown, l.drawn) : std::vector<picture::Box>{picture::wholePicture};
    l.shown.swap(l.drawn);
    if (boxes.empty()) return;
    // Only the boxes, into the frame the page copies them from, as the
    // canvas takes them: bytes R, G, B, A.
    std::vector<int> places;
    for (const picture::Box& box : boxes) {
        for (int y = box.y; y < box.y + box.h; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * picture::pictureWidth;
            for (int x = box.x; x < box.x + box.w; ++x) {
                const std::uint32_t p = l.shown[row + static_cast<std::size_t>(x)];
                std::uint8_t* at = &l.rgba[(row + static_cast<std::size_t>(x)) * 4];
                at[0] = static_cast<std::uint8_t>(p >> 16);
                at[1] = static_cast<std::uint8_t>(p >> 8);
                at[2] = static_cast<std::uint8_t>(p);
                at[3] = static_cast<std::uint8_t>(p >> 24);
            }
        }
        places.insert(places.end(), {box.x, box.y, box.w, box.h});
    }
    page_draw(layer, l.rgba.data(), places.data(), static_cast<int>(boxes.size()));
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

namespace {

std::vector<std::string> againArguments()
{
    std::vector<std::string> arguments;
    const int n = page_take_again_arguments();
    for (int i = 0; i < n; ++i) {
        std::string text(64, '\0');
        if (const int need = page_again_argument(i, text.data(), static_cast<int>(text.size())); need > 0) {
            text.resize(static_cast<std::size_t>(need));
            page_again_argument(i, text.data(), need);
        }
        text.resize(std::strlen(text.c_str()));
        arguments.push_back(std::move(text));
    }
    return arguments;
}

} // namespace

int runInBrowser(std::vector<std::string> arguments, const WebProgram& program)
{
    for (;;) {
        int status = 0;
        bool again = false;
        {
            WebHost host;
            try {
                status = program(host, arguments);
            } catch (const ProgramEnd& end) {
                status = end.status;
            }
            again = host.startingAgain();
        }
        if (!again) {
            page_ended(status);
            return status;
        }
        arguments = againArguments();
    }
}

} // namespace acidbase::web
