// The terminal's key decoder on arbitrary bytes, cut into reads at arbitrary
// places with the Esc time-out passing now and then.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.hpp"
#include "hosts/terminal/key_decoder.hpp"

namespace {

using acidbase::Key;

void check(bool ok)
{
    if (!ok) std::abort();
}

// One character of code page 437 (never code 0), code 0 and a scan code
// (Ctrl+Break being 0, 0), or empty: a key that went down and gives none.
void checkKey(const Key& k)
{
    if (k.size() == 1) {
        check(k[0] != '\0');
    } else {
        check(k.empty() || (k.size() == 2 && k[0] == '\0'));
    }
}

// ESC [ 0* 21 (; 0* M (: 0* E)? )? ~ somewhere in the bytes: F10's
// sequence, with leading zeros, an explicit "no modifier" (M empty or 1, or
// only lock bits: 65, 129, 193) and a press or repeat (E empty, 1 or 2).
bool holdsF10Sequence(std::string_view s)
{
    for (std::size_t at = s.find("\x1b["); at != std::string_view::npos; at = s.find("\x1b[", at + 1)) {
        std::size_t j = at + 2;
        while (j < s.size() && s[j] == '0') ++j;
        if (s.substr(j, 2) != "21") continue;
        j += 2;
        const auto number = [&] {
            long n = -1;
            for (int digits = 0; j < s.size() && s[j] >= '0' && s[j] <= '9' && digits < 8; ++j, ++digits) n = (n < 0 ? 0 : n * 10) + (s[j] - '0');
            return n;
        };
        if (j < s.size() && s[j] == ';') {
            ++j;
            const long m = number();
            if (m != -1 && m != 1 && m != 65 && m != 129 && m != 193) continue;
            if (j < s.size() && s[j] == ':') {
                ++j;
                const long e = number();
                if (e != -1 && e != 1 && e != 2) continue;
            }
        }
        if (j < s.size() && s[j] == '~') return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte of each chunk: its length (low 5 bits) and whether the
    // time-out passes after it (bit 7).
    acidbase::terminal::KeyDecoder decoder;
    std::vector<Key> keys;
    std::string all;
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t control = data[i++];
        const std::size_t n = std::min<std::size_t>(control & 31u, size - i);
        const std::string_view chunk(reinterpret_cast<const char*>(data + i), n);
        all.append(chunk);
        i += n;
        decoder.feed(chunk, keys);
        if (control & 0x80u) decoder.timePassed(keys);
    }
    decoder.timePassed(keys);
    check(!decoder.waiting());
    for (const Key& k : keys) checkKey(k);
    // F10 only ever comes from its own sequence.
    bool f10 = false;
    for (const Key& k : keys) f10 = f10 || k == acidbase::functionKey(10);
    if (f10) check(holdsF10Sequence(all));
    // Never more keys than bytes.
    check(keys.size() <= all.size());
    return 0;
}
