#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.hpp"

namespace acidbase::terminal {

// Turns the bytes a terminal sends into keys: printable characters (UTF-8
// mapped to code page 437), control keys, and the xterm, VT220, rxvt and
// Linux console sequences of the function and cursor keys. Pure: bytes in,
// keys out. A lone Esc cannot be told from the start of a sequence until a
// moment passes without more bytes; the caller says so with timePassed().
// Bytes that make no known key are dropped, never guessed at.
class KeyDecoder {
public:
    // How long to wait after Esc (or an unfinished sequence) for the rest.
    static constexpr std::chrono::milliseconds escTimeout{50};

    // Bytes as read; the keys they complete are appended to `out`.
    void feed(std::string_view bytes, std::vector<Key>& out);
    // No byte came for escTimeout: what is held is settled (Esc alone is the
    // Esc key; an unfinished sequence or character is dropped).
    void timePassed(std::vector<Key>& out);
    // Bytes are held that may begin a longer key.
    bool waiting() const { return !held_.empty(); }

private:
    void drain(bool settled, std::vector<Key>& out);

    std::string held_;
    // Inside an over-long control sequence: its bytes are dropped up to its end.
    bool skippingSequence_ = false;
};

} // namespace acidbase::terminal
