/*
 * Turns one browser keydown into console keys. The key's code is first matched to a place on the
 * keyboard, then the typed character, the modifiers and the repeat flag join it in one press,
 * which the shared key translation judges. Its verdict either asks the caller to toggle
 * fullscreen, has the typed character appended, or needs nothing further. Nothing is remembered
 * between calls.
 */
#include "hosts/web/browser_keys.hpp"

#include <string_view>

#include "hosts/keys/key_press.hpp"

namespace acidbase::web {
namespace {

using keys::Place;

struct Named {
    std::string_view code;
    Place place;
    // Tells keys with the same place apart: Home and Numpad7 both give Place::Home, and only
    // Numpad7 sets this.
    bool keypad = false;
};

// KeyboardEvent.code of the keys whose meaning does not come from what
// they type.
constexpr Named named[] = {
    {"ShiftLeft", Place::Modifier},   {"ShiftRight", Place::Modifier}, {"ControlLeft", Place::Modifier},
    {"ControlRight", Place::Modifier}, {"AltLeft", Place::Modifier},   {"AltRight", Place::Modifier},
    {"MetaLeft", Place::Modifier},    {"MetaRight", Place::Modifier},  {"OSLeft", Place::Modifier},
    {"OSRight", Place::Modifier},     {"CapsLock", Place::Modifier},   {"NumLock", Place::Modifier},
    {"ScrollLock", Place::Modifier},
    {"Enter", Place::Enter},          {"NumpadEnter", Place::Enter},   {"Escape", Place::Escape},
    {"Backspace", Place::Backspace},  {"Tab", Place::Tab},             {"Pause", Place::Pause},
    {"Cancel", Place::Break},
    {"Home", Place::Home},            {"ArrowUp", Place::Up},          {"PageUp", Place::PageUp},
    {"ArrowLeft", Place::Left},       {"ArrowRight", Place::Right},    {"End", Place::End},
    {"ArrowDown", Place::Down},       {"PageDown", Place::PageDown},   {"Insert", Place::Insert},
    {"Delete", Place::Delete},
    {"Numpad7", Place::Home, true},   {"Numpad8", Place::Up, true},    {"Numpad9", Place::PageUp, true},
    {"Numpad4", Place::Left, true},   {"Numpad6", Place::Right, true}, {"Numpad1", Place::End, true},
    {"Numpad2", Place::Down, true},   {"Numpad3", Place::PageDown, true}, {"Numpad0", Place::Insert, true},
    {"NumpadDecimal", Place::Delete, true},
};

constexpr std::string_view functionKeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};

keys::KeyPress placeOf(std::string_view code)
{
    keys::KeyPress press;
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
        // The length test above makes code[3] valid. For "KeyQ" the sum 'Q' - 'A' + 'a' hands
        // letterPlace a lower-case 'q', whatever character the layout types there.
        press.place = keys::letterPlace(static_cast<char>(code[3] - 'A' + 'a'));
        return press;
    }
    for (int n = 1; n <= 12; ++n)
        if (code == functionKeys[n - 1]) press.place = keys::functionKeyPlace(n);
    for (const Named& k : named)
        if (code == k.code) {
            press.place = k.place;
            press.keypad = k.keypad;
        }
    // A code found in none of the tables, such as "Digit1", leaves with the default place, so the
    // character added later has to give its meaning.
    return press;
}

} // namespace

KeyAction translateKey(const BrowserKey& key, std::vector<Key>& into)
{
    keys::KeyPress press = placeOf(key.code);
    // A key the browser cannot name that types nothing (some on-screen
    // keyboards) is still a key pressed.
    if (key.code.empty() && key.character == 0) press.place = Place::Modifier;
    // The Num Lock state shows only in what the keypad types.
    press.character = key.character;
    // The browser's flags and the modifiers in keys are separate sets, so each is carried over by
    // name. Meta is not carried over.
    if (key.has(BrowserKey::Ctrl)) press.modifiers |= keys::Ctrl;
    if (key.has(BrowserKey::Alt)) press.modifiers |= keys::Alt;
    if (key.has(BrowserKey::Shift)) press.modifiers |= keys::Shift;
    if (key.has(BrowserKey::AltGraph)) press.modifiers |= keys::AltGraph;
    press.repeat = key.has(BrowserKey::Repeat);

    switch (keys::translate(press, into)) {
    case keys::Meaning::ToggleFullscreen: return KeyAction::ToggleFullscreen;
    // For this verdict the character is still to be added, and typed appends it to the same vector
    // that translate was given.
    case keys::Meaning::Character: keys::typed(key.character, into); break;
    case keys::Meaning::Keys: break;
    }
    return KeyAction::None;
}

} // namespace acidbase::web
