#include <gtest/gtest.h>

#include <string>

#include "console/message.hpp"

namespace acidbase::test {
namespace {

using message::lineOf;
using message::outside;

TEST(Message, OutsideStringsAreShownEscaped)
{
    const struct {
        std::string_view text, shown;
    } texts[] = {
        {"plain /tmp/a b", "plain /tmp/a b"},
        {"xterm\x1b]0;PWNED\a", "xterm\\x1b]0;PWNED\\x07"},  // a title-setting TERM
        {"two\nlines", "two\\nlines"},
        {"tab\there\rcr", "tab\\there\\rcr"},
        {"back\\slash", "back\\\\slash"},
        {"del\x7f", "del\\x7f"},
        {std::string_view("nul\0x", 5), "nul\\x00x"},
        {"Grüße ⇌ 😀", "Grüße ⇌ 😀"},
        {"c1 \xc2\x9b" "2J", "c1 \\xc2\\x9b2J"},        // CSI as a UTF-8 character
        {"raw \x9b" "2J", "raw \\x9b2J"},                // CSI as one byte
        {"overlong \xc0\x9b", "overlong \\xc0\\x9b"},    // ESC spelt in two bytes
        {"cut \xe2\x87", "cut \\xe2\\x87"},              // a character cut short
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
    };
    for (const auto& t : texts) EXPECT_EQ(outside(t.text), t.shown) << t.shown;
}

TEST(Message, ALongOutsideStringIsCutToTwoHundredCharacters)
{
    const std::string hundredKilobytes(100'000, '7');
    EXPECT_EQ(outside(hundredKilobytes), std::string(199, '7') + "…");
    EXPECT_EQ(outside(std::string(200, '7')), std::string(200, '7')) << "at the limit, whole";
    EXPECT_EQ(outside(std::string(201, '7')), std::string(199, '7') + "…");
    // Characters, not bytes; and an escape is never cut in two.
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "ü";
    std::string wideShown;
    for (int i = 0; i < 199; ++i) wideShown += "ü";
    EXPECT_EQ(outside(wide), wideShown + "…");
    EXPECT_EQ(outside(std::string(197, 'a') + "\x1b" + "b"), std::string(197, 'a') + "…");
    EXPECT_EQ(outside(std::string(100'000, '\n')), [] {
        std::string s;
        for (int i = 0; i < 99; ++i) s += "\\n";
        return s + "…";
    }());
}

TEST(Message, TheLineIsOneLineWhateverItHolds)
{
    EXPECT_EQ(lineOf("cannot write " + outside("/tmp/a\\b\n")), "acidbase: cannot write /tmp/a\\\\b\\n\n");
    // A string that missed `outside` still cannot split the line or reach
    // the terminal as a command; escapes already made stay as they are.
    EXPECT_EQ(lineOf("TERM=xterm\x1b]0;PWNED\a with \\n"), "acidbase: TERM=xterm\\x1b]0;PWNED\\x07 with \\n\n");
    const std::string line = lineOf(std::string(100'000, 'x'));
    EXPECT_EQ(line, "acidbase: " + std::string(message::lineLimit - 1, 'x') + "…\n");
}

} // namespace
} // namespace acidbase::test
