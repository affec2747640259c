#pragma once
#include <functional>

#include "console/host.hpp"
#include "hosts/audio/audio_output.hpp"

namespace acidbase::terminal {

// Runs `program` on the terminal of standard input and output, and gives the
// terminal back exactly as it was on every way out. Returns the program's
// status, or 2 after a one-line message when there is no terminal.
// `audio`, when given, plays the speaker.
// Whether the terminal named by TERM is one the host can run on; when it
// is not, runOnTerminal says why in one line and writes nothing else.
bool terminalDescribed();

int runOnTerminal(const std::function<int(Host&)>& program, audio::AudioOutput* audio = nullptr);

} // namespace acidbase::terminal
