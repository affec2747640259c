#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/host.hpp"

namespace acidbase::web {

// A browser keydown as the page hands it over: KeyboardEvent.code (the key's
// place on the keyboard), the one character KeyboardEvent.key gives (0 when
// it names a key instead, such as "Enter" or "Dead"), and the modifiers.
struct BrowserKey {
    std::string code;
    char32_t character = 0;
    enum Flag : unsigned { Ctrl = 1, Alt = 2, Shift = 4, AltGraph = 8, Repeat = 16, Meta = 32 };
    unsigned flags = 0;
    bool has(Flag f) const { return (flags & f) != 0; }
};

enum class KeyAction { None, ToggleFullscreen };

// Appends the console keys that one keydown gives to `into`: characters in
// code page 437 as the layout typed them, Ctrl with a letter 1-26, extended
// keys as code 0 and their PC scan code, a modifier or lock key alone as the
// empty key (not on repeats).
KeyAction translateKey(const BrowserKey& key, std::vector<Key>& into);

} // namespace acidbase::web
