#include "hosts/window/key_events.hpp"

#include <optional>

#include "console/cp437.hpp"
#include "console/keys.hpp"

namespace acidbase::window {
namespace {

bool isModifierAlone(SDL_Scancode code)
{
    switch (code) {
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: case SDL_SCANCODE_MODE:
    case SDL_SCANCODE_CAPSLOCK: case SDL_SCANCODE_NUMLOCKCLEAR: case SDL_SCANCODE_SCROLLLOCK:
        return true;
    default:
        return false;
    }
}

// The cursor block and the keypad without Num Lock give the same codes.
std::optional<std::uint8_t> cursorKeyScan(SDL_Scancode code, bool numLock)
{
    switch (code) {
    case SDL_SCANCODE_HOME: return scan::Home;
    case SDL_SCANCODE_UP: return scan::Up;
    case SDL_SCANCODE_PAGEUP: return scan::PageUp;
    case SDL_SCANCODE_LEFT: return scan::Left;
    case SDL_SCANCODE_RIGHT: return scan::Right;
    case SDL_SCANCODE_END: return scan::End;
    case SDL_SCANCODE_DOWN: return scan::Down;
    case SDL_SCANCODE_PAGEDOWN: return scan::PageDown;
    case SDL_SCANCODE_INSERT: return scan::Insert;
    case SDL_SCANCODE_DELETE: return scan::Delete;
    default: break;
    }
    if (numLock) return std::nullopt;  // the keypad types digits then
    switch (code) {
    case SDL_SCANCODE_KP_7: return scan::Home;
    case SDL_SCANCODE_KP_8: return scan::Up;
    case SDL_SCANCODE_KP_9: return scan::PageUp;
    case SDL_SCANCODE_KP_4: return scan::Left;
    case SDL_SCANCODE_KP_6: return scan::Right;
    case SDL_SCANCODE_KP_1: return scan::End;
    case SDL_SCANCODE_KP_2: return scan::Down;
    case SDL_SCANCODE_KP_3: return scan::PageDown;
    case SDL_SCANCODE_KP_0: return scan::Insert;
    case SDL_SCANCODE_KP_PERIOD: return scan::Delete;
    default: return std::nullopt;
    }
}

std::optional<int> functionKeyNumber(SDL_Scancode code)
{
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return 1 + (code - SDL_SCANCODE_F1);
    return std::nullopt;
}

} // namespace

KeyTranslator::Action KeyTranslator::translate(const SDL_Event& event, std::vector<Key>& into)
{
    if (event.type == SDL_KEYDOWN) return keyDown(event.key, into);
    if (event.type == SDL_TEXTINPUT) textInput(event.text.text, into);
    return Action::None;
}

KeyTranslator::Action KeyTranslator::keyDown(const SDL_KeyboardEvent& key, std::vector<Key>& into)
{
    const SDL_Scancode code = key.keysym.scancode;
    const Uint16 mod = key.keysym.mod;
    // AltGr (Right Alt, with Ctrl on some systems) types characters: its
    // keys are left to the text that follows.
    const bool altGr = (mod & (KMOD_RALT | KMOD_MODE)) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0 && !altGr;
    const bool alt = (mod & KMOD_LALT) != 0;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    textTaken_ = true;

    if (isModifierAlone(code)) {
        // Holding Shift through a page must not end every wait on it.
        if (!key.repeat) into.push_back(Key{});
        return Action::None;
    }
    if (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER || code == SDL_SCANCODE_RETURN2) {
        if (mod & KMOD_ALT) return key.repeat ? Action::None : Action::ToggleFullscreen;
        into.push_back(charKey(13));
        return Action::None;
    }
    if (code == SDL_SCANCODE_PAUSE) {
        if (ctrl) into.push_back(ctrlBreakKey);
        return Action::None;
    }
    if (const auto n = functionKeyNumber(code)) {
        into.push_back(functionKey(*n));
        return Action::None;
    }
    if (const auto scanCode = cursorKeyScan(code, (mod & KMOD_NUM) != 0)) {
        into.push_back(extendedKey(ctrl ? ctrlScanCode(*scanCode) : *scanCode));
        return Action::None;
    }
    switch (code) {
    case SDL_SCANCODE_ESCAPE: into.push_back(charKey(27)); return Action::None;
    case SDL_SCANCODE_BACKSPACE: into.push_back(charKey(8)); return Action::None;
    case SDL_SCANCODE_TAB: into.push_back(shift ? extendedKey(scan::ShiftTab) : charKey(9)); return Action::None;
    default: break;
    }
    if (ctrl || alt) {
        // Ctrl with a letter is its control code, by the letter the layout
        // puts there; Alt with a letter the scan code of the key itself.
        const SDL_Keycode sym = key.keysym.sym;
        if (ctrl && sym >= SDLK_a && sym <= SDLK_z)
            into.push_back(charKey(static_cast<std::uint8_t>(sym - SDLK_a + 1)));
        else if (alt && !ctrl && code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
            into.push_back(extendedKey(letterScanCode(static_cast<char>('a' + (code - SDL_SCANCODE_A)))));
        return Action::None;
    }
    // A character key: its character comes as text.
    textTaken_ = false;
    return Action::None;
}

void KeyTranslator::textInput(const char* utf8, std::vector<Key>& into)
{
    if (textTaken_) {
        textTaken_ = false;
        return;
    }
    std::string_view text(utf8);
    while (const auto c = decodeUtf8(text)) {
        const auto code = unicodeToCp437(*c);
        if (code && *code >= 32 && *code != 127) into.push_back(charKey(*code));
    }
}

} // namespace acidbase::window
