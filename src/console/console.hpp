#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "console/clock.hpp"
#include "console/host.hpp"
#include "console/key_queue.hpp"
#include "console/line_editor.hpp"
#include "console/screen.hpp"
#include "console/speaker.hpp"

namespace acidbase {

// Thrown to end the program; caught where the program was started.
struct ProgramEnd {
    int status = 0;
};

// How the console runs beyond what the scripts ask; the defaults run the
// lesson exactly as written.
struct ConsoleOptions {
    // Every timed wait, rest and tone lasts this many times as long (1-10).
    int pace = 1;
    // Blinking cells are shown steadily, brighter and underlined.
    bool steadyBlink = false;
};

// A pace as given on the command line or in a page's address: a whole
// number from 1 to 10 and nothing else; empty otherwise.
std::optional<int> readPace(std::string_view text);

// The one object the scripts call. Each operation does its work, has the
// host show the result, then runs pollEvents, so scripts never poll
// themselves. Texts are UTF-8 and must be code page 437 characters.
class Console {
public:
    explicit Console(Host& host, ConsoleOptions options = {});
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void setMode(ScreenMode mode);
    void setColor(int foreground);
    void setColor(int foreground, int background);
    void clear();
    void locate(int row);
    void locate(int row, int column);
    void locate(int row, int column, int visible, int start, int stop);
    void printText(std::string_view text);
    void printLine(std::string_view text);
    int cursorRow() const { return screen_.cursorRow(); }
    int cursorColumn() const { return screen_.cursorColumn(); }
    void drawBox(int x1, int y1, int x2, int y2, int colour);
    void drawFigure(std::string_view commands);
    // Says in words what the picture shows that its text does not; the
    // host gives it to screen readers (the picture itself is unchanged).
    void describe(const std::string& sentence) { host_.describe(sentence); }

    Key readKey();
    std::int16_t inputInteger(std::string_view prompt);
    void sleepSeconds(std::int32_t seconds);
    void restTwentieth();
    void tone(int frequency, float ticks);

    void armMenuKeyTrap(Key key, std::function<void()> handler);
    void enableMenuKeyTrap();
    MenuKeyTrap& menuKeyTrap() { return trap_; }
    void pollEvents();

    // Blocks until a key waits in the queue or the menu key is pending;
    // takes nothing from the queue.
    void awaitKey();

    // Runs several writes as one step: one poll, at the end.
    template <class Body>
    void asOneStep(Body&& body)
    {
        ++quiet_;
        try {
            body();
        } catch (...) {
            --quiet_;
            throw;
        }
        --quiet_;
        stepDone();
    }

    // Hands the display, sound and keyboard back and ends the program.
    [[noreturn]] void endProgram(int status);

    const Screen& screen() const { return screen_; }
    const KeyQueue& keyQueue() const { return queue_; }
    Speaker& speaker() { return speaker_; }
    const ConsoleOptions& options() const { return options_; }
    // The clock every timed wait, rest and tone is counted on.
    const PacedClock& clock() const { return clock_; }
    Nanos now() { return host_.now(); }

private:
    static ConsoleOptions clamped(ConsoleOptions options);
    void stepDone();
    void show() { host_.present(screen_); }
    bool captureKeys();
    void wait(Nanos deadline);
    void follow(HostStatus status);
    void waitForSpeaker();
    Key nextTypedKey();
    Key takeQueued();
    void showLine(const LineEditor& editor);
    void placeInLine(std::size_t index, bool pendingAtEnd);
    [[noreturn]] void breakProgram();
    void handBack();

    Host& host_;
    ConsoleOptions options_;
    PacedClock clock_;
    Screen screen_;
    KeyQueue queue_;
    // Keys that came while a line was edited and the queue was full; more
    // than a line can hold, so that a pasted line's Enter arrives too.
    static constexpr std::size_t typedAheadLimit = 4096;
    std::deque<Key> typedAhead_;
    MenuKeyTrap trap_;
    Speaker speaker_;
    std::vector<Key> arrived_;
    int quiet_ = 0;
    bool editing_ = false;
    // Where the line being edited starts, and how long it was last shown.
    int lineRow_ = 0, lineColumn_ = 0;
    std::size_t shownLength_ = 0;
};

} // namespace acidbase
