#include "hosts/window/key_events.hpp"

#include <string_view>
#include <utility>

#include "console/utf8.hpp"
#include "hosts/keys/key_press.hpp"

namespace acidbase::window {
namespace {

using keys::Place;

struct Named {
    SDL_Scancode code;
    Place place;
    char32_t withNumLock = 0;  // what a keypad key types with Num Lock
};

// SDL's scan codes of the keys whose meaning does not come from what they type.
constexpr Named named[] = {
    {SDL_SCANCODE_LSHIFT, Place::Modifier},   {SDL_SCANCODE_RSHIFT, Place::Modifier},
    {SDL_SCANCODE_LCTRL, Place::Modifier},    {SDL_SCANCODE_RCTRL, Place::Modifier},
    {SDL_SCANCODE_LALT, Place::Modifier},     {SDL_SCANCODE_RALT, Place::Modifier},
    {SDL_SCANCODE_MODE, Place::Modifier},     {SDL_SCANCODE_CAPSLOCK, Place::Modifier},
    {SDL_SCANCODE_NUMLOCKCLEAR, Place::Modifier}, {SDL_SCANCODE_SCROLLLOCK, Place::Modifier},
    {SDL_SCANCODE_RETURN, Place::Enter},      {SDL_SCANCODE_RETURN2, Place::Enter},
    {SDL_SCANCODE_KP_ENTER, Place::Enter},    {SDL_SCANCODE_ESCAPE, Place::Escape},
    {SDL_SCANCODE_BACKSPACE, Place::Backspace}, {SDL_SCANCODE_TAB, Place::Tab},
    {SDL_SCANCODE_PAUSE, Place::Pause},
    {SDL_SCANCODE_HOME, Place::Home},         {SDL_SCANCODE_UP, Place::Up},
    {SDL_SCANCODE_PAGEUP, Place::PageUp},     {SDL_SCANCODE_LEFT, Place::Left},
    {SDL_SCANCODE_RIGHT, Place::Right},       {SDL_SCANCODE_END, Place::End},
    {SDL_SCANCODE_DOWN, Place::Down},         {SDL_SCANCODE_PAGEDOWN, Place::PageDown},
    {SDL_SCANCODE_INSERT, Place::Insert},     {SDL_SCANCODE_DELETE, Place::Delete},
    {SDL_SCANCODE_KP_7, Place::Home, U'7'},   {SDL_SCANCODE_KP_8, Place::Up, U'8'},
    {SDL_SCANCODE_KP_9, Place::PageUp, U'9'}, {SDL_SCANCODE_KP_4, Place::Left, U'4'},
    {SDL_SCANCODE_KP_6, Place::Right, U'6'},  {SDL_SCANCODE_KP_1, Place::End, U'1'},
    {SDL_SCANCODE_KP_2, Place::Down, U'2'},   {SDL_SCANCODE_KP_3, Place::PageDown, U'3'},
    {SDL_SCANCODE_KP_0, Place::Insert, U'0'}, {SDL_SCANCODE_KP_PERIOD, Place::Delete, U'.'},
};

keys::KeyPress pressOf(const SDL_Keysym& keysym)
{
    keys::KeyPress press;
    const SDL_Scancode code = keysym.scancode;
    // The layout's own character for the key, unshifted (its text, Shift
    // and dead keys included, comes after the press).
    if (keysym.sym >= 32 && (keysym.sym & SDLK_SCANCODE_MASK) == 0) press.character = static_cast<char32_t>(keysym.sym);
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) press.place = keys::letterPlace(static_cast<char>('a' + (code - SDL_SCANCODE_A)));
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) press.place = keys::functionKeyPlace(1 + (code - SDL_SCANCODE_F1));
    for (const Named& k : named)
        if (code == k.code) {
            press.place = k.place;
            press.keypad = k.withNumLock != 0;
            if (press.keypad) press.character = (keysym.mod & KMOD_NUM) != 0 ? k.withNumLock : 0;
        }
    const Uint16 mod = keysym.mod;
    if (mod & KMOD_CTRL) press.modifiers |= keys::Ctrl;
    if (mod & KMOD_ALT) press.modifiers |= keys::Alt;
    if (mod & KMOD_SHIFT) press.modifiers |= keys::Shift;
    // Mode switch is AltGr itself; Right Alt may be AltGr or Alt, which the
    // text that follows the press says (keyDown).
    if (mod & KMOD_MODE) press.modifiers |= keys::AltGraph;
    return press;
}

} // namespace

KeyTranslator::Action KeyTranslator::translate(const SDL_Event& event, std::vector<Key>& into)
{
    // A Right Alt press that no text followed was Alt.
    if (event.type != SDL_TEXTINPUT && rightAlt_) {
        const keys::KeyPress press = *std::exchange(rightAlt_, std::nullopt);
        keys::translate(press, into);
    }
    if (event.type == SDL_KEYDOWN) return keyDown(event.key, into);
    if (event.type == SDL_TEXTINPUT) textInput(event.text.text, into);
    return Action::None;
}

KeyTranslator::Action KeyTranslator::keyDown(const SDL_KeyboardEvent& key, std::vector<Key>& into)
{
    keys::KeyPress press = pressOf(key.keysym);
    press.repeat = key.repeat != 0;
    // Right Alt with a key that types: AltGr if the layout gives the key a
    // character of its own there, which only the text after the press shows;
    // else Alt. With any other key it is Alt.
    if ((key.keysym.mod & KMOD_RALT) != 0 && (key.keysym.mod & (KMOD_LALT | KMOD_MODE)) == 0) {
        keys::KeyPress asAltGraph = press;
        asAltGraph.modifiers |= keys::AltGraph;
        std::vector<Key> none;
        if (keys::translate(asAltGraph, none) == keys::Meaning::Character) {
            rightAlt_ = press;
            textTaken_ = false;
            return Action::None;
        }
    }
    const keys::Meaning meaning = keys::translate(press, into);
    // A key that gave its key itself (Ctrl or Alt with a letter, an extended
    // key...): the text SDL may send after it is not a key. A character
    // key's character comes as that text.
    textTaken_ = meaning != keys::Meaning::Character;
    return meaning == keys::Meaning::ToggleFullscreen ? Action::ToggleFullscreen : Action::None;
}

void KeyTranslator::textInput(const char* utf8, std::vector<Key>& into)
{
    if (rightAlt_) {
        const keys::KeyPress press = *std::exchange(rightAlt_, std::nullopt);
        std::string_view first(utf8);
        const auto c = decodeUtf8(first);
        // The key's own character (or none): Right Alt was Alt, and the
        // text is not a key.
        if (!c || !keys::rightAltTypesItsOwn(press.character, *c)) {
            keys::translate(press, into);
            return;
        }
    }
    if (textTaken_) {
        textTaken_ = false;
        return;
    }
    std::string_view text(utf8);
    while (const auto c = decodeUtf8(text)) keys::typed(*c, into);
}

} // namespace acidbase::window
