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
// caller says so with timePassed() once patience() has passed since the last
// byte. Bytes that make no known key are dropped, never guessed at; the
// terminal's replies (control strings and sequences that are no keys) are
// swallowed whole and kept for takeReplies(). Legacy mouse reports
// (ESC [ M and three bytes) and sequences and strings begun by an 8-bit
// introducer (CSI 0x9b, DCS 0x90, OSC 0x9d, ...; bytes that UTF-8 never
// begins a character with) are swallowed too, and make no key.
//
// A key that went down but gives no key (Shift alone, as the kitty protocol
// reports it) comes out as an empty Key.
//
// Esc alone and a reply told apart: a terminal sends a key's sequence in one
// write, but a slow link may deliver a reply a byte at a time. Bytes that
// can only be a reply under way (ESC [ and more, a control string, an 8-bit
// introducer) wait up to replyTimeout for their next byte. Esc alone waits
// escTimeout, so it is a key at once; only while the caller awaits replies
// (expectReplies), when the Esc may be a reply's first byte, does it wait
// replyTimeout too.
class KeyDecoder {
public:
    // How long to wait after Esc (or an unfinished key) for the rest.
    static constexpr std::chrono::milliseconds escTimeout{50};
    // How long a reply under way waits for its next byte.
    static constexpr std::chrono::milliseconds replyTimeout{1000};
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
    // Bytes are held that may begin a longer key or reply.
    bool waiting() const { return !held_.empty() || inString_ || skippingSequence_; }
    // How long after the last byte timePassed() is due, while waiting().
    std::chrono::milliseconds patience() const { return patienceWith(expecting_); }
    // What is held can only be a reply under way (ESC [ and more, a control
    // string, an 8-bit introducer), awaited or not.
    bool replyUnderWay() const { return waiting() && patienceWith(false) == replyTimeout; }
    // The caller has asked the terminal something and awaits its replies.
    void expectReplies(bool expecting) { expecting_ = expecting; }
    // The replies completed since the last call, oldest first.
    std::vector<TerminalReply> takeReplies() { return std::exchange(replies_, {}); }
    // How many replies have been completed so far, taken or not.
    std::size_t repliesCompleted() const { return repliesCompleted_; }

private:
    std::chrono::milliseconds patienceWith(bool expecting) const;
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
    bool eightBitString_ = false;  // begun by an 8-bit introducer: 0x9c ends it too
    bool expecting_ = false;
    TerminalReply::Kind stringKind_ = TerminalReply::Kind::Apc;
    std::string string_;
    bool stringTooLong_ = false;
    std::vector<TerminalReply> replies_;
    std::size_t repliesCompleted_ = 0;
};

} // namespace acidbase::terminal
