#include "hosts/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.hpp"
#include "hosts/keys/key_press.hpp"

namespace acidbase::terminal {
namespace {

// Feeds each chunk as one read, then lets the Esc time-out pass.
std::vector<Key> decode(const std::vector<std::string>& reads)
{
    // One decoder takes all the reads, so a sequence begun in one can end in the next. It appends
    // to keys and leaves what is there in place.
    KeyDecoder d;
    std::vector<Key> keys;
    for (const std::string& r : reads) d.feed(r, keys);
    // A lone ESC, or ESC O, is still held here, since more bytes could make it a longer sequence.
    // This call settles it: ESC O becomes Alt+O, while an unfinished CSI such as ESC [ 2 1 gives
    // nothing.
    d.timePassed(keys);
    // One time-out has to be enough for whatever was held, two Escs in a row included.
    EXPECT_FALSE(d.waiting());
    return keys;
}

// The vector is spelled out because a bare {bytes} could also initialise a std::string, and so
// match this overload as well.
std::vector<Key> decode(const std::string& bytes) { return decode(std::vector<std::string>{bytes}); }

// Gives text such as "c55 c13" for 7 and Enter, so a mismatch prints codes that can be read. No
// keys at all give an empty string, but one empty key gives "none"; the kitty cases need that
// difference to tell a press without a key from a release.
std::string show(const std::vector<Key>& keys)
{
    std::string out;
    for (const Key& k : keys) {
        if (!out.empty()) out += ' ';
        // Tested first, so that the calls below get only keys that hold something.
        if (k.empty()) {
            out += "none";  // a key went down that gives no key
        } else if (isExtended(k)) {
            out += "x" + std::to_string(scanCodeOf(k));
        } else {
            // Unsigned, so that a code above 127 such as 130 does not print as a negative number
            // where char is signed.
            for (unsigned char c : k) out += "c" + std::to_string(c);
        }
    }
    return out;
}

// One row of a table: the bytes to feed and the keys they must give, in order. An empty list means
// that the bytes are swallowed without a key.
struct Case {
    const char* name;
    // A std::string rather than a pointer, so that a row can hold a NUL byte; the "nul" row builds
    // its one byte by count, as a literal would end there and be empty.
    std::string bytes;
    std::vector<Key> keys;
};

const Key none{};  // a key went down that gives no key
// F takes the number of a function key, X a scan code and C a byte of the code page: F(10) is F10,
// X(45) is Alt+X and C(13) is Enter.
Key F(int n) { return functionKey(n); }
Key X(std::uint8_t code) { return extendedKey(code); }
Key C(std::uint8_t code) { return charKey(code); }

const std::vector<Case> cases = {
    // Function keys: xterm (SS3 and CSI), VT220, rxvt, Linux console.
    {"F1 xterm", "\x1bOP", {F(1)}},        {"F2 xterm", "\x1bOQ", {F(2)}},       {"F3 xterm", "\x1bOR", {F(3)}},
    {"F4 xterm", "\x1bOS", {F(4)}},        {"F1 vt220/rxvt", "\x1b[11~", {F(1)}}, {"F2 vt220/rxvt", "\x1b[12~", {F(2)}},
    {"F3 vt220/rxvt", "\x1b[13~", {F(3)}}, {"F4 vt220/rxvt", "\x1b[14~", {F(4)}}, {"F5", "\x1b[15~", {F(5)}},
    {"F6", "\x1b[17~", {F(6)}},            {"F7", "\x1b[18~", {F(7)}},            {"F8", "\x1b[19~", {F(8)}},
    {"F9", "\x1b[20~", {F(9)}},            {"F10", "\x1b[21~", {F(10)}},          {"F11", "\x1b[23~", {F(11)}},
    {"F12", "\x1b[24~", {F(12)}},          {"F1 linux", "\x1b[[A", {F(1)}},       {"F2 linux", "\x1b[[B", {F(2)}},
    {"F3 linux", "\x1b[[C", {F(3)}},       {"F4 linux", "\x1b[[D", {F(4)}},       {"F5 linux", "\x1b[[E", {F(5)}},
    {"F1 csi", "\x1b[P", {F(1)}},
    // Function keys with modifiers are other keys, never the plain one.
    {"Shift+F1 xterm", "\x1b[1;2P", {X(84)}}, {"Ctrl+F10 xterm", "\x1b[21;5~", {X(103)}}, {"Shift+F10 xterm", "\x1b[21;2~", {X(93)}},
    {"Alt+F10 xterm", "\x1b[21;3~", {X(113)}}, {"Ctrl+F10 rxvt", "\x1b[21^", {X(103)}}, {"Shift+F10 rxvt", "\x1b[34~", {X(93)}},
    {"Ctrl+F12", "\x1b[24;5~", {X(138)}},   {"Ctrl+F1 old xterm", "\x1bO5P", {X(94)}},
    // Cursor keys: CSI and SS3 forms, with Ctrl.
    {"Up csi", "\x1b[A", {X(scan::Up)}},     {"Down csi", "\x1b[B", {X(scan::Down)}},    {"Right csi", "\x1b[C", {X(scan::Right)}},
    {"Left csi", "\x1b[D", {X(scan::Left)}}, {"Up ss3", "\x1bOA", {X(scan::Up)}},       {"Down ss3", "\x1bOB", {X(scan::Down)}},
    {"Right ss3", "\x1bOC", {X(scan::Right)}}, {"Left ss3", "\x1bOD", {X(scan::Left)}},
    {"Ctrl+Left", "\x1b[1;5D", {X(scan::CtrlLeft)}}, {"Ctrl+Right", "\x1b[1;5C", {X(scan::CtrlRight)}},
    {"Ctrl+Left rxvt", "\x1bOd", {X(scan::CtrlLeft)}}, {"Ctrl+Right rxvt", "\x1bOc", {X(scan::CtrlRight)}},
    {"Ctrl+Left old", "\x1bO5D", {X(scan::CtrlLeft)}}, {"Shift+Left", "\x1b[1;2D", {X(scan::Left)}},
    {"Shift+Left rxvt", "\x1b[d", {X(scan::Left)}},
    // Home and End in their variants; the editing keys.
    {"Home csi", "\x1b[H", {X(scan::Home)}},   {"Home ss3", "\x1bOH", {X(scan::Home)}},  {"Home vt220", "\x1b[1~", {X(scan::Home)}},
    {"Home rxvt", "\x1b[7~", {X(scan::Home)}}, {"End csi", "\x1b[F", {X(scan::End)}},    {"End ss3", "\x1bOF", {X(scan::End)}},
    {"End vt220", "\x1b[4~", {X(scan::End)}},  {"End rxvt", "\x1b[8~", {X(scan::End)}},
    {"Ctrl+End", "\x1b[1;5F", {X(scan::CtrlEnd)}}, {"Ctrl+End vt220", "\x1b[4;5~", {X(scan::CtrlEnd)}},
    {"Ctrl+End rxvt", "\x1b[8^", {X(scan::CtrlEnd)}}, {"Ctrl+Home", "\x1b[1;5H", {X(scan::CtrlHome)}},
    {"Ins", "\x1b[2~", {X(scan::Insert)}},     {"Del", "\x1b[3~", {X(scan::Delete)}},     {"PgUp", "\x1b[5~", {X(scan::PageUp)}},
    {"PgDn", "\x1b[6~", {X(scan::PageDown)}},  {"Shift+Tab", "\x1b[Z", {X(scan::ShiftTab)}},
    // Control and character keys.
    {"Backspace 8", "\x08", {C(8)}},  {"Backspace 127", "\x7f", {C(8)}}, {"Tab", "\t", {C(9)}},   {"CR", "\r", {C(13)}},
    {"LF", "\n", {C(13)}},            {"Ctrl+C", "\x03", {C(3)}},        {"Ctrl+A", "\x01", {C(1)}}, {"Space", " ", {C(32)}},
    {"digits and Enter", "7\r", {C('7'), C(13)}}, {"keypad 7 application", "\x1bOw", {C('7')}}, {"keypad Enter", "\x1bOM", {C(13)}},
    {"e acute", "\xc3\xa9", {C(130)}}, {"box drawing", "\xe2\x95\x90", {C(205)}}, {"pound", "\xc2\xa3", {C(156)}},
    // Esc: alone once the time-out has passed; Alt with a letter or digit.
    {"Esc", "\x1b", {C(27)}}, {"Esc Esc", "\x1b\x1b", {C(27), C(27)}}, {"Alt+X", "\x1bx", {X(45)}}, {"Alt+Q capital", "\x1bQ", {X(16)}},
    {"Alt+1", "\x1b" "1", {X(120)}}, {"Alt+O after time-out", "\x1bO", {X(24)}},
    {"Esc then Up: Alt with a cursor key", "\x1b\x1b[A", {X(152)}}, {"Alt+Left by its modifier", "\x1b[1;3D", {X(155)}},
    {"Alt+0", "\x1b" "0", {X(129)}}, {"Alt+-", "\x1b-", {X(130)}}, {"Alt+=", "\x1b=", {X(131)}},
    {"Alt with a sign the PC has no code for", "\x1b,", {none}}, {"Ctrl+Alt+A", "\x1b\x01", {X(30)}},
    {"Alt+e acute", "\x1b\xc3\xa9", {none}}, {"Alt+Backspace", "\x1b\x7f", {C(8)}},
    // Garbage and invalid UTF-8 give nothing, and what follows still reads.
    {"unknown tilde", "\x1b[99~", {}},   {"bracketed paste start", "\x1b[200~", {}}, {"mouse report", "\x1b[<0;10;5M", {}},
    {"cursor report", "\x1b[12;40R", {}}, {"private csi", "\x1b[?1;2c", {}},           {"subparameters", "\x1b[21:1~", {}},
    {"CSI with intermediate", "\x1b[1 q", {}}, {"too many params", "\x1b[1;5;7D", {}}, {"huge number", "\x1b[000000021~", {}},
    {"lone continuation", "\x80", {}},   {"overlong", "\xc0\xaf", {}},                {"surrogate", "\xed\xa0\x80", {}},
    {"truncated then ascii", "\xe2\x95" "a", {C('a')}}, {"lead 0xff", "\xff", {}},   {"not in code page", "\xe2\x82\xac", {}},
    {"broken csi then key", "\x1b[2\x01", {C(1)}}, {"nul", std::string(1, '\0'), {}},
    {"unfinished csi", "\x1b[21", {}},
    {"over-long csi then key", "\x1b[" + std::string(60, '1') + "~x", {C('x')}},
};

TEST(KeyDecoder, DecodesEachKnownSequenceAndNothingElse)
{
    // EXPECT goes on after a mismatch, so one run names every row that fails.
    for (const Case& c : cases) EXPECT_EQ(show(decode(c.bytes)), show(c.keys)) << c.name;
}

// The kitty keyboard protocol's reports (flags 1, 2, 8 and 16 pushed).
const std::vector<Case> kittyCases = {
    {"a", "\x1b[97u", {C('a')}},                   {"Shift+a", "\x1b[97;2u", {C('A')}},
    {"Shift+1 with text", "\x1b[49;2;33u", {C('!')}}, {"Shift+1 shifted key", "\x1b[49:33;2u", {C('!')}},
    {"text beyond ASCII", "\x1b[233;1;233u", {C(130)}}, {"text of two characters", "\x1b[97;1;97:98u", {C('a'), C('b')}},
    {"caps lock on, text", "\x1b[97;65;65u", {C('A')}}, {"num lock on", "\x1b[97;129u", {C('a')}},
    {"Ctrl+A", "\x1b[97;5u", {C(1)}},              {"Ctrl+C", "\x1b[99;5u", {C(3)}},
    {"Ctrl+[", "\x1b[91;5u", {C(27)}},             {"Alt+X", "\x1b[120;3u", {X(45)}},
    {"Meta+X", "\x1b[120;33u", {X(45)}},           {"Alt+1", "\x1b[49;3u", {X(120)}},
    {"Enter", "\x1b[13u", {C(13)}},                {"Tab", "\x1b[9u", {C(9)}},
    {"Shift+Tab", "\x1b[9;2u", {X(scan::ShiftTab)}}, {"Backspace", "\x1b[127u", {C(8)}},
    {"Esc", "\x1b[27u", {C(27)}},                  {"Space", "\x1b[32u", {C(' ')}},
    // Modifiers and locks alone go down as keys that give none.
    {"Shift alone", "\x1b[57441;2u", {none}},      {"right Ctrl alone", "\x1b[57448;5u", {none}},
    {"Caps Lock", "\x1b[57358;65u", {none}},        {"Alt Gr", "\x1b[57453u", {none}},
    {"Ctrl+Alt+a is Alt's", "\x1b[97;7u", {X(30)}},           {"F13", "\x1b[57376u", {none}},
    {"Ctrl+Pause is Ctrl+Break", "\x1b[57362;5u", {ctrlBreakKey}},
    // Releases give nothing; repeats are presses again.
    {"Shift released", "\x1b[57441;1:3u", {}},      {"a released", "\x1b[97;1:3u", {}},
    {"a repeated", "\x1b[97;1:2u", {C('a')}},       {"a pressed, explicit", "\x1b[97;1:1u", {C('a')}},
    // The keypad.
    {"keypad 0", "\x1b[57399u", {C('0')}},          {"keypad Enter", "\x1b[57414u", {C(13)}},
    {"keypad Left", "\x1b[57417u", {X(scan::Left)}}, {"keypad Ctrl+Home", "\x1b[57423;5u", {X(scan::CtrlHome)}},
    // The legacy forms with event types.
    {"F1", "\x1b[P", {F(1)}},                      {"F3", "\x1b[13~", {F(3)}},
    {"F10 pressed", "\x1b[21;1:1~", {F(10)}},       {"F10 released", "\x1b[21;1:3~", {}},
    {"Ctrl+F10 repeated", "\x1b[21;5:2~", {X(103)}}, {"Up released", "\x1b[1;1:3A", {}},
    {"Ctrl+Left pressed", "\x1b[1;5:1D", {X(scan::CtrlLeft)}}, {"Shift+F1", "\x1b[1;2:1P", {X(84)}},
    {"Del with Num Lock", "\x1b[3;129~", {X(scan::Delete)}}, {"Ctrl+Alt+Del", "\x1b[3;7:1~", {none}},
    // Malformed reports give nothing.
    {"unknown event type", "\x1b[97;1:4u", {}},     {"modifiers out of range", "\x1b[97;300u", {}},
    {"no code", "\x1b[u", {}},                      {"code too long", "\x1b[12345678u", {}},
    {"too many fields", "\x1b[97;1;97;1u", {}},      {"control code", "\x1b[1u", {}},
    {"a modifier field past its event type", "\x1b[97;1:1:3u", {}}, {"F10 so", "\x1b[21;1::3~", {}},
};

TEST(KeyDecoder, DecodesTheKittyKeyboardReports)
{
    for (const Case& c : kittyCases) EXPECT_EQ(show(decode(c.bytes)), show(c.keys)) << c.name;
}

// One key means one thing in every host: what the terminal sends for a key,
// in its legacy and kitty forms, gives what the window and the page give for
// the same press (keys::translate decides for all three), the PC's own code.
TEST(KeyDecoder, AKeyMeansInTheTerminalWhatItMeansInTheWindow)
{
    using keys::Place;
    struct Combination {
        const char* name;
        std::vector<std::string> sent;  // by terminals: legacy and kitty forms
        keys::KeyPress press;          // as the window and the page describe it
        Key key;
    };
    const auto at = [](Place place, unsigned mods, char32_t c = 0) { return keys::KeyPress{place, false, c, mods, false}; };
    const std::vector<Combination> combinations = {
        {"Alt+Up", {"\x1b[1;3A", "\x1b\x1b[A", "\x1b[1;3:1A"}, at(Place::Up, keys::Alt), X(152)},
        {"Alt+Left", {"\x1b[1;3D", "\x1b\x1bOD", "\x1b[1;9D"}, at(Place::Left, keys::Alt), X(155)},
        {"Alt+1", {"\x1b" "1", "\x1b[49;3u"}, at(Place::Other, keys::Alt, U'1'), X(120)},
        {"Alt+0", {"\x1b" "0", "\x1b[48;3u"}, at(Place::Other, keys::Alt, U'0'), X(129)},
        {"Alt+-", {"\x1b-", "\x1b[45;3u"}, at(Place::Other, keys::Alt, U'-'), X(130)},
        {"Alt+=", {"\x1b=", "\x1b[61;3u"}, at(Place::Other, keys::Alt, U'='), X(131)},
        {"Ctrl+Alt+A", {"\x1b\x01", "\x1b[97;7u"}, at(Place::A, keys::Ctrl | keys::Alt, U'a'), X(30)},
        {"Ctrl+Alt+Left", {"\x1b[1;7D", "\x1b[1;7:1D"}, at(Place::Left, keys::Ctrl | keys::Alt), X(155)},
        // And with the other keys the terminal knows.
        {"Ctrl+F10", {"\x1b[21;5~", "\x1b[21^"}, at(Place::F10, keys::Ctrl), X(103)},
        {"Shift+F1", {"\x1b[1;2P", "\x1bO2P"}, at(Place::F1, keys::Shift), X(84)},
        {"Alt+F12", {"\x1b[24;3~"}, at(Place::F12, keys::Alt), X(140)},
        {"Ctrl+Up", {"\x1b[1;5A", "\x1bOa"}, at(Place::Up, keys::Ctrl), X(141)},
        {"Ctrl+Del", {"\x1b[3;5~", "\x1b[3^"}, at(Place::Delete, keys::Ctrl), X(147)},
        {"Alt+Del", {"\x1b[3;3~", "\x1b\x1b[3~"}, at(Place::Delete, keys::Alt), X(163)},
        {"Ctrl+Alt+Del", {"\x1b[3;7~", "\x1b[3;7:1~"}, at(Place::Delete, keys::Ctrl | keys::Alt), none},
        {"Ctrl+C", {"\x03", "\x1b[99;5u"}, at(Place::C, keys::Ctrl, U'c'), C(3)},
        {"Ctrl+6", {"\x1e", "\x1b[54;5u"}, at(Place::Other, keys::Ctrl, U'6'), C(30)},
        {"Ctrl+]", {"\x1d", "\x1b[93;5u"}, at(Place::Other, keys::Ctrl, U']'), C(29)},
        {"Ctrl+2", {"\x1b[50;5u"}, at(Place::Other, keys::Ctrl, U'2'), X(3)},
        {"Alt+X", {"\x1bx", "\x1b[120;3u"}, at(Place::X, keys::Alt, U'x'), X(45)},
        {"Alt+Shift+X", {"\x1bX", "\x1b[120:88;4u"}, at(Place::X, keys::Alt | keys::Shift, U'x'), X(45)},
        {"Alt with a sign that has no code", {"\x1b,", "\x1b[44;3u"}, at(Place::Other, keys::Alt, U','), none},
        {"Ctrl with a digit that has no code", {"\x1b[49;5u"}, at(Place::Other, keys::Ctrl, U'1'), none},
        {"Shift+Tab", {"\x1b[Z", "\x1b[9;2u"}, at(Place::Tab, keys::Shift), X(scan::ShiftTab)},
    };
    for (const Combination& c : combinations) {
        std::vector<Key> keys;
        keys::translate(c.press, keys);
        EXPECT_EQ(show(keys), show({c.key})) << c.name << " in the window";
        for (const std::string& bytes : c.sent) EXPECT_EQ(show(decode(bytes)), show({c.key})) << c.name << " sent as " << ::testing::PrintToString(bytes);
    }
}

// What the terminal says of itself: swallowed whole, kept as replies.
struct ReplyCase {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
    std::vector<TerminalReply> replies;
};

using K = TerminalReply::Kind;
const std::vector<ReplyCase> replyCases = {
    {"kitty graphics", "\x1b_Gi=31;OK\x1b\\", {}, {{K::Apc, "Gi=31;OK"}}},
    {"kitty graphics, keys around", "a\x1b_Gi=31;EINVAL:bad\x1b\\b", {C('a'), C('b')}, {{K::Apc, "Gi=31;EINVAL:bad"}}},
    {"XTVERSION", "\x1bP>|xterm(379)\x1b\\", {}, {{K::Dcs, ">|xterm(379)"}}},
    {"XTGETTCAP", "\x1bP1+r544e=787465726d\x1b\\", {}, {{K::Dcs, "1+r544e=787465726d"}}},
    {"OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07x", {C('x')}, {{K::Osc, "11;rgb:0000/0000/0000"}}},
    {"OSC ended by ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\", {}, {{K::Osc, "10;rgb:ffff/ffff/ffff"}}},
    {"PM", "\x1b^note\x1b\\", {}, {{K::Pm, "note"}}},
    {"SOS", "\x1bXstart\x1b\\", {}, {{K::Sos, "start"}}},
    {"BEL inside APC", "\x1b_Ga\x07b\x1b\\", {}, {{K::Apc, "Ga\x07b"}}},
    {"DA1", "\x1b[?62;4;22c", {}, {{K::Csi, "?62;4;22c"}}},
    {"DA1 of a VT340", "\x1b[?63;1;2;3;4;6;8;9;15;16;18;21;22;28;29c", {}, {{K::Csi, "?63;1;2;3;4;6;8;9;15;16;18;21;22;28;29c"}}},
    {"keyboard flags", "\x1b[?0u", {}, {{K::Csi, "?0u"}}},
    // 8-bit introducers (bytes UTF-8 never begins a character with): replies, never keys.
    {"8-bit CSI", "\x9b?62;22cx", {C('x')}, {{K::Csi, "?62;22c"}}},
    {"8-bit CSI that would be a key", "\x9b" "21~", {}, {{K::Csi, "21~"}}},
    {"8-bit DCS ended by 8-bit ST", "\x90>|xterm\x9cx", {C('x')}, {{K::Dcs, ">|xterm"}}},
    {"8-bit OSC ended by BEL", "\x9d" "11;rgb:0/0/0\x07", {}, {{K::Osc, "11;rgb:0/0/0"}}},
    {"8-bit APC ended by ESC \\", "\x9fGi=31;OK\x1b\\", {}, {{K::Apc, "Gi=31;OK"}}},
    {"8-bit SS3", "\x8fPx", {C('x')}, {}},
    // In a string begun by ESC, 0x9c is part of a UTF-8 character.
    {"UTF-8 in a 7-bit string", "\x1b]2;\xc4\x9c\x1b\\", {}, {{K::Osc, "2;\xc4\x9c"}}},
    // Legacy mouse reports: M and three bytes, whatever they are.
    {"X10 mouse", "\x1b[M !!x", {C('x')}, {}},
    {"X10 mouse beyond ASCII", "\x1b[M\xe0\xff\xffx", {C('x')}, {}},
    {"X10 mouse of digits and Enter", "\x1b[M1\r9y", {C('y')}, {}},
    {"cell size", "\x1b[6;20;10t", {}, {{K::Csi, "6;20;10t"}}},
    {"private mode report", "\x1b[?2026;2$y", {}, {{K::Csi, "?2026;2$y"}}},
    {"mode report", "\x1b[4;2$y", {}, {{K::Csi, "4;2$y"}}},
    {"graphics attributes", "\x1b[?1;0;256S", {}, {{K::Csi, "?1;0;256S"}}},
    {"cursor report", "\x1b[12;40R", {}, {{K::Csi, "12;40R"}}},
    {"two replies in a row", "\x1b[?0u\x1b[?62c", {}, {{K::Csi, "?0u"}, {K::Csi, "?62c"}}},
    // Broken strings give no reply, and what breaks them is read.
    {"cancelled by CAN", "\x1bPabc\x18x", {C('x')}, {}},
    {"cut by a key sequence", "\x1b]0;title\x1b[A", {X(scan::Up)}, {}},
    {"over-long string", "\x1b_" + std::string(5000, 'A') + "\x1b\\x", {C('x')}, {}},
    // The introducers alone are Alt with a key.
    {"Alt+P", "\x1bP", {X(25)}, {}},
    {"Alt+_", "\x1b_", {none}, {}},
};

// Keys go to the caller's vector and replies are returned, so one run of the decoder serves both
// comparisons.
std::vector<TerminalReply> repliesOf(const std::vector<std::string>& reads, std::vector<Key>& keys)
{
    KeyDecoder d;
    for (const std::string& r : reads) d.feed(r, keys);
    d.timePassed(keys);
    EXPECT_FALSE(d.waiting());
    return d.takeReplies();
}

// The kind is shown as its number before the bracketed text, so a reply with the right text but
// the wrong kind still fails.
std::string show(const std::vector<TerminalReply>& replies)
{
    std::string out;
    for (const TerminalReply& r : replies) out += std::to_string(static_cast<int>(r.kind)) + "[" + r.text + "] ";
    return out;
}

TEST(KeyDecoder, SwallowsRepliesWholeAndKeepsThem)
{
    for (const ReplyCase& c : replyCases) {
        std::vector<Key> keys;
        // This call also fills keys, so it has to come before the check of them below.
        EXPECT_EQ(show(repliesOf({c.bytes}, keys)), show(c.replies)) << c.name;
        EXPECT_EQ(show(keys), show(c.keys)) << c.name;
    }
}

// Every case cut at every byte, and fed a byte at a time.
std::vector<std::vector<std::string>> splits(const std::string& bytes)
{
    std::vector<std::vector<std::string>> out;
    // For ESC [ A this gives two pairs, ESC with [A and ESC [ with A. Cases of 200 bytes or more
    // are left out: the string of 5000 letters would be fed some 5000 times over. They are still
    // fed a byte at a time below.
    for (std::size_t cut = 1; cut < bytes.size() && bytes.size() < 200; ++cut) out.push_back({bytes.substr(0, cut), bytes.substr(cut)});
    std::vector<std::string> single;
    for (char ch : bytes) single.emplace_back(1, ch);
    out.push_back(single);
    return out;
}

// No time passes between the reads here, so an ESC at the end of one must be held and not given as
// the Esc key.
TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey)
{
    for (const auto* table : {&cases, &kittyCases}) {
        for (const Case& c : *table) {
            for (const auto& reads : splits(c.bytes)) EXPECT_EQ(show(decode(reads)), show(c.keys)) << c.name << " in " << reads.size() << " reads";
        }
    }
    // Reply rows are a type of their own, with two results to compare, and so need their own loop.
    for (const ReplyCase& c : replyCases) {
        for (const auto& reads : splits(c.bytes)) {
            std::vector<Key> keys;
            EXPECT_EQ(show(repliesOf(reads, keys)), show(c.replies)) << c.name << " in " << reads.size() << " reads";
            EXPECT_EQ(show(keys), show(c.keys)) << c.name << " in " << reads.size() << " reads";
        }
    }
}

// Inside a character 0x9b is a continuation byte, although alone it introduces a CSI. Taken for
// that here, it would swallow the 1 behind it as a parameter.
TEST(KeyDecoder, TheLastByteOfACharacterMayBeAnEightBitIntroducer)
{
    // U+255B is E2 95 9B; é is C3 A9.
    EXPECT_EQ(show(decode("\xe2\x95\x9b" "1\xc3\xa9")), show({C(0xBE), C('1'), C(130)}));
}

// Bytes that arrive `gap` apart, settled as the host settles them: once
// patience() has passed since the last byte.
struct Arrived {
    std::vector<Key> keys;
    std::vector<TerminalReply> replies;
};
// The first `together` bytes come in one read.
Arrived arriveSlowly(std::string_view bytes, std::chrono::milliseconds gap, bool expecting, std::size_t together = 1)
{
    // No real time passes: the gap is only compared with patience(), so the long gaps cost the
    // tests nothing.
    KeyDecoder d;
    d.expectReplies(expecting);
    Arrived a;
    d.feed(bytes.substr(0, together), a.keys);
    // The start is clamped because substr throws when it lies beyond the end.
    for (const char ch : bytes.substr(std::min(together, bytes.size()))) {
        // patience() is asked again before each byte, since it changes with what is held: a bare
        // ESC may have the short time-out, and the [ after it brings the long one.
        if (d.waiting() && gap >= d.patience()) d.timePassed(a.keys);
        d.feed(std::string_view(&ch, 1), a.keys);
    }
    // The input has ended, so whatever is still held is settled whatever the gap was.
    d.timePassed(a.keys);
    a.replies = d.takeReplies();
    return a;
}

// Replies that trickle in must not leak into the keys as an Esc followed by typed characters.
TEST(KeyDecoder, RepliesAByteAtATimeAreNeverTyped)
{
    using namespace std::chrono_literals;
    const std::string replies = "\x1b[?0u\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;22c";
    // The last gap also sets a lower bound: if replyTimeout were 900 ms or less, the first ESC
    // would be settled as a key before its [ came.
    for (const auto gap : {10ms, 80ms, 200ms, 900ms}) {
        const Arrived a = arriveSlowly(replies, gap, true);
        EXPECT_EQ(show(a.keys), "") << gap.count() << " ms apart";
        EXPECT_EQ(show(a.replies), show({{K::Csi, "?0u"}, {K::Apc, "Gi=31;OK"}, {K::Csi, "6;20;10t"}, {K::Csi, "?62;22c"}})) << gap.count() << " ms apart";
    }
    // Once begun (ESC [, a string, an 8-bit introducer), a reply is known
    // without being awaited.
    EXPECT_EQ(show(arriveSlowly("x\x1b[?62;22cy", 200ms, false, 3).keys), show({C('x'), C('y')}));
    // ESC and ] come together, as a bare ESC that nobody awaits has only the short time-out. The
    // 8-bit introducer below needs no such help: its one byte already begins a reply.
    EXPECT_EQ(show(arriveSlowly("\x1b]11;rgb:0/0/0\x07", 200ms, false, 2).keys), "");
    EXPECT_EQ(show(arriveSlowly("\x9b?62;22c", 200ms, false).keys), "");
    // Beyond the bound, what came is dropped and what follows is read afresh.
    KeyDecoder d;
    std::vector<Key> keys;
    // An APC that never gets its terminator.
    d.feed("\x1b_Gi=31;O", keys);
    EXPECT_TRUE(d.waiting());
    EXPECT_EQ(d.patience(), KeyDecoder::replyTimeout);
    d.timePassed(keys);
    EXPECT_FALSE(d.waiting());
    // Were the old string still open, it would swallow this 1. The 1 is typed instead, and the new
    // CSI, cut off in its turn, is dropped by the next time-out.
    d.feed("1\x1b[?6", keys);
    d.timePassed(keys);
    EXPECT_EQ(show(keys), show({C('1')}));
    EXPECT_TRUE(d.takeReplies().empty());
}

TEST(KeyDecoder, EscAloneIsAKeyAfterItsOwnTimeOutOrTheLongerOneWhileRepliesAreAwaited)
{
    using namespace std::chrono_literals;
    KeyDecoder d;
    std::vector<Key> keys;
    d.feed("\x1b", keys);
    EXPECT_EQ(d.patience(), KeyDecoder::escTimeout);
    d.expectReplies(true);
    // Nothing was fed in between: the patience follows the expectation at once, even for an ESC
    // already held.
    EXPECT_EQ(d.patience(), KeyDecoder::replyTimeout);
    EXPECT_GT(KeyDecoder::replyTimeout, KeyDecoder::escTimeout);
    // Awaiting replies only delays the key. When the longer time has passed too, the ESC is still
    // given as Esc.
    d.timePassed(keys);
    EXPECT_EQ(show(keys), show({C(27)}));
    // Esc typed between two slow replies.
    EXPECT_EQ(show(arriveSlowly("\x1b", 80ms, false).keys), show({C(27)}));
    struct Held {
        std::string held;
        bool expecting;
        std::chrono::milliseconds patience;
    };
    // Bytes that can only begin a reply or report get the long time-out whether awaited or not.
    // ESC P could also be Alt+P, so it waits long only while replies are expected. C3 begins a
    // typed character and no reply, so expecting makes no difference to it.
    const std::vector<Held> held = {
        {"\x1b[", false, KeyDecoder::replyTimeout}, {"\x1b[?62", false, KeyDecoder::replyTimeout}, {"\x1b_G", false, KeyDecoder::replyTimeout},
        {"\x1b]", false, KeyDecoder::replyTimeout}, {"\x9b", false, KeyDecoder::replyTimeout},     {"\x90", false, KeyDecoder::replyTimeout},
        {"\x1b[M!", false, KeyDecoder::replyTimeout}, {"\x1bP", false, KeyDecoder::escTimeout},    {"\x1bP", true, KeyDecoder::replyTimeout},
        {"\x1bO", false, KeyDecoder::escTimeout},   {"\xc3", false, KeyDecoder::escTimeout},       {"\xc3", true, KeyDecoder::escTimeout},
    };
    for (const Held& c : held) {
        KeyDecoder e;
        e.expectReplies(c.expecting);
        std::vector<Key> nothing;
        e.feed(c.held, nothing);
        // Checked first, as patience() matters to the host only while something is held.
        EXPECT_TRUE(e.waiting()) << ::testing::PrintToString(c.held);
        EXPECT_EQ(e.patience(), c.patience) << ::testing::PrintToString(c.held) << (c.expecting ? " awaited" : "");
    }
}

// A terminal may send reports without end while nobody collects them, so the decoder must stop
// storing them at a fixed number.
TEST(KeyDecoder, RepliesAreBounded)
{
    KeyDecoder d;
    std::vector<Key> keys;
    // Replies nobody takes do not pile up.
    for (std::size_t i = 0; i < 3 * KeyDecoder::mostReplies; ++i) d.feed("\x1b[?62c", keys);
    // Three times the limit was fed, and exactly the limit is kept.
    EXPECT_EQ(d.takeReplies().size(), KeyDecoder::mostReplies);
    // The replies beyond the limit are still swallowed and not typed.
    EXPECT_TRUE(keys.empty());
}

// Follows one decoder through several reads and looks at the keys after each, which the tables,
// comparing only the end result, cannot show.
TEST(KeyDecoder, EscWaitsForTheTimeOutAndSequencesDoNot)
{
    KeyDecoder d;
    std::vector<Key> keys;
    d.feed("\x1b", keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(d.waiting());
    // ESC [ 2 1 is not yet F10: another digit or a modifier could follow, so no key may come
    // before the ~.
    d.feed("[21", keys);
    EXPECT_TRUE(keys.empty());
    d.feed("~", keys);
    EXPECT_EQ(show(keys), show({F(10)}));
    EXPECT_FALSE(d.waiting());
    keys.clear();
    d.feed("\x1b", keys);
    d.timePassed(keys);
    EXPECT_EQ(show(keys), show({C(27)}));
    // A complete key needs no time-out.
    keys.clear();
    // The A ends the sequence, so the 5 behind it is a key of its own and both are there without
    // timePassed().
    d.feed("\x1b[A5", keys);
    EXPECT_EQ(show(keys), show({X(scan::Up), C('5')}));
    EXPECT_FALSE(d.waiting());
}

TEST(KeyDecoder, KeysAroundGarbageSurvive)
{
    // ESC [ 99 ~ is well formed but unknown and 0xff is never valid in UTF-8. Each must vanish by
    // itself, without taking the 2 or the 3 behind it along.
    EXPECT_EQ(show(decode("1\x1b[99~2\xff" "3\x1b[21~")), show({C('1'), C('2'), C('3'), F(10)}));
}

} // namespace
} // namespace acidbase::terminal
