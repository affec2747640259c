/*
 * Collects the sequences a terminfo entry can produce and reports those in a given output that are
 * not among them. Capabilities with parameters are expanded for each value a screen of 80 by 25
 * can need, and both sides are cut up by the same splitter, so they compare as whole sequences.
 * The terminfo library keeps the loaded entry as global state, so it must be set up before any
 * lookup and is released before the comparison.
 */
#include "hosts/terminal/terminfo_sequences.hpp"

#include <cstring>
#include <set>

// Before <term.h>, whose macros clash with names in it.
#include "hosts/terminal/terminal_probe.hpp"

#include <term.h>

namespace acidbase::test {
namespace {

// The items of a byte string: escape sequences, control characters, and
// runs of text (left out).
std::vector<std::string> sequencesIn(std::string_view s)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // An ESC as the very last byte has nothing to introduce and falls to the next branch, as a
        // control character.
        if (c == 0x1b && i + 1 < s.size()) {
            // Starts past ESC and the byte after it, so a two-byte sequence is already complete.
            // After ESC [ it runs to the final byte, 0x40 to 0x7e, and takes that in; ESC ( and
            // ESC ) take one byte more.
            std::size_t j = i + 2;
            if (s[i + 1] == '[') {
                while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
                ++j;
            } else if (s[i + 1] == '(' || s[i + 1] == ')') {
                ++j;
            }
            // A sequence cut off by the end of the string would leave j beyond it.
            j = std::min(j, s.size());
            out.emplace_back(s.substr(i, j - i));
            i = j;
        } else if (c < 0x20 || c == 0x7f) {
            out.emplace_back(1, static_cast<char>(c));
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

std::string withoutPadding(std::string s)
{
    // Terminfo writes delays into its strings as $<5>, which are never sent as such, so "ESC [ H
    // $<5>" becomes "ESC [ H".
    for (std::size_t at; (at = s.find("$<")) != std::string::npos;) s.erase(at, s.find('>', at) + 1 - at);
    return s;
}

const char* offered(const char* name)
{
    // tigetstr() has two ways to say no: null for a capability that is absent, and -1 for a name
    // that is no string capability.
    char* s = tigetstr(name);
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

} // namespace

std::vector<std::string> sequencesNotOffered(std::string_view output, const char* term)
{
    int error = 0;
    // With a place to put the error, setupterm() returns on failure instead of ending the process.
    if (setupterm(term, 1, &error) != 0) return {"no terminfo entry for " + std::string(term)};
    std::set<std::string> known;
    // Copies at once, since tiparm() reuses its buffer on the next call. Null is passed over, so
    // offered() can be handed in directly.
    auto add = [&](const char* s) {
        if (!s) return;
        for (std::string& q : sequencesIn(withoutPadding(s))) known.insert(std::move(q));
    };
    for (const char* name : {"smcup", "rmcup", "clear", "sgr0", "civis", "cnorm", "cvvis", "bold", "ed", "bel", "cuf1", "smacs", "rmacs", "enacs"}) add(offered(name));
    if (const char* cup = offered("cup"))
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) add(tiparm(cup, r, c));
    if (const char* cuf = offered("cuf"))
        for (int n = 1; n < 80; ++n) add(tiparm(cuf, n));
    // Negative when the entry gives no number of colours, and then the loops below do not run.
    const int colours = tigetnum("colors");
    for (const char* name : {"setaf", "setab"})
        if (const char* set = offered(name))
            for (int i = 0; i < std::min(colours, 256); ++i) add(tiparm(set, i));
    if (const char* ss = offered("Ss"))
        for (int shape = 0; shape <= 6; ++shape) add(tiparm(ss, shape));
    // A terminal that answers device attributes is asked what more it can do.
    const char* da = offered("u9");
    // The start-up queries count as offered only where the entry's u9 is the attributes request
    // itself, and not on the Linux console.
    if (da && std::strcmp(da, "\x1b[c") == 0 && std::strncmp(term, "linux", 5) != 0) add(terminal::probeQueryFor({}).c_str());
    del_curterm(cur_term);

    std::vector<std::string> notOffered;
    for (const std::string& q : sequencesIn(output)) {
        if (known.contains(q)) continue;
        bool joined = false;
        // The body of ESC [ 38;5;20;48;5;17 m is tried at each semicolon; the third splits it into
        // 38;5;20 and 48;5;17, both offered on their own.
        if (q.size() > 3 && q.starts_with("\x1b[") && q.back() == 'm') {
            const std::string body = q.substr(2, q.size() - 3);
            for (std::size_t at = body.find(';'); at != std::string::npos && !joined; at = body.find(';', at + 1))
                joined = known.contains("\x1b[" + body.substr(0, at) + "m") && known.contains("\x1b[" + body.substr(at + 1) + "m");
        }
        if (!joined) notOffered.push_back(q);
    }
    return notOffered;
}

} // namespace acidbase::test
