// Any arguments (the input cut at each NUL byte) are read without fault: a
// refusal is one line of visible text once shown, and options that are
// taken hold values the program can use. Any text shown through the message
// boundary has no control character and is UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/message.hpp"
#include "console/utf8.hpp"
#include "shell/command_line.hpp"

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

void checkShown(std::string_view shown)
{
    while (!shown.empty()) {
        const std::optional<char32_t> c = acidbase::decodeUtf8(shown);
        check(c.has_value());
        check(*c >= 0x20 && *c != 0x7f && !(*c >= 0x80 && *c < 0xa0));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> arguments;
    for (std::size_t from = 0; from <= input.size();) {
        const std::size_t to = std::min(input.find('\0', from), input.size());
        arguments.push_back(input.substr(from, to - from));
        from = to + 1;
    }
    const acidbase::CommandLine line = acidbase::readCommandLine(arguments);
    checkShown(acidbase::message::outside(input));
    if (!line.refusal.empty()) {
        // The refusal holds its arguments escaped already: shown as it is.
        checkShown(line.refusal);
        std::string said = acidbase::message::lineOf(line.refusal);
        check(!said.empty() && said.back() == '\n');
        said.pop_back();
        checkShown(said);
        return 0;
    }
    using Action = acidbase::CommandLine::Action;
    check(line.console.pace >= 1 && line.console.pace <= 10);
    if (line.action == Action::Help || line.action == Action::Version) return 0;  // nothing else is done
    check((line.action == Action::Export) == !line.exportDir.empty());
    if (line.force) check(line.action == Action::Export);
    if (line.action == Action::Export) check(line.console.pace == 1 && !line.squarePixels);
    return 0;
}
