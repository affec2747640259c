#pragma once
#include <string>
#include <string_view>

namespace acidbase::test {

// `text` as one word of a shell command, whatever it holds (a checkout's
// path may have spaces, quotes or "$"): in single quotes, each of its own
// single quotes closed, escaped and opened again.
inline std::string shellWord(std::string_view text)
{
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace acidbase::test
