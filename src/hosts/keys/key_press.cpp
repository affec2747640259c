#include "hosts/keys/key_press.hpp"

#include <optional>

#include "console/cp437.hpp"
#include "console/keys.hpp"

namespace acidbase::keys {
namespace {

bool between(Place p, Place first, Place last) { return p >= first && p <= last; }
int offset(Place p, Place first) { return static_cast<int>(p) - static_cast<int>(first); }

// An extended key's scan codes alone and with Shift, Ctrl and Alt; 0 where
// the PC has none (Ctrl+Alt+Del restarts it).
struct Codes {
    std::uint8_t plain, shift, ctrl, alt;
};

Codes cursorCodes(Place p)
{
    switch (p) {
    case Place::Home: return {scan::Home, scan::Home, scan::CtrlHome, 151};
    case Place::Up: return {scan::Up, scan::Up, 141, 152};
    case Place::PageUp: return {scan::PageUp, scan::PageUp, scan::CtrlPageUp, 153};
    case Place::Left: return {scan::Left, scan::Left, scan::CtrlLeft, 155};
    case Place::Right: return {scan::Right, scan::Right, scan::CtrlRight, 157};
    case Place::End: return {scan::End, scan::End, scan::CtrlEnd, 159};
    case Place::Down: return {scan::Down, scan::Down, 145, 160};
    case Place::PageDown: return {scan::PageDown, scan::PageDown, scan::CtrlPageDown, 161};
    case Place::Insert: return {scan::Insert, scan::Insert, 146, 162};
    default: return {scan::Delete, scan::Delete, 147, 163};
    }
}

Codes functionCodes(int n)  // 1-12
{
    if (n <= 10) {
        const auto i = static_cast<std::uint8_t>(n - 1);
        return {static_cast<std::uint8_t>(scan::F1 + i), static_cast<std::uint8_t>(84 + i), static_cast<std::uint8_t>(94 + i),
                static_cast<std::uint8_t>(104 + i)};
    }
    const auto i = static_cast<std::uint8_t>(n - 11);
    return {static_cast<std::uint8_t>(scan::F11 + i), static_cast<std::uint8_t>(135 + i), static_cast<std::uint8_t>(137 + i),
            static_cast<std::uint8_t>(139 + i)};
}

char lowerLetter(char32_t c)
{
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    return c >= 'a' && c <= 'z' ? static_cast<char>(c) : 0;
}

// Alt with a key that types: the letter keys by their place (by the letter
// where the host names no place), the digits, - and =.
std::optional<Key> altKey(const KeyPress& press, char place)
{
    const char letter = place != 0 ? place : lowerLetter(press.character);
    if (letter != 0) return extendedKey(letterScanCode(letter));
    const char32_t c = press.character;
    if (c >= '1' && c <= '9') return extendedKey(static_cast<std::uint8_t>(120 + (c - '1')));
    if (c == '0') return extendedKey(129);
    if (c == '-') return extendedKey(130);
    if (c == '=') return extendedKey(131);
    return std::nullopt;
}

// Ctrl with a key that types: a letter is its control code, by the letter the
// layout puts there (by the key's place in another script); five signs make
// codes 27-31, and 2 the extended key 3.
std::optional<Key> ctrlKey(const KeyPress& press, char place)
{
    const char letter = lowerLetter(press.character) != 0 ? lowerLetter(press.character) : place;
    if (letter != 0) return charKey(static_cast<std::uint8_t>(letter - 'a' + 1));
    switch (press.character) {
    case '[': case '{': return charKey(27);
    case '\\': case '|': return charKey(28);
    case ']': case '}': return charKey(29);
    case '6': case '^': return charKey(30);
    case '-': case '_': return charKey(31);
    case '2': case '@': return extendedKey(3);
    default: return std::nullopt;
    }
}

} // namespace

Meaning translate(const KeyPress& press, std::vector<Key>& into)
{
    const Place p = press.place;
    // AltGr types characters: with it, Ctrl and Alt do not make a key of
    // their own (AltGr is Ctrl+Alt on some systems).
    const bool altGraph = press.has(AltGraph);
    const bool ctrl = press.has(Ctrl) && !altGraph;
    const bool alt = press.has(Alt) && !altGraph;
    const bool shift = press.has(Shift);

    if (p == Place::Modifier) {
        // Holding Shift through a page must not end every wait on it.
        if (!press.repeat) into.push_back(Key{});
        return Meaning::Keys;
    }
    if (p == Place::Enter) {
        // Either Alt: AltGr types nothing on Enter.
        if (press.has(Alt) || altGraph) return press.repeat ? Meaning::Keys : Meaning::ToggleFullscreen;
        into.push_back(charKey(13));
        return Meaning::Keys;
    }
    if (p == Place::Pause || p == Place::Break) {
        into.push_back(ctrl || p == Place::Break ? ctrlBreakKey : Key{});
        return Meaning::Keys;
    }
    const bool function = between(p, Place::F1, Place::F12), cursor = between(p, Place::Home, Place::Delete);
    if (function || cursor) {
        // The keypad gives the same codes when it does not type a digit.
        if (cursor && press.keypad && press.character != 0) return Meaning::Character;
        const Codes codes = function ? functionCodes(1 + offset(p, Place::F1)) : cursorCodes(p);
        const std::uint8_t code = alt ? codes.alt : ctrl ? codes.ctrl : shift ? codes.shift : codes.plain;
        const bool restart = p == Place::Delete && alt && ctrl;
        into.push_back(restart ? Key{} : extendedKey(code));
        return Meaning::Keys;
    }
    switch (p) {
    case Place::Escape: into.push_back(charKey(27)); return Meaning::Keys;
    case Place::Backspace: into.push_back(charKey(8)); return Meaning::Keys;
    case Place::Tab: into.push_back(shift ? extendedKey(scan::ShiftTab) : charKey(9)); return Meaning::Keys;
    default: break;
    }
    if (ctrl || alt) {
        const char place = between(p, Place::A, Place::Z) ? static_cast<char>('a' + offset(p, Place::A)) : 0;
        const std::optional<Key> key = alt ? altKey(press, place) : ctrlKey(press, place);
        into.push_back(key.value_or(Key{}));
        return Meaning::Keys;
    }
    return Meaning::Character;
}

bool rightAltTypesItsOwn(char32_t unshifted, char32_t typed)
{
    const auto fold = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    return typed != 0 && fold(typed) != fold(unshifted);
}

void typed(char32_t character, std::vector<Key>& into)
{
    const auto code = unicodeToCp437(character);
    if (code && *code >= 32 && *code != 127) into.push_back(charKey(*code));
}

} // namespace acidbase::keys
