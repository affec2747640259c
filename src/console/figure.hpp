#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace acidbase {

// One command of a figure string: a relative move (u d l r e f g h), an
// absolute move (m x,y), the no-draw prefix (b) or a colour (c n).
struct FigureCommand {
    enum class Kind { Move, MoveTo, NoDraw, Colour };
    Kind kind;
    int dx = 0, dy = 0;  // Move: the direction, each -1, 0 or +1
    int n = 0;           // Move: distance; MoveTo: x; Colour: colour number
    int y = 0;           // MoveTo: y
    friend bool operator==(const FigureCommand&, const FigureCommand&) = default;
};

// The commands in order. Where the reader meets something it does not know
// it stops: what came before is kept, and only that is drawn.
struct FigureProgram {
    std::vector<FigureCommand> commands;
};

// Numbers above this are not read; a distance or coordinate that large
// cannot come from a figure of a 640x350 screen.
inline constexpr int figureNumberLimit = 32767;

FigureProgram readFigure(std::string_view text);

} // namespace acidbase
