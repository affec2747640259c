// The terminal's key decoder gives the same keys however the reads cut the
// bytes: a terminal may deliver a sequence in one read or in several, and only
// a time-out (no byte for a while) may change what the bytes mean.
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
using acidbase::terminal::KeyDecoder;

void check(bool ok)
{
    if (!ok) std::abort();
}

// One character of code page 437 (never code 0), or code 0 and a scan code
// (Ctrl+Break being 0, 0).
void checkKey(const Key& k)
{
    check(k.size() == 1 || k.size() == 2);
    if (k.size() == 1) check(k[0] != '\0');
    if (k.size() == 2) check(k[0] == '\0');
}

// What a run of bytes between two time-outs was read as.
struct Read {
    std::string bytes;
    bool timeOutAfter = false;
};

struct Decoded {
    std::vector<Key> keys;
    std::vector<bool> waitingAtTimeOuts;
};

// Feeds each stretch between time-outs in reads of `cut` bytes (0: all at once).
Decoded decode(const std::vector<Read>& reads, std::size_t cut)
{
    KeyDecoder decoder;
    Decoded d;
    std::string stretch;
    auto flush = [&] {
        const std::string_view all = stretch;
        const std::size_t step = cut == 0 ? all.size() : cut;
        for (std::size_t at = 0; at < all.size(); at += step) decoder.feed(all.substr(at, step), d.keys);
        stretch.clear();
    };
    for (const Read& r : reads) {
        stretch += r.bytes;
        if (!r.timeOutAfter) continue;
        flush();
        d.waitingAtTimeOuts.push_back(decoder.waiting());
        decoder.timePassed(d.keys);
    }
    flush();
    d.waitingAtTimeOuts.push_back(decoder.waiting());
    decoder.timePassed(d.keys);
    check(!decoder.waiting());
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each read starts with a control byte: its length (low 5 bits) and
    // whether the time-out passes after it (bit 7).
    std::vector<Read> reads;
    std::size_t total = 0;
    for (std::size_t i = 0; i < size;) {
        const std::uint8_t control = data[i++];
        const std::size_t n = std::min<std::size_t>(control & 31u, size - i);
        reads.push_back({std::string(reinterpret_cast<const char*>(data + i), n), (control & 0x80u) != 0});
        total += n;
        i += n;
    }

    // The reads as the control bytes cut them.
    KeyDecoder decoder;
    Decoded asCut;
    for (const Read& r : reads) {
        decoder.feed(r.bytes, asCut.keys);
        if (!r.timeOutAfter) continue;
        asCut.waitingAtTimeOuts.push_back(decoder.waiting());
        decoder.timePassed(asCut.keys);
    }
    asCut.waitingAtTimeOuts.push_back(decoder.waiting());
    decoder.timePassed(asCut.keys);
    check(!decoder.waiting());

    // The same bytes in one read between time-outs, and a byte at a time.
    const Decoded whole = decode(reads, 0);
    const Decoded bytewise = decode(reads, 1);
    check(asCut.keys == whole.keys);
    check(bytewise.keys == whole.keys);
    check(asCut.waitingAtTimeOuts == whole.waitingAtTimeOuts);
    check(bytewise.waitingAtTimeOuts == whole.waitingAtTimeOuts);

    for (const Key& k : whole.keys) checkKey(k);
    check(whole.keys.size() <= total);
    return 0;
}
