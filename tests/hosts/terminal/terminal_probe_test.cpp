#include "hosts/terminal/terminal_probe.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace acidbase::terminal {
namespace {

// The replies of a start-up, as bytes, read through the key decoder the way
// the host reads them.
struct Outcome {
    // What the replies have told so far; `ended` turns true once the answer to the attributes
    // request, the sentinel, has been read.
    Abilities abilities;
    bool ended = false;
    std::vector<Key> keys;
};

// The decoder parts the bytes into two streams: keys go straight to `o.keys`, while replies are
// held until takeReplies() hands them over.
Outcome probe(const std::string& bytes)
{
    KeyDecoder d;
    Outcome o;
    d.feed(bytes, o.keys);
    // readReply() stands left of the || so that it runs for every reply. The other way round,
    // replies after the sentinel would be skipped once `ended` is true.
    for (const TerminalReply& r : d.takeReplies()) o.ended = readReply(r, o.abilities) || o.ended;
    return o;
}

TEST(TerminalProbe, ReadsWhatEachTerminalAnswers)
{
    struct Case {
        const char* name;
        std::string replies;
        bool keyboard, graphics, sixel;
        int cellWidth, cellHeight;
        bool ended;
    };
    // Sizes come as height, then width: 6;20;10 is a cell 10 wide and 20 high. In the attributes
    // reply the first number is the class and the rest are features, so ?62;4 announces sixel and
    // ?4;22 does not. A graphics answer counts only with OK and the id 31 that the query used. A
    // keyboard reply counts even when its flags are 0. A size that is zero, incomplete or 99999
    // leaves both sides at 0.
    const std::vector<Case> cases = {
        {"kitty", "\x1b[?0u\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;c", true, true, false, 10, 20, true},
        {"xterm as a VT340", "\x1b[6;20;10t\x1b[?63;1;2;3;4;6;8;9;15;16;22;28;29c", false, false, true, 10, 20, true},
        {"xterm as a VT420", "\x1b[6;17;9t\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", false, false, false, 9, 17, true},
        {"graphics refused", "\x1b_Gi=31;EINVAL:no\x1b\\\x1b[?62c", false, false, false, 0, 0, true},
        {"another image's answer", "\x1b_Gi=7;OK\x1b\\\x1b[?62c", false, false, false, 0, 0, true},
        {"nothing but the sentinel", "\x1b[?1;2c", false, false, false, 0, 0, true},
        {"the sentinel not yet", "\x1b[?5u\x1b[6;16;8t", true, false, false, 8, 16, false},
        {"nonsense sizes", "\x1b[6;0;10t\x1b[6;20t\x1b[6;99999;9t\x1b[?62c", false, false, false, 0, 0, true},
        // Said as said: whether such cells are believed is the pictures' to judge.
        {"huge cells", "\x1b[6;999;999t\x1b[?62c", false, false, false, 999, 999, true},
        {"a 4 in the class is no sixel", "\x1b[?4c", false, false, false, 0, 0, true},
        {"a 4 in the class before other features is no sixel", "\x1b[?4;22c", false, false, false, 0, 0, true},
        {"sixel as the first feature", "\x1b[?62;4c", false, false, true, 0, 0, true},
        {"sixel as the first of several features", "\x1b[?62;4;22;28c", false, false, true, 0, 0, true},
    };
    for (const Case& c : cases) {
        const Outcome o = probe(c.replies);
        EXPECT_EQ(o.abilities.kittyKeyboard, c.keyboard) << c.name;
        EXPECT_EQ(o.abilities.kittyGraphics, c.graphics) << c.name;
        EXPECT_EQ(o.abilities.sixel, c.sixel) << c.name;
        EXPECT_EQ(o.abilities.cellWidth, c.cellWidth) << c.name;
        EXPECT_EQ(o.abilities.cellHeight, c.cellHeight) << c.name;
        EXPECT_EQ(o.ended, c.ended) << c.name;
        // No part of a reply may leak out as typed keys, not even of one that is refused or
        // malformed.
        EXPECT_TRUE(o.keys.empty()) << c.name;
    }
}

// The cell size as answered is taken from 1 to 65535 pixels a side, and
// nothing outside; each bound is checked on both sides.
TEST(TerminalProbe, TakesACellSizeWithinItsBoundsOnly)
{
    struct Case {
        std::string reply;
        int cellWidth, cellHeight;
    };
    const std::vector<Case> cases = {
        {"\x1b[6;1;1t", 1, 1},         {"\x1b[6;0;9t", 0, 0},         {"\x1b[6;17;0t", 0, 0},
        {"\x1b[6;65535;9t", 9, 65535}, {"\x1b[6;17;65535t", 65535, 17}, {"\x1b[6;65536;9t", 0, 0},
        {"\x1b[6;17;65536t", 0, 0},    {"\x1b[6;-1;9t", 0, 0},        {"\x1b[5;17;9t", 0, 0},
    };
    for (const Case& c : cases) {
        const Outcome o = probe(c.reply + "\x1b[?62c");
        EXPECT_EQ(o.abilities.cellWidth, c.cellWidth) << ::testing::PrintToString(c.reply);
        EXPECT_EQ(o.abilities.cellHeight, c.cellHeight) << ::testing::PrintToString(c.reply);
    }
}

TEST(TerminalProbe, KeysTypedAmongTheRepliesAreKept)
{
    // The x follows directly on the string's terminator (ESC and a backslash), so the decoder must
    // stop there and not swallow one byte more. The keys come out in the order they were typed.
    const Outcome o = probe("1\x1b[?0u\r\x1b_Gi=31;OK\x1b\\x\x1b[?62c");
    EXPECT_TRUE(o.ended);
    EXPECT_TRUE(o.abilities.kittyKeyboard);
    EXPECT_EQ(o.keys, (std::vector<Key>{"1", "\r", "x"}));
}

TEST(TerminalProbe, ChoosesTheMethod)
{
    Abilities both;
    both.kittyGraphics = both.sixel = true;
    Abilities sixel;
    sixel.sixel = true;
    const Abilities none;
    struct Case {
        const char* name;
        Abilities abilities;
        Environment env;
        Graphics expected;
    };
    // The environment's fields are, in order, the override, the mark of tmux, the mark of screen,
    // and TERM. A known override beats both the abilities and a multiplexer, so forced sixel holds
    // inside tmux. An unknown one such as "pixels" is passed over, and the usual choice follows:
    // cells in a multiplexer, else kitty, else sixel, else cells.
    const std::vector<Case> cases = {
        {"kitty first", both, {}, Graphics::Kitty},
        {"sixel next", sixel, {}, Graphics::Sixel},
        {"cells when nothing is announced", none, {}, Graphics::Cells},
        {"tmux keeps cells", both, {nullptr, "/tmp/tmux-0/default,1,0", nullptr, "xterm"}, Graphics::Cells},
        {"screen keeps cells", both, {nullptr, nullptr, "1.pts-0", "xterm"}, Graphics::Cells},
        {"TERM of a multiplexer", sixel, {nullptr, nullptr, nullptr, "screen-256color"}, Graphics::Cells},
        {"empty TMUX is no tmux", sixel, {nullptr, "", nullptr, "xterm"}, Graphics::Sixel},
        {"forced kitty", none, {"kitty", nullptr, nullptr, nullptr}, Graphics::Kitty},
        {"forced sixel inside tmux", none, {"sixel", "x", nullptr, nullptr}, Graphics::Sixel},
        {"forced cells", both, {"cells", nullptr, nullptr, nullptr}, Graphics::Cells},
        {"unknown override ignored", sixel, {"pixels", nullptr, nullptr, nullptr}, Graphics::Sixel},
    };
    for (const Case& c : cases) EXPECT_EQ(chooseGraphics(c.abilities, c.env), c.expected) << c.name;
}

TEST(TerminalProbe, AsksOnlyWhatDecidesAndNothingAMultiplexerWouldShow)
{
    // The attributes request ends every expected string below: terminals answer in order, so its
    // reply tells that no earlier answer is still to come.
    const std::string keyboard = "\x1b[?u", graphics = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\", cells = "\x1b[16t", attributes = "\x1b[c";
    struct Case {
        const char* name;
        Environment env;
        std::string asked;
    };
    // A forced method makes the graphics query needless, but kitty and sixel still need the cell
    // size, even inside tmux. Cells need neither.
    const std::vector<Case> cases = {
        {"a terminal of its own", {nullptr, nullptr, nullptr, "xterm-256color"}, keyboard + graphics + cells + attributes},
        {"tmux", {nullptr, "/tmp/tmux-0/default,1,0", nullptr, "tmux-256color"}, keyboard + attributes},
        {"tmux with TERM of a terminal", {nullptr, "/tmp/tmux-0/default,1,0", nullptr, "xterm-256color"}, keyboard + attributes},
        {"screen", {nullptr, nullptr, "1.pts-0", "screen"}, keyboard + attributes},
        {"forced sixel inside tmux", {"sixel", "x", nullptr, nullptr}, keyboard + cells + attributes},
        {"forced kitty", {"kitty", nullptr, nullptr, "xterm"}, keyboard + cells + attributes},
        {"forced cells", {"cells", nullptr, nullptr, "xterm"}, keyboard + attributes},
    };
    for (const Case& c : cases) EXPECT_EQ(probeQueryFor(c.env), c.asked) << c.name;
}

} // namespace
} // namespace acidbase::terminal
