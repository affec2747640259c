#include <gtest/gtest.h>

#include <vector>

#include "console/keys.hpp"
#include "hosts/keys/key_press.hpp"

namespace acidbase::keys {
namespace {

// One row of the table: meaning and keys are compared separately, since an empty list goes with a
// character, a fullscreen toggle or a swallowed press alike.
struct Case {
    const char* what;
    KeyPress press;
    Meaning meaning;
    std::vector<Key> keys;
};

// A first press on the main keyboard. Character 0 stands for a host that has no character to
// offer, as with a dead key.
KeyPress at(Place place, unsigned modifiers = 0, char32_t character = 0) { return {place, false, character, modifiers, false}; }
// The place is the same as on the cursor block, so the character decides: Place::Left with 0 moves
// the cursor, with '4' it types.
KeyPress onKeypad(Place place, char32_t character) { return {place, true, character, 0, false}; }
// A repeat from a key kept down. Shift and Alt+Enter act on the first press only, so their repeats
// must come back as Meaning::Keys with nothing in the list.
KeyPress held(Place place, unsigned modifiers = 0) { return {place, false, 0, modifiers, true}; }

// The decision each host's keys go through, whatever the host calls them.
TEST(KeyPress, MeansTheConsolesKey)
{
    const Case cases[] = {
        {"a key that types", at(Place::Other, 0, U'a'), Meaning::Character, {}},
        {"a letter key types its layout's character", at(Place::Q, Shift, U'A'), Meaning::Character, {}},
        {"AltGr types, Ctrl and Alt with it or not", at(Place::Q, AltGraph | Ctrl | Alt, U'@'), Meaning::Character, {}},
        {"a dead key types (later)", at(Place::Other), Meaning::Character, {}},

        {"Shift alone", at(Place::Modifier, Shift), Meaning::Keys, {Key{}}},
        {"a held Shift gives no more", held(Place::Modifier, Shift), Meaning::Keys, {}},

        {"Enter", at(Place::Enter), Meaning::Keys, {charKey(13)}},
        {"Alt+Enter is the host's", at(Place::Enter, Alt), Meaning::ToggleFullscreen, {}},
        {"AltGr+Enter too", at(Place::Enter, AltGraph), Meaning::ToggleFullscreen, {}},
        {"a held Alt+Enter toggles once", held(Place::Enter, Alt), Meaning::Keys, {}},
        {"Esc", at(Place::Escape), Meaning::Keys, {charKey(27)}},
        {"Backspace", at(Place::Backspace), Meaning::Keys, {charKey(8)}},
        {"Tab", at(Place::Tab), Meaning::Keys, {charKey(9)}},
        {"Shift+Tab", at(Place::Tab, Shift), Meaning::Keys, {extendedKey(scan::ShiftTab)}},

        {"Ctrl+Pause is Ctrl+Break", at(Place::Pause, Ctrl), Meaning::Keys, {ctrlBreakKey}},
        {"Pause alone gives no key, but went down", at(Place::Pause), Meaning::Keys, {Key{}}},
        {"Pause with AltGr's Ctrl is no Break", at(Place::Pause, Ctrl | AltGraph), Meaning::Keys, {Key{}}},
        {"Break itself", at(Place::Break), Meaning::Keys, {ctrlBreakKey}},

        {"F1", at(Place::F1), Meaning::Keys, {extendedKey(59)}},
        {"F10", at(Place::F10), Meaning::Keys, {extendedKey(68)}},
        {"F11", at(Place::F11), Meaning::Keys, {extendedKey(133)}},
        {"F12", at(Place::F12), Meaning::Keys, {extendedKey(134)}},
        {"Shift+F1", at(Place::F1, Shift), Meaning::Keys, {extendedKey(84)}},
        {"Ctrl+F10 is a key of its own, not F10", at(Place::F10, Ctrl), Meaning::Keys, {extendedKey(103)}},
        {"Alt+F10", at(Place::F10, Alt), Meaning::Keys, {extendedKey(113)}},
        {"Shift+F12", at(Place::F12, Shift), Meaning::Keys, {extendedKey(136)}},
        {"Ctrl+F11", at(Place::F11, Ctrl), Meaning::Keys, {extendedKey(137)}},
        {"Alt+F12, Alt before Ctrl", at(Place::F12, Alt | Ctrl), Meaning::Keys, {extendedKey(140)}},

        {"Home", at(Place::Home), Meaning::Keys, {extendedKey(71)}},
        {"Up", at(Place::Up), Meaning::Keys, {extendedKey(72)}},
        {"PgUp", at(Place::PageUp), Meaning::Keys, {extendedKey(73)}},
        {"Left", at(Place::Left), Meaning::Keys, {extendedKey(75)}},
        {"Right", at(Place::Right), Meaning::Keys, {extendedKey(77)}},
        {"End", at(Place::End), Meaning::Keys, {extendedKey(79)}},
        {"Down", at(Place::Down), Meaning::Keys, {extendedKey(80)}},
        {"PgDn", at(Place::PageDown), Meaning::Keys, {extendedKey(81)}},
        {"Ins", at(Place::Insert), Meaning::Keys, {extendedKey(82)}},
        {"Del", at(Place::Delete), Meaning::Keys, {extendedKey(83)}},
        {"Ctrl+Left", at(Place::Left, Ctrl), Meaning::Keys, {extendedKey(115)}},
        {"Ctrl+Home", at(Place::Home, Ctrl), Meaning::Keys, {extendedKey(119)}},
        {"Ctrl+Up", at(Place::Up, Ctrl), Meaning::Keys, {extendedKey(141)}},
        {"Ctrl+Del", at(Place::Delete, Ctrl), Meaning::Keys, {extendedKey(147)}},
        {"Shift+Home is Home", at(Place::Home, Shift), Meaning::Keys, {extendedKey(71)}},
        {"Alt+Up", at(Place::Up, Alt), Meaning::Keys, {extendedKey(152)}},
        {"Alt+PgDn", at(Place::PageDown, Alt), Meaning::Keys, {extendedKey(161)}},
        {"Ctrl+Alt+Left is Alt's", at(Place::Left, Ctrl | Alt), Meaning::Keys, {extendedKey(155)}},
        {"Ctrl+Alt+Del restarts a PC: no key", at(Place::Delete, Ctrl | Alt), Meaning::Keys, {Key{}}},
        {"Left with AltGr's Ctrl", at(Place::Left, Ctrl | AltGraph), Meaning::Keys, {extendedKey(75)}},
        {"the keypad without Num Lock is the cursor block", onKeypad(Place::Left, 0), Meaning::Keys, {extendedKey(75)}},
        {"the keypad with Num Lock types", onKeypad(Place::Left, U'4'), Meaning::Character, {}},
        {"the cursor block types nothing", at(Place::Delete, 0, U'.'), Meaning::Keys, {extendedKey(83)}},

        {"Ctrl+A", at(Place::A, Ctrl, U'a'), Meaning::Keys, {charKey(1)}},
        {"Ctrl+Shift+Z", at(Place::Z, Ctrl | Shift, U'Z'), Meaning::Keys, {charKey(26)}},
        {"Ctrl with the layout's letter, not the place", at(Place::Q, Ctrl, U'a'), Meaning::Keys, {charKey(1)}},
        {"Ctrl with a letter of another script, by its place", at(Place::C, Ctrl, U'с'), Meaning::Keys, {charKey(3)}},
        {"Ctrl with a letter the host does not know yet, by its place", at(Place::C, Ctrl), Meaning::Keys, {charKey(3)}},
        {"Ctrl with a Latin letter off the letter keys", at(Place::Other, Ctrl, U's'), Meaning::Keys, {charKey(19)}},
        {"Ctrl with a digit the PC has no code for", at(Place::Other, Ctrl, U'1'), Meaning::Keys, {Key{}}},
        {"Ctrl+6", at(Place::Other, Ctrl, U'6'), Meaning::Keys, {charKey(30)}},
        {"Ctrl+[", at(Place::Other, Ctrl, U'['), Meaning::Keys, {charKey(27)}},
        {"Ctrl+Shift+-", at(Place::Other, Ctrl | Shift, U'_'), Meaning::Keys, {charKey(31)}},
        {"Ctrl+2", at(Place::Other, Ctrl, U'2'), Meaning::Keys, {extendedKey(3)}},
        {"Alt+X, by the place", at(Place::X, Alt, U'x'), Meaning::Keys, {extendedKey(45)}},
        {"Alt+Q on a layout that puts A there", at(Place::Q, Alt, U'a'), Meaning::Keys, {extendedKey(16)}},
        {"Alt+1", at(Place::Other, Alt, U'1'), Meaning::Keys, {extendedKey(120)}},
        {"Alt+0", at(Place::Other, Alt, U'0'), Meaning::Keys, {extendedKey(129)}},
        {"Alt+-", at(Place::Other, Alt, U'-'), Meaning::Keys, {extendedKey(130)}},
        {"Alt+=", at(Place::Other, Alt, U'='), Meaning::Keys, {extendedKey(131)}},
        {"Alt with a letter where no place is known", at(Place::Other, Alt, U'x'), Meaning::Keys, {extendedKey(45)}},
        {"Alt with a sign the PC has no code for", at(Place::Other, Alt, U','), Meaning::Keys, {Key{}}},
        {"Ctrl+Alt with a letter is Alt's", at(Place::C, Ctrl | Alt, U'c'), Meaning::Keys, {extendedKey(46)}},
    };
    for (const Case& c : cases) {
        std::vector<Key> keys;
        EXPECT_EQ(translate(c.press, keys), c.meaning) << c.what;
        EXPECT_EQ(keys, c.keys) << c.what;
    }
}

TEST(KeyPress, TypedCharactersAreTheirCodePage437Keys)
{
    // A character outside the code page, such as the euro sign, gives no key rather than a
    // substitute. Control characters give none either: Enter reaches the console as charKey(13)
    // through translate, so a typed '\r' adds nothing.
    const struct {
        char32_t character;
        std::vector<Key> keys;
    } cases[] = {
        {U'a', {charKey('a')}},  {U' ', {charKey(' ')}}, {U'é', {charKey(0x82)}}, {U'½', {charKey(0xAB)}},
        {U'€', {}},              {U'\r', {}},            {U'\x7f', {}},          {0, {}},
    };
    for (const auto& c : cases) {
        std::vector<Key> keys;
        typed(c.character, keys);
        // The message shows the character as its number, so é is reported as 233.
        EXPECT_EQ(keys, c.keys) << static_cast<unsigned>(c.character);
    }
}

} // namespace
} // namespace acidbase::keys
