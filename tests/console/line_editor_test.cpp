/*
 * Drives a LineEditor one key at a time, with no console or screen involved. edit() turns a
 * readable key script into keys, feeds them in order and returns the editor, whose text and cursor
 * are then compared. The Result of each feed tells the caller what to do next, so it is tested
 * apart from the text. An editor keeps its text, cursor and insert mode between feeds, which the
 * longer tests rely on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "console/keys.hpp"
#include "console/line_editor.hpp"

namespace acidbase {
namespace {

// Feeds keys written as: a plain character, or <Name> for a special key.
LineEditor edit(std::string_view keys, std::vector<LineEditor::Result>* results = nullptr)
{
    static const std::pair<std::string_view, Key> named[] = {
        {"<BS>", charKey(8)}, {"<Del>", extendedKey(scan::Delete)}, {"<Left>", extendedKey(scan::Left)},
        {"<Right>", extendedKey(scan::Right)}, {"<CLeft>", extendedKey(scan::CtrlLeft)}, {"<CRight>", extendedKey(scan::CtrlRight)},
        {"<Home>", extendedKey(scan::Home)}, {"<End>", extendedKey(scan::End)}, {"<CEnd>", extendedKey(scan::CtrlEnd)},
        {"<Esc>", charKey(27)}, {"<Ins>", extendedKey(scan::Insert)}, {"<Tab>", charKey(9)}, {"<Up>", extendedKey(scan::Up)},
        {"<F1>", functionKey(1)}, {"<AltX>", extendedKey(letterScanCode('x'))},
    };
    LineEditor e;
    while (!keys.empty()) {
        // The fallback when no name matches: one character, taken as it stands. A misspelt name is
        // thus fed letter by letter, starting with its <.
        Key key = charKey(static_cast<std::uint8_t>(keys[0]));
        std::size_t used = 1;
        // There is no break, and none is needed: the names differ and each ends in >, so at most
        // one can match at the front.
        for (const auto& [name, k] : named)
            if (keys.starts_with(name)) {
                key = k;
                used = name.size();
            }
        const auto r = e.feed(key);
        if (results) results->push_back(r);
        keys.remove_prefix(used);
    }
    return e;
}

TEST(LineEditor, EditingKeys)
{
    struct Case {
        const char* keys;
        const char* text;
        std::size_t cursor;
    };
    // In "123<Home><Ins><Left>9" the cursor is already at 0, so Left cannot move it but still ends
    // insert mode; the 9 then replaces the 1 and gives "923". A tab fills with spaces to the next
    // multiple of 8: after "1" it adds 7.
    const Case cases[] = {
        {"123", "123", 3},
        {"123<Left><Left>9", "193", 2},                 // overwrite
        {"123<Home><Ins>9", "9123", 1},                 // insert pushes right
        {"123<Home><Ins><Left>9", "923", 1},            // Left ends insert mode
        {"123<BS>", "12", 2},
        {"123<Home><BS>", "23", 0},                     // at the start: the character under the cursor
        {"123<Home><Right><Del>", "13", 1},
        {"12<Right>", "12 ", 3},                        // Right at the end adds a space
        {"ab cd ef<CLeft>", "ab cd ef", 6},
        {"ab cd ef<CLeft><CLeft>", "ab cd ef", 3},
        {"ab cd ef<Home><CRight>", "ab cd ef", 3},
        {"ab cd ef<Home><CRight><CRight><CRight>", "ab cd ef", 8},
        {"12345<Home><Right><Right><CEnd>", "12", 2},
        {"12345<Esc>", "", 0},
        {"1<Tab>", "1       ", 8},
        {"<Tab><Tab>", "                ", 16},
        {"12<Up><F1><AltX>3", "123", 3},
    };
    for (const Case& c : cases) {
        const LineEditor e = edit(c.keys);
        EXPECT_EQ(e.text(), c.text) << c.keys;
        EXPECT_EQ(e.cursor(), c.cursor) << c.keys;
    }
}

TEST(LineEditor, BellsEnterAndBreak)
{
    std::vector<LineEditor::Result> r;
    edit("<Up><AltX><F1>", &r);
    EXPECT_EQ(r, (std::vector{LineEditor::Result::Bell, LineEditor::Result::Bell, LineEditor::Result::Ignored}));

    LineEditor e;
    // Enter is just a result here. The same editor goes on taking keys, and it is for the caller
    // to stop feeding it.
    EXPECT_EQ(e.feed(charKey(13)), LineEditor::Result::Done);
    EXPECT_EQ(e.feed(charKey(3)), LineEditor::Result::Break);
    EXPECT_EQ(e.feed(ctrlBreakKey), LineEditor::Result::Break);
    EXPECT_EQ(e.feed(""), LineEditor::Result::Ignored);
}

TEST(LineEditor, HoldsAtMost255Characters)
{
    LineEditor e;
    for (int i = 0; i < 255; ++i) ASSERT_EQ(e.feed("7"), LineEditor::Result::Edited);
    EXPECT_EQ(e.feed("7"), LineEditor::Result::Bell);
    // At the end of the line Right and Tab would add spaces, so a full line refuses them like a
    // typed character.
    EXPECT_EQ(e.feed(extendedKey(scan::Right)), LineEditor::Result::Bell);
    EXPECT_EQ(e.feed(charKey(9)), LineEditor::Result::Bell);
    e.feed(extendedKey(scan::Home));
    e.feed(extendedKey(scan::Insert));
    EXPECT_EQ(e.feed("1"), LineEditor::Result::Bell) << "insert cannot grow a full line";
    // Left has nowhere to go from the start, yet it counts as an edit because it switches insert
    // mode off; that is why the next key overwrites.
    EXPECT_EQ(e.feed(extendedKey(scan::Left)), LineEditor::Result::Edited);
    EXPECT_EQ(e.feed("1"), LineEditor::Result::Edited) << "overwriting still works";
    EXPECT_EQ(e.text().size(), 255u);
    EXPECT_EQ(e.text()[0], '1');
}

} // namespace
} // namespace acidbase
