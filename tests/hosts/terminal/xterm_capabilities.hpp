#pragma once
#include "hosts/terminal/capabilities.hpp"

namespace acidbase::terminal {

// The sequences of an xterm-class terminal with the given colours and
// glyphs, as the painter's tests write to: what most terminals today
// understand.
Capabilities xtermCapabilities(ColourMode colours = ColourMode::TrueColour, GlyphSet glyphs = GlyphSet::Unicode);

} // namespace acidbase::terminal
