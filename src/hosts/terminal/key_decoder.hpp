#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/host.hpp"

namespace acidbase::terminal {

// What a terminal says of itself rather than of a key: a control sequence
// that is no key (its bytes after ESC [ up to the final byte) or a control
// string (its bytes between the introducer and the terminator).
struct TerminalReply {
    enum class Kind { Csi, Apc, Dcs, Osc, Pm, Sos };
    Kind kind;
    std::string text;
    friend bool operator==(const TerminalReply&, const TerminalReply&) = default;
};

// Turns the bytes a terminal sends into keys: printable characters (UTF-8
// mapped to code page 437), control keys, the xterm, VT220, rxvt and Linux
// console sequences of the function and cursor keys, and the kitty keyboard
// protocol's reports. Pure: bytes in, keys out. A lone Esc cannot be told from
// the start of a sequence until a moment passes without more bytes; the
// caller says so with timePassed(). Bytes that make no known key are dropped,
// never guessed at; the terminal's replies (control strings and sequences
// that are no keys) are swallowed whole and kept for takeReplies().
//
// A key that went down but gives no key (Shift alone, as the kitty protocol
// reports it) comes out as an empty Key.
class KeyDecoder {
public:
    // How long to wait after Esc (or an unfinished sequence) for the rest.
    static constexpr std::chrono::milliseconds escTimeout{50};
    // Longer than any key sequence or reply; what runs on is dropped.
    static constexpr std::size_t longestSequence = 128;
    // The most of a control string kept; a longer one is still swallowed to
    // its terminator, but nothing of it is kept.
    static constexpr std::size_t longestString = 1024;
    // The most replies kept until taken.
    static constexpr std::size_t mostReplies = 64;

    // Bytes as read; the keys they complete are appended to `out`.
    void feed(std::string_view bytes, std::vector<Key>& out);
    // No byte came for escTimeout: what is held is settled (Esc alone is the
    // Esc key; an unfinished sequence or character is dropped).
    void timePassed(std::vector<Key>& out);
    // Bytes are held that may begin a longer key.
    bool waiting() const { return !held_.empty(); }
    // The replies completed since the last call, oldest first.
    std::vector<TerminalReply> takeReplies() { return std::exchange(replies_, {}); }

private:
    void drain(bool settled, std::vector<Key>& out);
    // Inside a control string: takes bytes from `all` at `pos` up to its end.
    // False when more bytes are needed to decide.
    bool consumeString(std::string_view all, std::size_t& pos, bool settled);
    void addReply(TerminalReply::Kind kind, std::string text);

    std::string held_;
    // Inside an over-long control sequence: its bytes are dropped up to its end.
    bool skippingSequence_ = false;
    // Inside a control string of this kind.
    bool inString_ = false;
    TerminalReply::Kind stringKind_ = TerminalReply::Kind::Apc;
    std::string string_;
    bool stringTooLong_ = false;
    std::vector<TerminalReply> replies_;
};

} // namespace acidbase::terminal
