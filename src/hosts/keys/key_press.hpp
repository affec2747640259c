#pragma once
#include <cstdint>
#include <vector>

#include "console/host.hpp"

namespace acidbase::keys {

// Where a key is on the keyboard, as far as its meaning depends on it. Each
// host names its keys in its own codes and maps them onto these; every key
// it does not name here is `Other`.
enum class Place : std::uint8_t {
    Other,     // a key that types its character, or nothing
    Modifier,  // Shift, Ctrl, Alt, AltGr, the locks, and any key a PC lacks: a key that gives none
    Enter,
    Escape,
    Backspace,
    Tab,
    Pause,  // Pause/Break: Break with Ctrl
    Break,  // a key that is Break itself
    Home, Up, PageUp, Left, Right, End, Down, PageDown, Insert, Delete,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
};

// F1..F12.
constexpr Place functionKeyPlace(int n) { return static_cast<Place>(static_cast<int>(Place::F1) + n - 1); }
// The letter keys by their place on a US keyboard, 'a'..'z'.
constexpr Place letterPlace(char letter) { return static_cast<Place>(static_cast<int>(Place::A) + (letter - 'a')); }

enum Modifier : unsigned { Ctrl = 1, Alt = 2, Shift = 4, AltGraph = 8 };

// One key going down, as any host can describe it.
struct KeyPress {
    Place place = Place::Other;
    // A cursor key of the keypad, which with Num Lock types a digit instead.
    bool keypad = false;
    // What the key types with the layout and modifiers, as far as the host
    // knows at the press; 0 when it types nothing or the host learns it later.
    char32_t character = 0;
    unsigned modifiers = 0;  // Modifier bits
    bool repeat = false;     // held down
    bool has(Modifier m) const { return (modifiers & m) != 0; }
};

enum class Meaning {
    Keys,               // its keys, if any, are given
    Character,          // it types: the character it makes is its key (see `typed`)
    ToggleFullscreen,   // Alt+Enter: the host's, not the console's
};

// Appends the console keys a press gives to `into`, with the PC's codes: a
// modifier or lock key alone as the empty key (not on repeats), extended keys
// as code 0 and their scan code (the function and cursor keys alone and with
// Shift, Ctrl or Alt), Ctrl with a letter 1-26 and with [ \ ] 6 - the codes
// 27-31, Alt with a letter, a digit, - or = its own extended key. Alt counts
// before Ctrl, as the PC's keyboard routine reads them. A combination the PC
// has no code for is the empty key: a key went down. A key that types is left
// to `typed`, with the character the host has for it.
Meaning translate(const KeyPress& press, std::vector<Key>& into);

// Right Alt is AltGr only where the layout gives it characters of its own:
// with this key it typed `typed`, which is not what the key types without it
// (`unshifted`, a capital of it counting as the same). Elsewhere it is Alt.
bool rightAltTypesItsOwn(char32_t unshifted, char32_t typed);

// A typed character as its key in code page 437; nothing for a character the
// code page lacks or a control character.
void typed(char32_t character, std::vector<Key>& into);

} // namespace acidbase::keys
