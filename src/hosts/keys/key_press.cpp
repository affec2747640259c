#include "hosts/keys/key_press.hpp"

#include "console/cp437.hpp"
#include "console/keys.hpp"

namespace acidbase::keys {
namespace {

bool between(Place p, Place first, Place last) { return p >= first && p <= last; }
int offset(Place p, Place first) { return static_cast<int>(p) - static_cast<int>(first); }

std::uint8_t cursorScanCode(Place p)
{
    switch (p) {
    case Place::Home: return scan::Home;
    case Place::Up: return scan::Up;
    case Place::PageUp: return scan::PageUp;
    case Place::Left: return scan::Left;
    case Place::Right: return scan::Right;
    case Place::End: return scan::End;
    case Place::Down: return scan::Down;
    case Place::PageDown: return scan::PageDown;
    case Place::Insert: return scan::Insert;
    default: return scan::Delete;
    }
}

char lowerLetter(char32_t c)
{
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    return c >= 'a' && c <= 'z' ? static_cast<char>(c) : 0;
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
        if (ctrl || p == Place::Break) into.push_back(ctrlBreakKey);
        return Meaning::Keys;
    }
    if (between(p, Place::F1, Place::F12)) {
        into.push_back(functionKey(1 + offset(p, Place::F1)));
        return Meaning::Keys;
    }
    if (between(p, Place::Home, Place::Delete)) {
        // The keypad gives the same codes when it does not type a digit.
        if (press.keypad && press.character != 0) return Meaning::Character;
        const std::uint8_t code = cursorScanCode(p);
        into.push_back(extendedKey(ctrl ? ctrlScanCode(code) : code));
        return Meaning::Keys;
    }
    switch (p) {
    case Place::Escape: into.push_back(charKey(27)); return Meaning::Keys;
    case Place::Backspace: into.push_back(charKey(8)); return Meaning::Keys;
    case Place::Tab: into.push_back(press.has(Shift) ? extendedKey(scan::ShiftTab) : charKey(9)); return Meaning::Keys;
    default: break;
    }
    if (ctrl || alt) {
        // Ctrl with a letter is its control code, by the letter the layout
        // puts there (by the key's place in another script); Alt with a
        // letter the scan code of the key itself.
        const char place = between(p, Place::A, Place::Z) ? static_cast<char>('a' + offset(p, Place::A)) : 0;
        if (ctrl) {
            const char letter = lowerLetter(press.character) != 0 ? lowerLetter(press.character) : place;
            if (letter != 0) into.push_back(charKey(static_cast<std::uint8_t>(letter - 'a' + 1)));
        } else if (place != 0) {
            into.push_back(extendedKey(letterScanCode(place)));
        }
        return Meaning::Keys;
    }
    return Meaning::Character;
}

void typed(char32_t character, std::vector<Key>& into)
{
    const auto code = unicodeToCp437(character);
    if (code && *code >= 32 && *code != 127) into.push_back(charKey(*code));
}

} // namespace acidbase::keys
