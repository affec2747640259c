#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.hpp"
#include "hosts/window/key_events.hpp"
#include "sdl_events.hpp"

namespace acidbase::test {
namespace {

using namespace window;

// Writes keys as bracketed byte numbers, so control characters and zero bytes show in a failure
// message. A list with no keys gives an empty string, while a list holding one empty key gives
// "[]", so the two cannot be confused.
std::string show(const std::vector<Key>& keys)
{
    std::string out;
    for (const Key& k : keys) {
        out += '[';
        // Through unsigned char, a byte of 130 prints as 130 also where char is signed, not as
        // -126.
        for (char c : k) out += std::to_string(static_cast<unsigned char>(c)) + (&c == &k.back() ? "" : ",");
        out += ']';
    }
    return out;
}

// One row of the table. The events go in order to the same translator. An empty keys list says
// that nothing may come out; a list holding Key{} says that one empty key must, as for Shift
// pressed alone.
struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<Key> keys;
};

// Collects the keys of a whole sequence in one list. Every event must also answer Action::None, so
// a sequence that toggles full screen does not belong here.
std::vector<Key> translate(const std::vector<SDL_Event>& events)
{
    // One translator for the whole sequence: a text event carries no modifiers, so the "x" after
    // Alt+X can only be dropped by what was kept from the key press before it.
    KeyTranslator translator;
    std::vector<Key> keys;
    for (const SDL_Event& e : events) EXPECT_EQ(translator.translate(e, keys), KeyTranslator::Action::None);
    return keys;
}

TEST(KeyTranslator, GivesTheConsolesKeyTexts)
{
    const std::vector<Case> cases = {
        {"a letter", {keyDown(SDL_SCANCODE_A, SDLK_a), textInput("a")}, {"a"}},
        {"a letter with Shift", {keyDown(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), textInput("A")}, {"A"}},
        {"the layout's letter (AZERTY A on the Q key)", {keyDown(SDL_SCANCODE_Q, SDLK_a), textInput("a")}, {"a"}},
        {"a digit", {keyDown(SDL_SCANCODE_1, SDLK_1), textInput("1")}, {"1"}},
        {"Space", {keyDown(SDL_SCANCODE_SPACE, SDLK_SPACE), textInput(" ")}, {" "}},
        {"a held key repeats", {keyDown(SDL_SCANCODE_5, SDLK_5), textInput("5"), keyDown(SDL_SCANCODE_5, SDLK_5, 0, true), textInput("5")}, {"5", "5"}},
        {"a code page 437 letter", {keyDown(SDL_SCANCODE_2, SDLK_2), textInput("\xC3\xA9")}, {charKey(130)}},
        {"a character the code page lacks", {keyDown(SDL_SCANCODE_E, SDLK_e, KMOD_RALT), textInput("\xE2\x82\xAC")}, {}},
        {"text of several characters", {textInput("12")}, {"1", "2"}},
        {"AltGr types its character", {keyDown(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT | KMOD_LCTRL), textInput("@")}, {"@"}},
        {"Enter", {keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN)}, {charKey(13)}},
        {"keypad Enter", {keyDown(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER)}, {charKey(13)}},
        {"Esc", {keyDown(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)}, {charKey(27)}},
        {"Backspace", {keyDown(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE)}, {charKey(8)}},
        {"Tab", {keyDown(SDL_SCANCODE_TAB, SDLK_TAB)}, {charKey(9)}},
        {"Shift+Tab", {keyDown(SDL_SCANCODE_TAB, SDLK_TAB, KMOD_RSHIFT)}, {extendedKey(scan::ShiftTab)}},
        {"Ctrl+A", {keyDown(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL)}, {charKey(1)}},
        {"Ctrl+C, and the text some systems send after it", {keyDown(SDL_SCANCODE_C, SDLK_c, KMOD_RCTRL), textInput("c")}, {charKey(3)}},
        {"Ctrl+Shift+Z", {keyDown(SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT)}, {charKey(26)}},
        {"Ctrl+Break", {keyDown(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL)}, {ctrlBreakKey}},
        {"Pause alone: a key went down", {keyDown(SDL_SCANCODE_PAUSE, SDLK_PAUSE)}, {Key{}}},
        {"Alt+X, its text dropped", {keyDown(SDL_SCANCODE_X, SDLK_x, KMOD_LALT), textInput("x")}, {extendedKey(45)}},
        {"Alt+Q", {keyDown(SDL_SCANCODE_Q, SDLK_q, KMOD_LALT)}, {extendedKey(16)}},
        {"F1", {keyDown(SDL_SCANCODE_F1, SDLK_F1)}, {extendedKey(59)}},
        {"F10 is just its key", {keyDown(SDL_SCANCODE_F10, SDLK_F10)}, {Key{'\0', '\x44'}}},
        {"F11", {keyDown(SDL_SCANCODE_F11, SDLK_F11)}, {extendedKey(133)}},
        {"F12", {keyDown(SDL_SCANCODE_F12, SDLK_F12)}, {extendedKey(134)}},
        {"Up", {keyDown(SDL_SCANCODE_UP, SDLK_UP)}, {extendedKey(72)}},
        {"Down", {keyDown(SDL_SCANCODE_DOWN, SDLK_DOWN)}, {extendedKey(80)}},
        {"Left", {keyDown(SDL_SCANCODE_LEFT, SDLK_LEFT)}, {extendedKey(75)}},
        {"Right", {keyDown(SDL_SCANCODE_RIGHT, SDLK_RIGHT)}, {extendedKey(77)}},
        {"Home", {keyDown(SDL_SCANCODE_HOME, SDLK_HOME)}, {extendedKey(71)}},
        {"End", {keyDown(SDL_SCANCODE_END, SDLK_END)}, {extendedKey(79)}},
        {"PgUp", {keyDown(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP)}, {extendedKey(73)}},
        {"PgDn", {keyDown(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN)}, {extendedKey(81)}},
        {"Ins", {keyDown(SDL_SCANCODE_INSERT, SDLK_INSERT)}, {extendedKey(82)}},
        {"Del", {keyDown(SDL_SCANCODE_DELETE, SDLK_DELETE)}, {extendedKey(83)}},
        {"Ctrl+Left", {keyDown(SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL)}, {extendedKey(115)}},
        {"Ctrl+Right", {keyDown(SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_LCTRL)}, {extendedKey(116)}},
        {"Ctrl+End", {keyDown(SDL_SCANCODE_END, SDLK_END, KMOD_LCTRL)}, {extendedKey(117)}},
        {"Ctrl+Home", {keyDown(SDL_SCANCODE_HOME, SDLK_HOME, KMOD_LCTRL)}, {extendedKey(119)}},
        {"keypad 8 without Num Lock is Up", {keyDown(SDL_SCANCODE_KP_8, SDLK_KP_8)}, {extendedKey(72)}},
        {"keypad . without Num Lock is Del", {keyDown(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD)}, {extendedKey(83)}},
        {"keypad 8 with Num Lock types 8", {keyDown(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), textInput("8")}, {"8"}},
        {"Shift alone", {keyDown(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT)}, {Key{}}},
        {"Shift held gives one press only", {keyDown(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT), keyDown(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT, true)}, {Key{}}},
        {"Ctrl alone", {keyDown(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL)}, {Key{}}},
        {"Alt alone", {keyDown(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT)}, {Key{}}},
        {"Caps Lock alone", {keyDown(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS)}, {Key{}}},
        {"Num Lock alone", {keyDown(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR)}, {Key{}}},
        {"Shift, then a letter with it", {keyDown(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), keyDown(SDL_SCANCODE_B, SDLK_b, KMOD_LSHIFT), textInput("B")}, {Key{}, "B"}},
    };
    for (const Case& c : cases) EXPECT_EQ(show(translate(c.events)), show(c.keys)) << c.name;
}

// Right Alt is AltGr where the layout gives the key a character of its own
// there (the text after the press is not the key's own character), and Alt
// everywhere else, as on a US layout.
TEST(KeyTranslator, RightAltIsAltGrOnlyWhereItTypesACharacterOfItsOwn)
{
    SDL_Event keyUp = keyDown(SDL_SCANCODE_X, SDLK_x, KMOD_RALT);
    keyUp.type = SDL_KEYUP;
    const std::vector<Case> cases = {
        {"AltGr+Q on a German layout", {keyDown(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT), textInput("@")}, {"@"}},
        {"AltGr+E where the code page lacks its character", {keyDown(SDL_SCANCODE_E, SDLK_e, KMOD_RALT), textInput("\xE2\x82\xAC")}, {}},
        {"AltGr with a letter of its own beyond ASCII", {keyDown(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT), textInput("\xC3\xA4")}, {charKey(0x84)}},
        {"Right Alt+X on a US layout, its text dropped", {keyDown(SDL_SCANCODE_X, SDLK_x, KMOD_RALT), textInput("x")}, {extendedKey(45)}},
        {"Right Alt+Shift+X on a US layout", {keyDown(SDL_SCANCODE_X, SDLK_x, KMOD_RALT | KMOD_LSHIFT), textInput("X")}, {extendedKey(45)}},
        {"Right Alt+1 on a US layout", {keyDown(SDL_SCANCODE_1, SDLK_1, KMOD_RALT), textInput("1")}, {extendedKey(120)}},
        {"Right Alt+X and no text: Alt once the key is up", {keyDown(SDL_SCANCODE_X, SDLK_x, KMOD_RALT), keyUp}, {extendedKey(45)}},
        {"Right Alt+X and no text, then another key", {keyDown(SDL_SCANCODE_X, SDLK_x, KMOD_RALT), keyDown(SDL_SCANCODE_A, SDLK_a), textInput("a")},
         {extendedKey(45), "a"}},
        {"Right Alt with a key that does not type is Alt", {keyDown(SDL_SCANCODE_F1, SDLK_F1, KMOD_RALT)}, {extendedKey(104)}},
        {"Right Alt with Up", {keyDown(SDL_SCANCODE_UP, SDLK_UP, KMOD_RALT)}, {extendedKey(152)}},
        {"Mode switch is AltGr", {keyDown(SDL_SCANCODE_Q, SDLK_q, KMOD_MODE), textInput("@")}, {"@"}},
        {"Left Alt stays Alt", {keyDown(SDL_SCANCODE_Q, SDLK_q, KMOD_LALT), textInput("q")}, {extendedKey(16)}},
    };
    for (const Case& c : cases) EXPECT_EQ(show(translate(c.events)), show(c.keys)) << c.name;
}

TEST(KeyTranslator, AltEnterTogglesFullscreenAndGivesNoKey)
{
    // Calls the translator itself, since the helper translate() would fail on any action but None.
    KeyTranslator translator;
    std::vector<Key> keys;
    EXPECT_EQ(translator.translate(keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), keys), KeyTranslator::Action::ToggleFullscreen);
    // Held down, it does not flicker between the two.
    EXPECT_EQ(translator.translate(keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, true), keys), KeyTranslator::Action::None);
    // Checked after both events: neither the press nor its repeat may leave Enter's code 13
    // behind.
    EXPECT_TRUE(keys.empty());
}

} // namespace
} // namespace acidbase::test
