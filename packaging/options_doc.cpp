// Writes the command line's part of the manual page and of the README from
// the option reader's table, so that neither can say other than --help:
//   options_doc man DIR        synopsis.roff, options.roff and rules.roff into DIR
//   options_doc readme FILE    FILE's command line, between its two marks, made anew
//   options_doc check FILE     fails, showing what it should say, when FILE's differs
#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "shell/command_line.hpp"

namespace {

using acidbase::Option;

constexpr Option::Form forms[] = {Option::Lessons, Option::Handouts, Option::About};

bool isPlaceholder(std::string_view word)
{
    for (const Option& option : acidbase::options)
        if (!option.value.empty() && option.value == word) return true;
    return false;
}

// Text as roff: backslashes and minus signs spelt as roff spells them (so
// that a typed `-` is a hyphen-minus in every locale), `literal` bold and
// never broken, values in italics.
std::string roffLiteral(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else if (c == ' ') out += "\\~";
        else out.push_back(c);
    }
    return out;
}

std::string roffWord(std::string_view word)
{
    // A value stands alone or before punctuation: "F," "DIR;".
    std::size_t end = word.size();
    while (end > 0 && std::string_view(",.;:)").find(word[end - 1]) != std::string_view::npos) --end;
    std::size_t begin = word.starts_with("(") ? 1 : 0;
    const std::string_view core = word.substr(begin, end - begin);
    if (isPlaceholder(core))
        return std::string(word.substr(0, begin)) + "\\fI" + std::string(core) + "\\fR" + std::string(word.substr(end));
    std::string out;
    for (const char c : word) {
        if (c == '\\') out += "\\e";
        else out.push_back(c);
    }
    return out;
}

std::string roff(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        if (text.front() == '`') {
            const std::size_t close = text.find('`', 1);
            const std::string_view literal = text.substr(1, close - 1);
            // A value inside a literal is still a value: `--pace F`.
            std::string shown;
            std::size_t at = 0;
            while (at <= literal.size()) {
                std::size_t space = literal.find(' ', at);
                if (space == std::string_view::npos) space = literal.size();
                const std::string_view word = literal.substr(at, space - at);
                if (!shown.empty()) shown += "\\~";
                shown += isPlaceholder(word) ? "\\fI" + std::string(word) + "\\fB" : roffLiteral(word);
                at = space + 1;
            }
            out += "\\fB" + shown + "\\fR";
            text.remove_prefix(close + 1);
        } else {
            std::size_t end = text.find_first_of(" `");
            if (end == std::string_view::npos) end = text.size();
            if (end == 0) {
                out.push_back(' ');
                text.remove_prefix(1);
                continue;
            }
            out += roffWord(text.substr(0, end));
            text.remove_prefix(end);
        }
    }
    // Each sentence on a line of its own, as roff knows where sentences end.
    for (std::size_t at = out.find(". "); at != std::string::npos; at = out.find(". ", at + 1))
        if (at + 2 < out.size() && (std::isupper(static_cast<unsigned char>(out[at + 2])) || out.compare(at + 2, 2, "\\f") == 0))
            out.replace(at + 1, 1, "\n");
    // A line of roff that begins with a dot or a quote would be a request.
    for (std::size_t at = 0;;) {
        if (out.compare(at, 1, ".") == 0 || out.compare(at, 1, "'") == 0) out.insert(at, "\\&");
        at = out.find('\n', at);
        if (at == std::string::npos) return out;
        ++at;
    }
}

std::string optionRoff(const Option& option)
{
    std::string out = "\\fB" + roffLiteral(option.name) + "\\fR";
    if (!option.value.empty()) out += "\\~\\fI" + std::string(option.value) + "\\fR";
    return out;
}

// A synopsis line in roff, its brackets and bars around the same groups as
// the plain one, each group unbroken.
std::string synopsisRoff(Option::Form form)
{
    std::string out = ".SY acidbase\n";
    const std::string plain = acidbase::synopsis(form);
    std::size_t at = 0;
    while (at < plain.size()) {
        const bool bracket = plain[at] == '[';
        const std::size_t end = bracket ? plain.find(']', at) + 1 : plain.find(" [", at);
        const std::string group = plain.substr(at, (end == std::string::npos ? plain.size() : end) - at);
        std::string line;
        std::size_t word = 0;
        while (word < group.size()) {
            std::size_t space = group.find(' ', word);
            if (space == std::string::npos) space = group.size();
            std::string token = group.substr(word, space - word);
            std::string before, after;
            if (token.starts_with("[")) before = "[", token.erase(0, 1);
            if (token.ends_with("]")) after = "]", token.pop_back();
            if (!line.empty()) line += "\\~";
            if (token == "|") line += before + "|" + after;
            else if (isPlaceholder(token)) line += before + "\\fI" + token + "\\fR" + after;
            else line += before + "\\fB" + roffLiteral(token) + "\\fR" + after;
            word = space + 1;
        }
        out += line + "\n";
        at = end == std::string::npos ? plain.size() : end + 1;
    }
    return out + ".YS\n";
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) std::cerr << "options_doc: cannot write " << path << "\n";
    return static_cast<bool>(file);
}

int writeManual(const std::string& dir)
{
    std::string synopsis;
    for (const Option::Form form : forms) synopsis += synopsisRoff(form);
    std::string options;
    for (const Option& option : acidbase::options) options += ".TP\n" + optionRoff(option) + "\n" + roff(option.manual) + "\n";
    std::string rules;
    for (const std::string_view rule : acidbase::commandLineRules) rules += ".IP \\(bu 2\n" + roff(rule) + "\n";
    return writeFile(dir + "/synopsis.roff", synopsis) && writeFile(dir + "/options.roff", options) &&
                   writeFile(dir + "/rules.roff", rules)
               ? 0
               : 1;
}

// A Markdown list item, wrapped at 78 columns under its dash.
std::string item(std::string text)
{
    std::string out, line = "-";
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        // A literal stays on one line, as it would be typed.
        if (text[at] == '`') {
            const std::size_t close = text.find('`', at + 1);
            end = text.find(' ', close);
            if (end == std::string::npos) end = text.size();
        }
        const std::string word = text.substr(at, end - at);
        if (line.size() + 1 + word.size() > 78 && line != "-") {
            out += line + "\n";
            line = " ";
        }
        line += " " + word;
        at = end + 1;
    }
    return out + line + "\n";
}

const std::string beginMark = "<!-- The command line, from the option table in src/shell/command_line.cpp: "
                              "`cmake --build build --target readme` writes it, a test compares. -->\n";
const std::string endMark = "<!-- The end of the command line. -->\n";

std::string readmePart()
{
    std::string out = beginMark + "\n";
    for (const Option::Form form : forms) out += "    acidbase " + acidbase::synopsis(form) + "\n";
    out += "\n";
    for (const Option& option : acidbase::options) {
        std::string name = "`" + std::string(option.name) + (option.value.empty() ? "" : " " + std::string(option.value)) + "`";
        out += item(name + ": " + std::string(option.manual));
    }
    out += "\nHow the options go together:\n\n";
    for (const std::string_view rule : acidbase::commandLineRules) out += item(std::string(rule));
    return out + "\n" + endMark;
}

// The README with its command line as the table says, or empty when its
// marks are missing.
std::string readmeAsItShouldBe(const std::string& readme)
{
    const std::size_t begin = readme.find(beginMark);
    const std::size_t end = readme.find(endMark);
    if (begin == std::string::npos || end == std::string::npos || end < begin) return {};
    return readme.substr(0, begin) + readmePart() + readme.substr(end + endMark.size());
}

int readme(const std::string& path, bool write)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (!file) {
        std::cerr << "options_doc: cannot read " << path << "\n";
        return 1;
    }
    const std::string now = text.str(), wanted = readmeAsItShouldBe(now);
    if (wanted.empty()) {
        std::cerr << "options_doc: " << path << " has lost the marks around its command line:\n" << beginMark << endMark;
        return 1;
    }
    if (write) return wanted == now || writeFile(path, wanted) ? 0 : 1;
    if (wanted == now) return 0;
    std::cerr << path << " does not say what the option table says; its command line should read\n"
              << readmePart() << "(cmake --build build --target readme writes it)\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view what = argc == 3 ? argv[1] : "";
    if (what == "man") return writeManual(argv[2]);
    if (what == "readme" || what == "check") return readme(argv[2], what == "readme");
    std::cerr << "usage: options_doc man DIR | readme FILE | check FILE\n";
    return 2;
}
