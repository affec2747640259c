#pragma once
#include <functional>

#include "console/console.hpp"

namespace acidbase::test {

// Runs `body` on `console`: the status the program ended with, or -1 when
// `body` returned.
inline int endStatus(Console& console, const std::function<void(Console&)>& body)
{
    try {
        body(console);
    } catch (const ProgramEnd& end) {
        return end.status;
    }
    return -1;
}

} // namespace acidbase::test
