/*
 * Finds a letter's scan code from its place in its keyboard row, in either case.
 */
#include "console/keys.hpp"

#include <cctype>
#include <string_view>

namespace acidbase {

std::uint8_t letterScanCode(char letter)
{
    static constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    // Codes run on within a row: 's' is at index 1 of the second, giving 30 + 1 = 31.
    static constexpr std::uint8_t firstCode[] = {16, 30, 44};
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (int r = 0; r < 3; ++r)
        if (auto at = rows[r].find(lower); at != std::string_view::npos) return static_cast<std::uint8_t>(firstCode[r] + at);
    return 0;
}

} // namespace acidbase
