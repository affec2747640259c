#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/terminal/key_decoder.hpp"

namespace acidbase::terminal {

// What the terminal announced when asked once at start.
struct Abilities {
    bool kittyKeyboard = false;  // answered the keyboard flags query
    bool kittyGraphics = false;  // answered the graphics query with OK
    bool sixel = false;          // device attributes list sixel graphics
    int cellWidth = 0, cellHeight = 0;  // pixels of a cell; 0 when unknown
};

// How long to wait for the sentinel's reply before taking silence for "nothing".
inline constexpr auto probeTimeout = std::chrono::milliseconds(500);

// Reads one reply into `into`; true when it is the sentinel's (the end).
bool readReply(const TerminalReply& reply, Abilities& into);
// A kitty graphics answer about image `id`: true for OK, false for an
// error; nullopt when the reply is none.
std::optional<bool> graphicsAnswer(const TerminalReply& reply, int id);


enum class Graphics { Cells, Kitty, Sixel };

// The method to draw graphics pages with: the override (ACIDBASE_GRAPHICS:
// "kitty", "sixel" or "cells") when it names one, else cells inside tmux or
// screen, which pass neither protocol through reliably, else the best the
// terminal announced. Null pointers are unset variables.
struct Environment {
    const char* graphics = nullptr;  // ACIDBASE_GRAPHICS
    const char* tmux = nullptr;      // TMUX
    const char* sty = nullptr;       // STY
    const char* term = nullptr;      // TERM
};
Graphics chooseGraphics(const Abilities& abilities, const Environment& env);

// The questions, in one write: keyboard flags, a graphics query for a 1x1
// image that is never stored, the cell size in pixels, and last the device
// attributes, which every terminal answers, as the sentinel. The graphics
// query only where its answer decides the method, and never inside a
// multiplexer (tmux shows and keeps a string it does not know as the pane's
// title); the cell size only where pictures may be drawn.
std::string probeQueryFor(const Environment& env);
// The override alone, when it names a method.
std::optional<Graphics> graphicsOverride(const char* value);
bool insideMultiplexer(const Environment& env);

} // namespace acidbase::terminal
