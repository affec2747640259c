/*
 * Carries out the scripts' text, drawing, key, timing and sound calls on top of a Host. Drawing
 * calls change the Screen and finish in stepDone, which presents it and normally polls, so a menu
 * key handler can run between two script steps. Incoming keys pass through captureKeys, which
 * shares them out between the menu key trap, the queue and the typed-ahead overflow. Waits sleep
 * in the host and take keys in a loop until their condition holds. The program ends by throwing
 * ProgramEnd, also when the host reports that the display has gone.
 */
#include "console/console.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "console/cp437.hpp"
#include "console/line_number.hpp"

namespace acidbase {

// from_chars accepts no leading space or plus sign, and the end check refuses anything left over:
// "10" gives 10, while "", "+3", "2x" and "11" give an empty result.
std::optional<int> readPace(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 1 || value > 10) return std::nullopt;
    return value;
}

// The members are initialised in their declared order, so clock_ gets the pace after clamping. The
// speaker is attached in the body, when it is fully built.
Console::Console(Host& host, ConsoleOptions options)
    : host_(host), options_(clamped(options)), clock_(options_.pace)
{
    screen_.setSteadyBlink(options_.steadyBlink);
    host_.attachSpeaker(speaker_);
}

// Brings a pace of 0 up to 1 and one of 25 down to 10. PacedClock divides by the pace, so zero
// must never reach it.
ConsoleOptions Console::clamped(ConsoleOptions options)
{
    options.pace = std::clamp(options.pace, 1, 10);
    return options;
}

// The host was given the speaker member itself, so it has to let go before that member is
// destroyed.
Console::~Console()
{
    host_.detachSpeaker();
}

// Inside asOneStep quiet_ is above zero: the screen is still shown, but no menu key handler can
// cut in between the writes.
void Console::stepDone()
{
    show();
    if (quiet_ == 0) pollEvents();
}

void Console::setMode(ScreenMode mode) { screen_.setMode(mode); stepDone(); }
void Console::setColor(int foreground) { screen_.setColor(foreground); stepDone(); }
void Console::setColor(int foreground, int background) { screen_.setColor(foreground, background); stepDone(); }
void Console::clear() { screen_.clear(); stepDone(); }
void Console::locate(int row) { screen_.locate(row); stepDone(); }
void Console::locate(int row, int column) { screen_.locate(row, column); stepDone(); }
void Console::locate(int row, int column, int visible, int start, int stop)
{
    screen_.locate(row, column, visible, start, stop);
    stepDone();
}
// The conversion comes first, so text with a character outside the code page throws before
// anything is printed.
void Console::printText(std::string_view text) { screen_.printText(utf8ToCp437(text)); stepDone(); }
void Console::printLine(std::string_view text) { screen_.printLine(utf8ToCp437(text)); stepDone(); }
void Console::drawBox(int x1, int y1, int x2, int y2, int colour) { screen_.drawBox(x1, y1, x2, y2, colour); stepDone(); }
void Console::drawFigure(std::string_view commands) { screen_.drawFigure(commands); stepDone(); }

// The result says whether anything arrived at all, including keys the trap swallowed or the loop
// dropped; sleepSeconds relies on that to end on any key.
bool Console::captureKeys()
{
    arrived_.clear();
    follow(host_.takeKeys(arrived_));
    for (const Key& key : arrived_) {
        if (trap_.swallow(key)) continue;
        if (key.empty()) continue;                         // a modifier alone
        if (key == ctrlBreakKey && !editing_) continue;    // only the line editor answers it
        // Keys beyond the queue wait behind it while a line is edited, so a
        // pasted line reaches the editor whole; otherwise they are lost, and
        // never without a sign.
        if (typedAhead_.empty() && queue_.push(key)) continue;
        // Once one key waits in typedAhead_, later ones must join it there even if the queue has
        // room again, or they would overtake it.
        if (editing_ && typedAhead_.size() < typedAheadLimit) {
            typedAhead_.push_back(key);
            continue;
        }
        host_.bell();
    }
    return !arrived_.empty();
}

// Taking a key frees a place in the queue, which is refilled from the front of typedAhead_ so that
// the typing order is kept.
Key Console::takeQueued()
{
    Key key = queue_.pop();
    while (!typedAhead_.empty() && queue_.push(typedAhead_.front())) typedAhead_.pop_front();
    return key;
}

void Console::wait(Nanos deadline) { follow(host_.waitUntil(deadline)); }

// A display that has gone ends the program wherever it is.
void Console::follow(HostStatus status)
{
    if (status.displayGone) endProgram(status.exitStatus);
}

// Capturing first lets a menu key that has just arrived fire in this same poll.
void Console::pollEvents()
{
    captureKeys();
    trap_.fire();
}

void Console::armMenuKeyTrap(Key key, std::function<void()> handler)
{
    trap_.arm(std::move(key), std::move(handler));
    stepDone();
}

void Console::enableMenuKeyTrap()
{
    trap_.enable();
    stepDone();
}

// Does not wait for a key. The key is taken before stepDone, so a handler run by that poll cannot
// read it first.
Key Console::readKey()
{
    captureKeys();
    Key key = takeQueued();
    stepDone();
    return key;
}

// A pending but suspended trap does not count, and the handler is not run here; that is left to
// the next poll.
void Console::awaitKey()
{
    for (;;) {
        captureKeys();
        if (!queue_.empty() || (trap_.pending() && !trap_.suspended())) return;
        wait(forever);
    }
}

// Zero waits for a key without a time limit, and a negative value only does the closing step.
void Console::sleepSeconds(std::int32_t seconds)
{
    if (seconds < 0) {
        stepDone();
        return;
    }
    // Keys that went down before the wait began do not end it.
    captureKeys();
    // Converts at 18.2 ticks a second, rounded to the nearest: 1 second gives 187 / 10 = 18 ticks,
    // 4 seconds give 733 / 10 = 73.
    const std::int64_t ticks = (static_cast<std::int64_t>(seconds) * 182 + 5) / 10;
    // Counts from the start of the current tick, so the wait can be up to one tick shorter than
    // its full count.
    const Nanos deadline = seconds == 0 ? forever : clock_.startOfTick(clock_.ticksAt(now()) + ticks);
    while (now() < deadline) {
        wait(deadline);
        if (captureKeys()) break;
    }
    stepDone();
}

void Console::waitForSpeaker()
{
    // Played out once fewer than two of the lesson's steps are left; keys
    // are taken meanwhile but do not end the wait.
    const Nanos until = startOfStep(speaker_.playedOutAt(stepsAt(now())) - clock_.speakerSteps(1));
    while (now() < until) {
        wait(until);
        captureKeys();
    }
}

// Sixty steps of about 1.716 ms make roughly 0.103 s, against the 0.1 s of an exact twentieth
// note.
void Console::restTwentieth()
{
    // One twentieth note at tempo 120.
    speaker_.add(stepsAt(now()), clock_.speakerSteps(60), 0);
    waitForSpeaker();
    stepDone();
}

// Waits for earlier sound to play out first, so tones follow one another. A length of zero or less
// silences the speaker instead.
void Console::tone(int frequency, float ticks)
{
    waitForSpeaker();
    if (ticks <= 0.0f) {
        speaker_.silence(stepsAt(now()));
    } else {
        // The halving drops the remainder: 1 tick gives 22 + 11 = 33 steps, half a tick gives 11 +
        // 5 = 16. The pace then multiplies the sum.
        const auto r = static_cast<std::int64_t>(std::lround(22.0 * static_cast<double>(ticks)));
        speaker_.add(stepsAt(now()), clock_.speakerSteps(r + r / 2), frequency);
    }
    stepDone();
}

// Never polls, so a menu key pressed during line editing stays with the trap until a later step
// fires it.
Key Console::nextTypedKey()
{
    for (;;) {
        captureKeys();
        if (!queue_.empty()) return takeQueued();
        wait(forever);
    }
}

// Turns an index in the line into a screen position, wrapping at the right edge. With 80 columns
// and a start in column 71, index 10 falls on column 1 of the next row; pendingAtEnd keeps it just
// past the edge of the row before, so a following newline does not skip a row.
void Console::placeInLine(std::size_t index, bool pendingAtEnd)
{
    const auto offset = static_cast<long>(lineColumn_ - 1) + static_cast<long>(index);
    int row = lineRow_ + static_cast<int>(offset / Screen::columns);
    int column = static_cast<int>(offset % Screen::columns) + 1;
    if (pendingAtEnd && index > 0 && column == 1) {
        --row;
        column = Screen::columns + 1;
    }
    screen_.placeCursor(row, column);
}

void Console::showLine(const LineEditor& editor)
{
    screen_.setTyping(false, editor.insertMode());
    screen_.placeCursor(lineRow_, lineColumn_);
    const std::uint64_t scrolled = screen_.scrolls();
    for (char ch : editor.text()) screen_.putChar(static_cast<std::uint8_t>(ch));
    // Blanks what is left of a longer earlier version: going from 8 characters to 5 writes three
    // spaces.
    for (std::size_t i = editor.text().size(); i < shownLength_; ++i) screen_.putChar(' ');
    // Typing past the bottom row scrolls the line up with the screen.
    lineRow_ -= static_cast<int>(screen_.scrolls() - scrolled);
    shownLength_ = editor.text().size();
    placeInLine(editor.cursor(), false);
    screen_.setTyping(true, editor.insertMode());
    show();
}

std::int16_t Console::inputInteger(std::string_view prompt)
{
    const std::string promptText = utf8ToCp437(prompt);
    // Set after the prompt is converted, so a bad prompt throws without leaving editing mode on.
    editing_ = true;
    for (;;) {
        screen_.printText(promptText);
        lineRow_ = screen_.cursor().row;
        lineColumn_ = screen_.cursor().column;
        shownLength_ = 0;
        LineEditor editor;
        showLine(editor);
        for (bool done = false; !done;) {
            switch (editor.feed(nextTypedKey())) {
            case LineEditor::Result::Edited: showLine(editor); break;
            case LineEditor::Result::Bell:
                // A Tab may have written some of its spaces before the limit.
                showLine(editor);
                host_.bell();
                break;
            case LineEditor::Result::Ignored: break;
            case LineEditor::Result::Done: done = true; break;
            case LineEditor::Result::Break: breakProgram();
            }
        }
        screen_.setTyping(false);
        // The cursor may stand in the middle of the text when Enter comes, so it moves to the end
        // before the newline.
        placeInLine(editor.text().size(), true);
        screen_.newline();
        const LineNumber number = readLineNumber(editor.text());
        if (number.kind == LineNumber::Kind::Value) {
            editing_ = false;
            stepDone();
            return number.value;
        }
        // The row under the line stays empty; the messages follow.
        screen_.newline();
        if (number.kind == LineNumber::Kind::Overflow) screen_.printLine("Overflow");
        if (number.kind == LineNumber::Kind::TypeMismatch) screen_.printLine("Type mismatch");
        screen_.printLine("Redo from start");
        show();
    }
}

void Console::breakProgram()
{
    screen_.setTyping(false);
    placeInLine(shownLength_, true);
    screen_.printText("*Break*");
    screen_.newline();
    screen_.printText("Hit any key to return to system");
    show();
    editing_ = false;
    trap_.disable();
    // A short pause, then only a key pressed after it ends the program.
    const Nanos pauseEnd = now() + clock_.lasting(std::chrono::milliseconds(500));
    while (now() < pauseEnd) {
        wait(pauseEnd);
        captureKeys();
    }
    // Both stores must be emptied, or a key typed before the pause ended would satisfy the wait
    // below.
    queue_.clear();
    typedAhead_.clear();
    nextTypedKey();
    endProgram(0);
}

void Console::handBack()
{
    speaker_.silence(stepsAt(now()));
    trap_.disable();
    screen_.handBack();
    show();
}

// Throwing lets the destructors between here and the program's start run, the console's own
// included.
void Console::endProgram(int status)
{
    handBack();
    throw ProgramEnd{status};
}

} // namespace acidbase
