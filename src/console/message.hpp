#pragma once
// The one way a message reaches the standard error. Whatever comes from
// outside the program (an argument, a file name, TERM, a display's name, a
// library's error text) is passed through `outside` where the message is
// put together, so that no name can split the line, reach the terminal as
// a command, or make a line of a hundred kilobytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace acidbase::message {

// The most characters an outside string is shown with; a longer one is cut
// there and ends in "…".
inline constexpr std::size_t outsideLimit = 200;

// `text` as a message shows it: control characters, bytes that are not
// UTF-8 and backslashes escaped (\n, \x1b, \\), then cut to outsideLimit
// characters (an escape is never cut in two).
std::string outside(std::string_view text);

// The bytes `say` writes: "acidbase: ", the line, a newline. A control
// character still in the line (an outside string that was not passed
// through `outside`) is escaped all the same, and a line longer than
// lineLimit characters is cut, so that the result is always one line.
inline constexpr std::size_t lineLimit = 1000;
std::string lineOf(std::string_view line);

// Writes the line to the standard error at once; false if it was not taken.
bool say(std::string_view line);

} // namespace acidbase::message
