#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "shell/command_line.hpp"

namespace acidbase::test {
namespace {

// Cuts at single spaces and knows no quoting, so two spaces in a row would give an empty argument.
// An empty string gives no arguments at all. The views point into the text passed in, which must
// outlive them.
std::vector<std::string_view> split(std::string_view args)
{
    std::vector<std::string_view> out;
    while (!args.empty()) {
        const std::size_t space = args.find(' ');
        out.push_back(args.substr(0, space));
        // When no space is left the whole rest is removed, which ends the loop; otherwise the
        // space goes along with the word.
        args.remove_prefix(space == std::string_view::npos ? args.size() : space + 1);
    }
    return out;
}

// What was read, in a few words, for one table of expectations.
std::string readAs(const CommandLine& line)
{
    if (!line.refusal.empty()) return "refused " + line.refused + ": " + line.refusal;
    std::ostringstream out;
    using Action = CommandLine::Action;
    using Display = CommandLine::Display;
    out << (line.action == Action::Help      ? "help"
            : line.action == Action::Version ? "version"
            : line.action == Action::Export  ? "export " + line.exportDir
                                             : std::string("tutorial"));
    if (line.display != Display::Automatic) out << (line.display == Display::Window ? " window" : " terminal");
    if (line.squarePixels) out << " square";
    if (line.console.pace != 1) out << " pace " << line.console.pace;
    if (line.console.steadyBlink) out << " steady";
    if (line.force) out << " force";
    if (line.selfTest) out << " quiz";
    return out.str();
}

struct Case {
    const char* args;
    const char* read;
};

TEST(CommandLineReader, ReadsWhatIsAskedAndRefusesWithOneReason)
{
    const Case cases[] = {
        {"", "tutorial"},
        {"--window", "tutorial window"},
        {"--terminal --square-pixels --pace 3 --no-blink", "tutorial terminal square pace 3 steady"},
        {"--pace=10", "tutorial pace 10"},
        {"--pace 1", "tutorial"},
        {"--quiz --terminal --pace 2 --no-blink", "tutorial terminal pace 2 steady quiz"},
        {"--window --quiz", "tutorial window quiz"},
        {"--export out --force --no-blink", "export out steady force"},
        {"--export=--force", "export --force"},
        {"--export ./--force", "export ./--force"},
        {"--export=a=b", "export a=b"},
        {"--help", "help"},
        {"--version --bogus", "version"},
        {"--pace 2 --help", "help pace 2"},
        // Refused: the first fault is the one told.
        {"--bogus --help", "refused --bogus: unknown argument '--bogus'"},
        {"x", "refused x: unknown argument 'x'"},
        {"-h", "refused -h: unknown argument '-h'"},
        {"--pacey 2", "refused --pacey: unknown argument '--pacey'"},
        {"--window --terminal", "refused --terminal: --window and --terminal cannot go together; give one"},
        {"--terminal --terminal", "refused --terminal: --terminal is given twice; give it once"},
        {"--pace 2 --pace 3", "refused --pace: --pace is given twice; give it once"},
        {"--export a --export=b", "refused --export: --export is given twice; give it once"},
        {"--no-blink --no-blink", "refused --no-blink: --no-blink is given twice; give it once"},
        {"--pace", "refused --pace: --pace takes a whole number from 1 to 10"},
        {"--pace 0", "refused --pace: --pace takes a whole number from 1 to 10, not '0'"},
        {"--pace 11", "refused --pace: --pace takes a whole number from 1 to 10, not '11'"},
        {"--pace 2.5", "refused --pace: --pace takes a whole number from 1 to 10, not '2.5'"},
        {"--pace abc", "refused --pace: --pace takes a whole number from 1 to 10, not 'abc'"},
        {"--pace=", "refused --pace: --pace takes a whole number from 1 to 10, not ''"},
        // A minus and a digit is a wrong number, whatever the digit; a minus
        // and anything else, even the characters either side of the digits,
        // is an option.
        {"--pace -1", "refused --pace: --pace takes a whole number from 1 to 10, not '-1'"},
        {"--pace -0", "refused --pace: --pace takes a whole number from 1 to 10, not '-0'"},
        {"--pace -9", "refused --pace: --pace takes a whole number from 1 to 10, not '-9'"},
        {"--pace -/", "refused --pace: --pace takes a whole number from 1 to 10, not the option '-/'"},
        {"--pace -:", "refused --pace: --pace takes a whole number from 1 to 10, not the option '-:'"},
        {"--pace -", "refused --pace: --pace takes a whole number from 1 to 10, not the option '-'"},
        {"--pace --no-blink", "refused --pace: --pace takes a whole number from 1 to 10, not the option '--no-blink'"},
        {"--export", "refused --export: --export takes the folder to write into"},
        {"--export=", "refused --export: --export takes the folder to write into"},
        {"--export --force",
         "refused --export: --export takes the folder to write into, not the option '--force'; a folder of that name is given as ./--force"},
        {"--no-blink=1", "refused --no-blink: --no-blink takes no value"},
        {"--force", "refused --force: --force goes with --export"},
        {"--export out --window", "refused --export: --export shows nothing; it takes no --window, --terminal or --square-pixels"},
        {"--square-pixels --export out", "refused --export: --export shows nothing; it takes no --window, --terminal or --square-pixels"},
        {"--export out --pace 3",
         "refused --pace: --export writes the pages as they stand at their prompts, which --pace does not change; it takes no --pace"},
        {"--quiz --export out", "refused --quiz: --export shows nothing; it takes no --quiz"},
        {"--quiz --quiz", "refused --quiz: --quiz is given twice; give it once"},
        {"--quiz=1", "refused --quiz: --quiz takes no value"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string_view> args = split(c.args);
        EXPECT_EQ(readAs(readCommandLine(args)), c.read) << "arguments: " << c.args;
    }
}

// The bad value is dropped and the pace stays 1, yet --no-blink after it still takes effect. In
// the second case --no-blink stands where the pace should be and must be read as an option of its
// own.
TEST(CommandLineReader, ARefusedOptionKeepsItsDefaultAndTheRestIsRead)
{
    // The web page goes on with what it could read.
    const std::vector<std::string_view> badPace{"--pace", "0", "--no-blink"};
    const CommandLine line = readCommandLine(badPace);
    EXPECT_EQ(line.refused, "--pace");
    EXPECT_EQ(line.console.pace, 1);
    EXPECT_TRUE(line.console.steadyBlink);
    const std::vector<std::string_view> optionForPace{"--pace", "--no-blink"};
    EXPECT_TRUE(readCommandLine(optionForPace).console.steadyBlink) << "an option is not taken for a value";
}

TEST(CommandLineReader, NamesAreShownEscapedOnOneLine)
{
    const std::vector<std::string_view> args{"--pace", "1\n\x1b[2J"};
    EXPECT_EQ(readCommandLine(args).refusal, "--pace takes a whole number from 1 to 10, not '1\\n\\x1b[2J'");
    const std::string hundredKilobytes(100'000, '9');
    const std::vector<std::string_view> longArgs{"--pace", hundredKilobytes};
    EXPECT_EQ(readCommandLine(longArgs).refusal, "--pace takes a whole number from 1 to 10, not '" + std::string(199, '9') + "…'");
}

TEST(OptionTable, EveryOptionIsReadListedByHelpAndOnItsSynopsisLines)
{
    const std::string help = usage();
    for (const Option& option : options) {
        const std::string name(option.name), value(option.value);
        const std::string named = value.empty() ? name : name + " " + value;
        std::vector<std::string_view> args{option.name};
        if (!value.empty()) args.push_back("2");
        if (name == "--force") args.insert(args.begin(), {"--export", "out"});
        EXPECT_EQ(readCommandLine(args).refusal, "") << name;
        EXPECT_NE(help.find("\n  " + named + " "), std::string::npos) << name << " in --help:\n" << help;
        EXPECT_NE(option.forms, 0u) << name << " is on no synopsis line";
        for (const Option::Form form : {Option::Lessons, Option::Handouts, Option::About})
            EXPECT_EQ(synopsis(form).find(named) != std::string::npos, (option.forms & form) != 0) << name << " in " << synopsis(form);
    }
}

} // namespace
} // namespace acidbase::test
