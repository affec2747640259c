#pragma once
#include <sys/ioctl.h>

#include <functional>

#include "console/clock.hpp"
#include "console/host.hpp"
#include "hosts/audio/audio_output.hpp"
#include "hosts/terminal/terminal_probe.hpp"
#include "hosts/terminal/terminal_session.hpp"

namespace acidbase::terminal {

// Whether the terminal named by TERM is one the host can run on; when it
// is not, runOnTerminal says why in one line and writes nothing else.
bool terminalDescribed();

// Runs `program` on the terminal of standard input and output, and gives the
// terminal back exactly as it was on every way out. Returns the program's
// status, or 2 after a one-line message when there is no terminal.
// `audio`, when given, plays the speaker.
int runOnTerminal(const std::function<int(Host&)>& program, audio::AudioOutput* audio = nullptr);

// The decisions the host makes from what it learns of the terminal.

// The modes the terminal's answers switch on: the kitty keyboard protocol
// where announced; with kitty pictures, the picture deleted on the way out
// and what ends one cut short between its chunks.
ExtraModes modesFor(Graphics method, bool kittyKeyboard);

// poll()'s timeout from `now` to `until`: whole milliseconds rounded up, so
// that a wait never ends before its time; -1 (none) for forever.
int pollTimeout(Nanos now, Nanos until);

// Whether the answers to the start-up question are still awaited at `now`
// (so that Esc alone may be an answer's first byte and waits longer): from
// the question until its last answer comes, for as long as the decoder waits
// for an answer's next byte after the question or after the last byte that
// was an answer's (`answeredAt`; answers may come a byte at a time). Keys
// typed meanwhile do not keep it: a terminal that never answers does not
// make Esc slow.
bool startAnswersAwaited(bool lastAnswerPending, Nanos askedAt, Nanos answeredAt, Nanos now);

// A cell's size in pixels: from the terminal's own pixel size where it gives
// a plausible one, else from what it answered at start (0 when unknown).
struct CellSize {
    int width = 0, height = 0;
    friend bool operator==(const CellSize&, const CellSize&) = default;
};
CellSize cellSizeOf(const winsize& ws, int columns, int rows, const Abilities& answered);

} // namespace acidbase::terminal
