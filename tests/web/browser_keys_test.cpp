#include <gtest/gtest.h>

#include "console/keys.hpp"
#include "hosts/web/browser_keys.hpp"

namespace acidbase::web {
namespace {

using F = BrowserKey::Flag;

std::vector<Key> keysOf(std::string code, char32_t character, unsigned flags = 0)
{
    std::vector<Key> out;
    translateKey(BrowserKey{std::move(code), character, flags}, out);
    return out;
}

struct Case {
    const char* what;
    // The place of the key on the keyboard; character is what the layout makes of it, or 0 when
    // the key gives no text.
    std::string code;
    char32_t character;
    unsigned flags;
    // An empty list means that nothing is typed, which differs from {Key{}}: one key with default
    // contents, as expected for a Shift or lock key pressed alone.
    std::vector<Key> keys;
};

TEST(BrowserKeys, GiveTheConsolesKeys)
{
    const Case cases[] = {
        {"a letter", "KeyA", U'a', 0, {charKey('a')}},
        {"Shift gives the capital", "KeyA", U'A', F::Shift, {charKey('A')}},
        {"the layout's character, not the place", "KeyQ", U'a', 0, {charKey('a')}},
        {"a digit", "Digit5", U'5', 0, {charKey('5')}},
        {"the keypad with Num Lock types digits", "Numpad7", U'7', 0, {charKey('7')}},
        {"Space", "Space", U' ', 0, {charKey(32)}},
        {"a character in code page 437", "Semicolon", U'é', 0, {charKey(0x82)}},
        {"a character outside it", "KeyE", U'€', F::AltGraph, {}},
        {"AltGr types its character", "KeyQ", U'@', F::AltGraph | F::Ctrl | F::Alt, {charKey('@')}},
        {"Enter", "Enter", 0, 0, {charKey(13)}},
        {"the keypad's Enter", "NumpadEnter", 0, 0, {charKey(13)}},
        {"Esc", "Escape", 0, 0, {charKey(27)}},
        {"Backspace", "Backspace", 0, 0, {charKey(8)}},
        {"Tab", "Tab", 0, 0, {charKey(9)}},
        {"Shift+Tab", "Tab", 0, F::Shift, {extendedKey(scan::ShiftTab)}},
        {"Ctrl+C", "KeyC", U'c', F::Ctrl, {charKey(3)}},
        {"Ctrl+Shift+Z", "KeyZ", U'Z', F::Ctrl | F::Shift, {charKey(26)}},
        {"Ctrl with a letter of another script, by its place", "KeyC", U'с', F::Ctrl, {charKey(3)}},
        {"Alt with a letter", "KeyX", U'x', F::Alt, {extendedKey(45)}},
        {"Ctrl with a digit the PC has no code for: a key went down", "Digit1", U'1', F::Ctrl, {Key{}}},
        {"F1", "F1", 0, 0, {extendedKey(59)}},
        {"F10", "F10", 0, 0, {extendedKey(68)}},
        {"F11", "F11", 0, 0, {extendedKey(133)}},
        {"F12", "F12", 0, 0, {extendedKey(134)}},
        {"Up", "ArrowUp", 0, 0, {extendedKey(72)}},
        {"Left", "ArrowLeft", 0, 0, {extendedKey(75)}},
        {"Right", "ArrowRight", 0, 0, {extendedKey(77)}},
        {"Down", "ArrowDown", 0, 0, {extendedKey(80)}},
        {"Home", "Home", 0, 0, {extendedKey(71)}},
        {"End", "End", 0, 0, {extendedKey(79)}},
        {"Del", "Delete", 0, 0, {extendedKey(83)}},
        {"Ins", "Insert", 0, 0, {extendedKey(82)}},
        {"the keypad without Num Lock is the cursor block", "Numpad4", 0, 0, {extendedKey(75)}},
        {"the keypad's point without Num Lock is Del", "NumpadDecimal", 0, 0, {extendedKey(83)}},
        {"Ctrl+Left", "ArrowLeft", 0, F::Ctrl, {extendedKey(115)}},
        {"Ctrl+Right", "ArrowRight", 0, F::Ctrl, {extendedKey(116)}},
        {"Ctrl+End", "End", 0, F::Ctrl, {extendedKey(117)}},
        {"Ctrl+Pause is Ctrl+Break", "Pause", 0, F::Ctrl, {ctrlBreakKey}},
        {"Pause alone: a key went down", "Pause", 0, 0, {Key{}}},
        {"Shift alone", "ShiftLeft", 0, F::Shift, {Key{}}},
        {"Ctrl alone", "ControlRight", 0, F::Ctrl, {Key{}}},
        {"Alt alone", "AltLeft", 0, F::Alt, {Key{}}},
        {"Caps Lock", "CapsLock", 0, 0, {Key{}}},
        {"Num Lock", "NumLock", 0, 0, {Key{}}},
        {"a held Shift repeats nothing", "ShiftLeft", 0, F::Shift | F::Repeat, {}},
        {"a held letter repeats", "KeyA", U'a', F::Repeat, {charKey('a')}},
        {"a dead key waits for its letter", "BracketLeft", 0, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(keysOf(c.code, c.character, c.flags), c.keys) << c.what;
}

TEST(BrowserKeys, AltEnterTogglesFullScreenOnceAndTypesNothing)
{
    std::vector<Key> out;
    EXPECT_EQ(translateKey({"Enter", 0, F::Alt}, out), KeyAction::ToggleFullscreen);
    // Holding the keys down repeats the event, and a second toggle would undo the first.
    EXPECT_EQ(translateKey({"Enter", 0, F::Alt | F::Repeat}, out), KeyAction::None);
    // Both calls share this list, so the check covers the repeat as well.
    EXPECT_TRUE(out.empty());
}

} // namespace
} // namespace acidbase::web
