// The terminal's key decoder gives the same keys and replies however the
// reads cut the bytes: a terminal may deliver a sequence in one read or in
// several, and only a time-out (no byte for a while) may change what the bytes
// mean. Whatever the bytes, the keys are well formed and F10 comes only from
// its own sequence.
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
using acidbase::terminal::TerminalReply;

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
// above 16 as the kitty protocol counts them, only bits of keys a PC does not
// have: the locks, Super and Hyper) and a press or repeat (E empty, 1 or 2).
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
            const bool plain = m == -1 || m == 1 || (m > 16 && m <= 256 && ((m - 1) & (1 | 2 | 4 | 32)) == 0);
            if (!plain) continue;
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

// A run of bytes, and whether the time-out passes after it.
struct Read {
    std::string bytes;
    bool timeOutAfter = false;
};

struct Decoded {
    std::vector<Key> keys;
    std::vector<TerminalReply> replies;
    std::vector<bool> waitingAtTimeOuts;
};

// Feeds the reads as given (cut 0), or each stretch between time-outs in
// pieces of `cut` bytes (SIZE_MAX: in one piece).
Decoded decode(const std::vector<Read>& reads, std::size_t cut)
{
    KeyDecoder decoder;
    Decoded d;
    auto take = [&] {
        for (TerminalReply& r : decoder.takeReplies()) d.replies.push_back(std::move(r));
    };
    std::string stretch;
    auto flush = [&] {
        const std::string_view all = stretch;
        for (std::size_t at = 0; at < all.size(); at += cut) {
            decoder.feed(all.substr(at, cut), d.keys);
            take();
        }
        stretch.clear();
    };
    auto timeOut = [&] {
        d.waitingAtTimeOuts.push_back(decoder.waiting());
        decoder.timePassed(d.keys);
        take();
    };
    for (const Read& r : reads) {
        if (cut == 0) {
            decoder.feed(r.bytes, d.keys);
            take();
        } else {
            stretch += r.bytes;
        }
        if (!r.timeOutAfter) continue;
        flush();
        timeOut();
    }
    flush();
    timeOut();
    check(!decoder.waiting());
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each read starts with a control byte: its length (low 5 bits) and
    // whether the time-out passes after it (bit 7).
    std::vector<Read> reads;
    std::string all;
    for (std::size_t i = 0; i < size;) {
        const std::uint8_t control = data[i++];
        const std::size_t n = std::min<std::size_t>(control & 31u, size - i);
        reads.push_back({std::string(reinterpret_cast<const char*>(data + i), n), (control & 0x80u) != 0});
        all.append(reads.back().bytes);
        i += n;
    }

    const Decoded asCut = decode(reads, 0);
    const Decoded whole = decode(reads, SIZE_MAX);
    const Decoded bytewise = decode(reads, 1);
    for (const Decoded* d : {&asCut, &bytewise}) {
        check(d->keys == whole.keys);
        // Replies not taken are kept up to a bound; a single read of more
        // than that may lose some, which reads taken often do not.
        if (d->replies.size() < KeyDecoder::mostReplies) check(d->replies == whole.replies);
        check(d->waitingAtTimeOuts == whole.waitingAtTimeOuts);
    }

    for (const Key& k : whole.keys) checkKey(k);
    bool f10 = false;
    for (const Key& k : whole.keys) f10 = f10 || k == acidbase::functionKey(10);
    if (f10) check(holdsF10Sequence(all));
    check(whole.keys.size() <= all.size());
    return 0;
}
