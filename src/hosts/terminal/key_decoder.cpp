#include "hosts/terminal/key_decoder.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "console/cp437.hpp"
#include "console/keys.hpp"

namespace acidbase::terminal {
namespace {

constexpr std::size_t longestSequence = KeyDecoder::longestSequence;

// The outcome of looking at the front of the held bytes.
struct Match {
    bool complete = true;  // false: the bytes so far may still become a key
    std::size_t used = 0;  // bytes taken when complete
    Key key;
    bool press = false;    // a key went down: `key` is given even when empty
    bool skipRest = false; // an over-long sequence: drop up to its final byte
    std::optional<TerminalReply> reply;
    std::optional<TerminalReply::Kind> string; // a control string begins after `used`
    bool eightBitString = false;                // begun by an 8-bit introducer
};

Match needMore() { return Match{false, 0, {}, false, false, {}, {}, false}; }
Match take(std::size_t used, Key key = {})
{
    const bool press = !key.empty();
    return Match{true, used, std::move(key), press, false, {}, {}, false};
}
// A press that may give no key (an empty one).
Match pressed(std::size_t used, std::optional<Key> key)
{
    if (!key) return take(used);
    return Match{true, used, std::move(*key), true, false, {}, {}, false};
}
Match skipToFinal(std::size_t used) { return Match{true, used, {}, false, true, {}, {}, false}; }

// Modifier bits of the xterm parameter (value - 1).
constexpr int shiftBit = 1, altBit = 2, ctrlBit = 4, metaBit = 8;

// A key with its PC scan codes alone and with Shift, Ctrl and Alt.
struct ScanSet {
    std::uint8_t plain, shift, ctrl, alt;
};

enum class Named { Up, Down, Right, Left, Home, End, PageUp, PageDown, Insert, Delete };

constexpr ScanSet scanSet(Named k)
{
    switch (k) {
    case Named::Up: return {scan::Up, scan::Up, 141, 152};
    case Named::Down: return {scan::Down, scan::Down, 145, 160};
    case Named::Right: return {scan::Right, scan::Right, scan::CtrlRight, 157};
    case Named::Left: return {scan::Left, scan::Left, scan::CtrlLeft, 155};
    case Named::Home: return {scan::Home, scan::Home, scan::CtrlHome, 151};
    case Named::End: return {scan::End, scan::End, scan::CtrlEnd, 159};
    case Named::PageUp: return {scan::PageUp, scan::PageUp, scan::CtrlPageUp, 153};
    case Named::PageDown: return {scan::PageDown, scan::PageDown, scan::CtrlPageDown, 161};
    case Named::Insert: return {scan::Insert, scan::Insert, 146, 162};
    case Named::Delete: return {scan::Delete, scan::Delete, 147, 163};
    }
    return {};
}

constexpr ScanSet functionSet(int n)  // 1-12
{
    if (n <= 10) {
        const auto i = static_cast<std::uint8_t>(n - 1);
        return {static_cast<std::uint8_t>(scan::F1 + i), static_cast<std::uint8_t>(84 + i), static_cast<std::uint8_t>(94 + i),
                static_cast<std::uint8_t>(104 + i)};
    }
    const auto i = static_cast<std::uint8_t>(n - 11);
    return {static_cast<std::uint8_t>(scan::F11 + i), static_cast<std::uint8_t>(135 + i), static_cast<std::uint8_t>(137 + i),
            static_cast<std::uint8_t>(139 + i)};
}

// The key with its modifiers; Ctrl and Alt together make no key here.
Key withModifiers(const ScanSet& set, int mods)
{
    const bool alt = (mods & (altBit | metaBit)) != 0, ctrl = (mods & ctrlBit) != 0, shift = (mods & shiftBit) != 0;
    if (alt && ctrl) return {};
    if (alt) return extendedKey(set.alt);
    if (ctrl) return extendedKey(set.ctrl);
    if (shift) return extendedKey(set.shift);
    return extendedKey(set.plain);
}

// The keys of the "CSI n ~" form (also rxvt's "^", "$" and "@" endings).
std::optional<ScanSet> tildeKey(long n)
{
    switch (n) {
    case 1: case 7: return scanSet(Named::Home);
    case 2: return scanSet(Named::Insert);
    case 3: return scanSet(Named::Delete);
    case 4: case 8: return scanSet(Named::End);
    case 5: return scanSet(Named::PageUp);
    case 6: return scanSet(Named::PageDown);
    case 11: case 12: case 13: case 14: case 15: return functionSet(static_cast<int>(n - 10));
    case 17: case 18: case 19: case 20: case 21: return functionSet(static_cast<int>(n - 11));
    case 23: case 24: return functionSet(static_cast<int>(n - 12));
    default: break;
    }
    // rxvt's Shift+F3 to Shift+F10 (F13 to F20 of a VT220 keyboard).
    static constexpr std::array<long, 8> shifted = {25, 26, 28, 29, 31, 32, 33, 34};
    for (std::size_t i = 0; i < shifted.size(); ++i) {
        if (shifted[i] == n) {
            const auto code = static_cast<std::uint8_t>(86 + i);
            return ScanSet{code, code, code, code};
        }
    }
    return std::nullopt;
}

// The keys of a final letter (CSI 1;m X and SS3 X forms).
std::optional<ScanSet> letterKey(char final)
{
    switch (final) {
    case 'A': return scanSet(Named::Up);
    case 'B': return scanSet(Named::Down);
    case 'C': return scanSet(Named::Right);
    case 'D': return scanSet(Named::Left);
    case 'H': return scanSet(Named::Home);
    case 'F': return scanSet(Named::End);
    case 'P': case 'Q': case 'R': case 'S': return functionSet(final - 'P' + 1);
    default: return std::nullopt;
    }
}

// Numeric parameters "n;m": at most two fields of at most 4 digits, an
// empty field meaning 1. Anything else (sub-parameters, private markers)
// is no key.
struct Params {
    long first = 1, second = 1;
    int count = 1;
};

std::optional<Params> readParams(std::string_view text)
{
    Params p;
    std::array<long, 2> values{1, 1};
    std::size_t field = 0, digits = 0;
    for (char ch : text) {
        if (ch == ';') {
            if (++field == values.size()) return std::nullopt;
            digits = 0;
            continue;
        }
        if (ch < '0' || ch > '9' || ++digits > 4) return std::nullopt;
        values[field] = (digits == 1 ? 0 : values[field] * 10) + (ch - '0');
    }
    p.first = values[0];
    p.second = values[1];
    p.count = static_cast<int>(field) + 1;
    return p;
}

// The kitty protocol's modifier parameter (1 + bits: Shift 1, Alt 2, Ctrl 4,
// Super 8, Hyper 16, Meta 32, Caps Lock 64, Num Lock 128) as xterm's bits;
// Meta counts as Alt, Super, Hyper and the locks count for nothing.
std::optional<int> kittyModifiers(long parameter)
{
    if (parameter < 1 || parameter > 256) return std::nullopt;
    const long bits = parameter - 1;
    int mods = 0;
    if (bits & 1) mods |= shiftBit;
    if (bits & (2 | 32)) mods |= altBit;
    if (bits & 4) mods |= ctrlBit;
    return mods;
}

// Modifier bits from an xterm modifier parameter (1 = none); beyond 16
// only the kitty protocol's lock bits can have been added.
std::optional<int> modifierBits(long parameter)
{
    if (parameter > 16) return kittyModifiers(parameter);
    if (parameter < 1) return std::nullopt;
    return static_cast<int>(parameter - 1);
}


// Parameters with sub-parameters, "a:b:c;d:e;f": at most three fields of at
// most eight values of at most seven digits each; an empty value is absent.
struct Field {
    std::array<long, 8> value{};
    std::array<bool, 8> given{};
    std::size_t count = 0;
    long get(std::size_t i, long absent) const { return i < count && given[i] ? value[i] : absent; }
};
struct Fields {
    std::array<Field, 3> field{};
    std::size_t count = 0;
};

std::optional<Fields> readFields(std::string_view text)
{
    Fields f;
    f.count = 1;
    f.field[0].count = 1;
    std::size_t digits = 0;
    for (char ch : text) {
        Field& cur = f.field[f.count - 1];
        if (ch == ';') {
            if (f.count == f.field.size()) return std::nullopt;
            f.field[f.count++].count = 1;
            digits = 0;
        } else if (ch == ':') {
            if (cur.count == cur.value.size()) return std::nullopt;
            ++cur.count;
            digits = 0;
        } else if (ch >= '0' && ch <= '9' && ++digits <= 7) {
            const std::size_t i = cur.count - 1;
            cur.value[i] = (cur.given[i] ? cur.value[i] * 10 : 0) + (ch - '0');
            cur.given[i] = true;
        } else {
            return std::nullopt;
        }
    }
    return f;
}

// Press 1 and repeat 2 are presses; release 3 and anything else are not.
bool isPress(long eventType) { return eventType == 1 || eventType == 2; }

// Ctrl with a character as a PC gives it (letters 1 to 26 and the five
// signs of codes 27 to 31); nullopt when it gives none.
std::optional<std::uint8_t> ctrlCode(char32_t c)
{
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 1);
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A' + 1);
    switch (c) {
    case '[': return 27;
    case '\\': return 28;
    case ']': return 29;
    case '6': case '^': return 30;
    case '-': case '_': return 31;
    default: return std::nullopt;
    }
}

// Alt with a character as a PC gives it: letters, digits, - and =.
std::optional<Key> altKey(char32_t c)
{
    if (c < 0x80 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return extendedKey(letterScanCode(static_cast<char>(c)));
    if (c >= '1' && c <= '9') return extendedKey(static_cast<std::uint8_t>(120 + (c - '1')));
    if (c == '0') return extendedKey(129);
    if (c == '-') return extendedKey(130);
    if (c == '=') return extendedKey(131);
    return std::nullopt;
}

// The keys of the kitty protocol's private-use codes that a PC keyboard has.
std::optional<Key> kittyFunctional(long code, int mods)
{
    static constexpr Named keypadNamed[] = {Named::Left,   Named::Right,    Named::Up,   Named::Down,   Named::PageUp,
                                            Named::PageDown, Named::Home, Named::End, Named::Insert, Named::Delete};
    static constexpr std::string_view keypadSigns = "./*-+\r=,";  // 57409-57416
    if (code >= 57399 && code <= 57408) return charKey(static_cast<std::uint8_t>('0' + (code - 57399)));
    if (code >= 57409 && code <= 57416) return charKey(static_cast<std::uint8_t>(keypadSigns[static_cast<std::size_t>(code - 57409)]));
    if (code >= 57417 && code <= 57426) return withModifiers(scanSet(keypadNamed[code - 57417]), mods);
    // Ctrl+Pause is Ctrl+Break.
    if (code == 57362 && (mods & ctrlBit)) return ctrlBreakKey;
    // Modifiers and locks alone, and the keys a PC lacks: a key went down,
    // but it gives none.
    return Key{};
}

// CSI code[:shifted[:base]] ; mods[:event] ; text u
std::optional<Key> decodeKittyU(const Fields& f)
{
    const long code = f.field[0].get(0, -1);
    const long shifted = f.field[0].get(1, -1);
    const auto mods = kittyModifiers(f.field[1].get(0, 1));
    if (code < 0 || !mods || !isPress(f.field[1].get(1, 1))) return std::nullopt;
    const bool shift = (*mods & shiftBit) != 0, alt = (*mods & altBit) != 0, ctrl = (*mods & ctrlBit) != 0;
    switch (code) {
    case 13: return charKey('\r');
    case 9: return shift ? extendedKey(scan::ShiftTab) : charKey('\t');
    case 8: case 127: return charKey(8);
    case 27: return charKey(27);
    default: break;
    }
    if (code >= 57344 && code <= 63743) return kittyFunctional(code, *mods);
    if (code < 32 || code > 0x10FFFF) return std::nullopt;
    const auto c = static_cast<char32_t>(code);
    if (ctrl && alt) return Key{};
    if (ctrl) {
        const auto k = ctrlCode(c);
        return k ? charKey(*k) : Key{};
    }
    if (alt) return altKey(c).value_or(Key{});
    // The text the key makes, where the terminal says it (several characters
    // come as one string here, and go out as keys one by one); else the
    // shifted key, else the key itself (made a capital by Shift).
    Key text;
    const Field& t = f.field[2];
    if (f.count >= 3) {
        for (std::size_t i = 0; i < t.count; ++i) {
            if (!t.given[i]) continue;
            const auto ch = unicodeToCp437(static_cast<char32_t>(t.value[i]));
            if (ch && *ch >= 32) text += static_cast<char>(*ch);
        }
        return text;
    }
    char32_t made = c;
    if (shift && shifted >= 32) made = static_cast<char32_t>(shifted);
    else if (shift && c >= 'a' && c <= 'z') made = c - 'a' + 'A';
    const auto ch = unicodeToCp437(made);
    if (ch && *ch >= 32) return charKey(*ch);
    return Key{};
}

// The "~" and letter forms with sub-parameters or event types:
// CSI n ; mods[:event] ~ and CSI 1 ; mods[:event] X.
std::optional<Key> decodeKittyLegacy(const Fields& f, char final)
{
    if (f.count > 2 || f.field[0].count > 1) return std::nullopt;
    const auto mods = modifierBits(f.field[1].get(0, 1));
    if (!mods || !isPress(f.field[1].get(1, 1))) return std::nullopt;
    const long n = f.field[0].get(0, 1);
    std::optional<ScanSet> set;
    if (final == '~') {
        set = tildeKey(n);
    } else if (n == 1) {
        set = letterKey(final);
    }
    if (!set) return std::nullopt;
    return withModifiers(*set, *mods);
}

Key decodeLegacyCsi(std::string_view params, char final)
{
    const auto p = readParams(params);
    if (!p) return {};
    if (final == '~' || final == '^' || final == '$' || final == '@') {
        const auto set = tildeKey(p->first);
        if (!set) return {};
        int mods = 0;
        if (final == '~') {
            const auto bits = modifierBits(p->second);
            if (!bits) return {};
            mods = *bits;
        } else {
            if (p->count > 1) return {};
            mods = final == '^' ? ctrlBit : final == '$' ? shiftBit : ctrlBit | shiftBit;
        }
        return withModifiers(*set, mods);
    }
    if (final == 'Z') return p->count == 1 && p->first == 1 ? extendedKey(scan::ShiftTab) : Key{};
    // rxvt's Shift with an arrow.
    if (final >= 'a' && final <= 'd') {
        if (params.size() != 0) return {};
        static constexpr Named arrows[] = {Named::Up, Named::Down, Named::Right, Named::Left};
        return extendedKey(scanSet(arrows[final - 'a']).shift);
    }
    const auto set = letterKey(final);
    if (!set || p->first != 1) return {};
    const auto bits = modifierBits(p->second);
    if (!bits) return {};
    return withModifiers(*set, *bits);
}

// A key that went down (possibly giving none), or nullopt for no key.
std::optional<Key> decodeCsi(std::string_view params, char final)
{
    const bool kitty = final == 'u' || params.find(':') != std::string_view::npos;
    if (kitty) {
        const auto f = readFields(params);
        if (!f) return std::nullopt;
        // The modifier field holds the modifiers and the event type, no more.
        if (f->field[1].count > 2) return std::nullopt;
        if (final == 'u') return decodeKittyU(*f);
        if (final == '~' || letterKey(final)) return decodeKittyLegacy(*f, final);
        return std::nullopt;
    }
    Key k = decodeLegacyCsi(params, final);
    if (k.empty()) return std::nullopt;
    return k;
}

Key decodeSs3(std::string_view params, char final)
{
    // Keypad keys in application mode give their characters.
    if (final == 'M') return charKey('\r');
    if (final == 'X') return charKey('=');
    if (final >= 'j' && final <= 'y') {
        static constexpr std::string_view keypad = "*+,-./0123456789";
        return charKey(static_cast<std::uint8_t>(keypad[static_cast<std::size_t>(final - 'j')]));
    }
    // rxvt's Ctrl with an arrow.
    if (final >= 'a' && final <= 'd') {
        if (!params.empty()) return {};
        static constexpr Named arrows[] = {Named::Up, Named::Down, Named::Right, Named::Left};
        return extendedKey(scanSet(arrows[final - 'a']).ctrl);
    }
    const auto set = letterKey(final);
    if (!set) return {};
    const auto p = readParams(params);
    if (!p) return {};
    // Old xterms put the modifier alone ("SS3 5 D"), newer ones as "1;5".
    long modifier = 1;
    if (p->count == 2) {
        if (p->first != 1) return {};
        modifier = p->second;
    } else if (!params.empty()) {
        modifier = p->first;
    }
    const auto bits = modifierBits(modifier);
    if (!bits) return {};
    return withModifiers(*set, *bits);
}

bool isParameterByte(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool isIntermediateByte(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool isFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// A sequence that is no key: the terminal's reply (or a key we do not know).
Match reply(std::size_t used, std::string_view b, std::size_t intro)
{
    Match m = take(used);
    m.reply = TerminalReply{TerminalReply::Kind::Csi, std::string(b.substr(intro, used - intro))};
    return m;
}

// ESC [ ... (`intro` 2) or the 8-bit CSI ... (`intro` 1), which a terminal
// sends only as a reply: it makes no key.
Match matchCsi(std::string_view b, bool settled, std::size_t intro = 2)
{
    const bool eightBit = intro == 1;
    if (b.size() == intro) return settled ? take(intro) : needMore();
    // A legacy mouse report: M and three bytes of button, column and row.
    if (b[intro] == 'M') {
        if (b.size() < intro + 4) return settled ? take(b.size()) : needMore();
        return take(intro + 4);
    }
    // The Linux console's F1 to F5: ESC [ [ A to E.
    if (!eightBit && b[2] == '[') {
        if (b.size() == 3) return settled ? take(3) : needMore();
        const auto x = static_cast<unsigned char>(b[3]);
        if (x >= 'A' && x <= 'E') return take(4, functionKey(x - 'A' + 1));
        return (x >= 0x20 && x <= 0x7E) ? take(4) : take(3);
    }
    bool intermediates = false;
    for (std::size_t j = intro; j < b.size(); ++j) {
        const auto x = static_cast<unsigned char>(b[j]);
        if (j >= longestSequence) return skipToFinal(j);
        if (isParameterByte(x) && !intermediates) continue;
        // rxvt ends Shift with an editing key in "$" (a reply may have "$"
        // as an intermediate byte before its final one).
        if (!eightBit && x == '$' && !intermediates && j > 2 && (j + 1 == b.size() || !isFinalByte(static_cast<unsigned char>(b[j + 1])))) {
            if (j + 1 == b.size() && !settled) return needMore();
            const auto k = decodeCsi(b.substr(2, j - 2), '$');
            return k ? pressed(j + 1, k) : reply(j + 1, b, intro);
        }
        if (isIntermediateByte(x)) {
            intermediates = true;
            continue;
        }
        if (isFinalByte(x)) {
            if (intermediates || eightBit) return reply(j + 1, b, intro);
            const std::string_view params = b.substr(2, j - 2);
            // Private parameters (mouse, replies) are no keys.
            if (!params.empty() && !(params[0] >= '0' && params[0] <= ';')) return reply(j + 1, b, intro);
            const auto k = decodeCsi(params, static_cast<char>(x));
            return k ? pressed(j + 1, k) : reply(j + 1, b, intro);
        }
        // Not part of a sequence: drop what came before, read this afresh.
        return take(j);
    }
    return settled ? take(b.size()) : needMore();
}

// ESC O ... : `b` starts with the two introducer bytes.
Match matchSs3(std::string_view b, bool settled)
{
    if (b.size() == 2) return settled ? take(2, extendedKey(letterScanCode('O'))) : needMore();
    for (std::size_t j = 2; j < b.size(); ++j) {
        const auto x = static_cast<unsigned char>(b[j]);
        if (j >= longestSequence) return skipToFinal(j);
        if (isParameterByte(x)) continue;
        if (isFinalByte(x)) return take(j + 1, decodeSs3(b.substr(2, j - 2), static_cast<char>(x)));
        return take(j);
    }
    return settled ? take(b.size()) : needMore();
}

std::optional<TerminalReply::Kind> stringKind(unsigned char introducer)
{
    switch (introducer) {
    case '_': return TerminalReply::Kind::Apc;
    case 'P': return TerminalReply::Kind::Dcs;
    case ']': return TerminalReply::Kind::Osc;
    case '^': return TerminalReply::Kind::Pm;
    case 'X': return TerminalReply::Kind::Sos;
    default: return std::nullopt;
    }
}

// The 8-bit introducers, bytes that UTF-8 never begins a character with
// (a stray one inside a character is taken with it): replies, never keys.
Match matchEightBit(std::string_view b, bool settled)
{
    const auto first = static_cast<unsigned char>(b[0]);
    if (first == 0x9b) return matchCsi(b, settled, 1);
    // DCS, SOS, OSC, PM and APC, as ESC with the byte 0x40 below.
    if (const auto kind = stringKind(static_cast<unsigned char>(first - 0x40))) {
        Match m = take(1);
        m.string = kind;
        m.eightBitString = true;
        return m;
    }
    // SS3 with its final byte.
    if (first == 0x8f) {
        if (b.size() == 1) return settled ? take(1) : needMore();
        return take(isFinalByte(static_cast<unsigned char>(b[1])) ? 2 : 1);
    }
    return take(1);
}

Match matchEscape(std::string_view b, bool settled)
{
    if (b.size() == 1) return settled ? take(1, charKey(27)) : needMore();
    const auto next = static_cast<unsigned char>(b[1]);
    if (next == '[') return matchCsi(b, settled);
    if (next == 'O') return matchSs3(b, settled);
    if (next == 27) {
        // ESC ESC [ ... is Alt with a special key, which gives nothing;
        // otherwise the first Esc is a key of its own.
        if (b.size() == 2) return settled ? take(1, charKey(27)) : needMore();
        if (b[2] == '[' || b[2] == 'O') {
            const Match inner = matchEscape(b.substr(1), settled);
            if (!inner.complete) return inner;
            Match m = take(inner.used + 1);
            m.skipRest = inner.skipRest;
            return m;
        }
        return take(1, charKey(27));
    }
    // The control strings: APC, DCS, OSC, PM and SOS. Their introducers are
    // also Alt with _, P, ], ^ and X, which come alone; a string's bytes follow
    // its introducer at once.
    if (const auto kind = stringKind(next)) {
        if (b.size() == 2 && !settled) return needMore();
        if (b.size() > 2) {
            Match m = take(2);
            m.string = kind;
            return m;
        }
    }
    // Alt with a letter or digit, as terminals send it.
    if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) return take(2, extendedKey(letterScanCode(static_cast<char>(next))));
    if (next >= '1' && next <= '9') return take(2, extendedKey(static_cast<std::uint8_t>(120 + (next - '1'))));
    if (next == '0') return take(2, extendedKey(129));
    // Alt with a character beyond ASCII: the character alone.
    if (next >= 0x80) return take(1);
    return take(2);
}

Match matchUtf8(std::string_view b, bool settled)
{
    const auto lead = static_cast<unsigned char>(b[0]);
    std::size_t extra = 0;
    char32_t c = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        c = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;  // overlong
        if (lead == 0xED) high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        c = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return take(1);
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        if (k >= b.size()) return settled ? take(b.size()) : needMore();
        const auto x = static_cast<unsigned char>(b[k]);
        if (x < 0x80 || x > 0xBF) return take(k);
        if (k == 1 && (x < low || x > high)) return take(1);
        c = (c << 6) | (x & 0x3Fu);
    }
    const auto code = unicodeToCp437(c);
    if (!code) return take(extra + 1);
    return take(extra + 1, charKey(*code));
}

Key controlOrCharacter(unsigned char b)
{
    switch (b) {
    case 0: return {};
    case '\r': case '\n': return charKey('\r');
    case 8: case 127: return charKey(8);
    default: return charKey(b);
    }
}

Match matchOne(std::string_view b, bool settled)
{
    const auto first = static_cast<unsigned char>(b[0]);
    if (first == 27) return matchEscape(b, settled);
    if (first < 0x80) return take(1, controlOrCharacter(first));
    if (first < 0xC0) return matchEightBit(b, settled);
    return matchUtf8(b, settled);
}

} // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<Key>& out)
{
    held_.append(bytes);
    drain(false, out);
}

void KeyDecoder::timePassed(std::vector<Key>& out) { drain(true, out); }

std::chrono::milliseconds KeyDecoder::patience() const
{
    if (inString_ || skippingSequence_) return replyTimeout;
    if (held_.empty()) return escTimeout;
    const auto first = static_cast<unsigned char>(held_[0]);
    if (first >= 0x80 && first < 0xC0) return replyTimeout;  // an 8-bit introducer
    if (first != 27) return escTimeout;                      // a character cut short
    if (held_.size() == 1) return expecting_ ? replyTimeout : escTimeout;
    switch (held_[1]) {
    // A reply under way, or Alt with a sign, which gives no key anyway.
    case '[': case '_': case ']': case '^': return replyTimeout;
    // Also Alt+P, Alt+X and Esc twice, which are keys.
    case 'P': case 'X': case '\x1b': return expecting_ ? replyTimeout : escTimeout;
    default: return escTimeout;
    }
}

void KeyDecoder::addReply(TerminalReply::Kind kind, std::string text)
{
    // Replies nobody takes are dropped oldest first.
    if (replies_.size() == mostReplies) replies_.erase(replies_.begin());
    replies_.push_back(TerminalReply{kind, std::move(text)});
}

bool KeyDecoder::consumeString(std::string_view all, std::size_t& pos, bool settled)
{
    const auto end = [&](bool complete) {
        if (complete && !stringTooLong_) addReply(stringKind_, std::move(string_));
        string_.clear();
        inString_ = false;
    };
    while (pos < all.size()) {
        const auto x = static_cast<unsigned char>(all[pos]);
        if (x == 0x9c && eightBitString_) {
            ++pos;
            end(true);
            return true;
        }
        if (x == 27) {
            if (pos + 1 == all.size()) {
                if (!settled) return false;
                // Esc alone: the string was broken off; the Esc is a key.
                end(false);
                return true;
            }
            if (all[pos + 1] == '\\') {
                pos += 2;
                end(true);
                return true;
            }
            // Any other sequence breaks the string off and is read afresh.
            end(false);
            return true;
        }
        ++pos;
        if (x == 7 && stringKind_ == TerminalReply::Kind::Osc) {
            end(true);
            return true;
        }
        // CAN and SUB cancel a string.
        if (x == 0x18 || x == 0x1A) {
            end(false);
            return true;
        }
        if (string_.size() < longestString) {
            string_ += static_cast<char>(x);
        } else {
            stringTooLong_ = true;
        }
    }
    return true;
}

void KeyDecoder::drain(bool settled, std::vector<Key>& out)
{
    const std::string_view all = held_;
    std::size_t pos = 0;
    while (pos < all.size()) {
        if (inString_) {
            if (!consumeString(all, pos, settled)) break;
            continue;
        }
        if (skippingSequence_) {
            const auto x = static_cast<unsigned char>(all[pos]);
            if (isParameterByte(x) || isIntermediateByte(x)) {
                ++pos;
                continue;
            }
            skippingSequence_ = false;
            if (isFinalByte(x)) {
                ++pos;
                continue;
            }
        }
        Match m = matchOne(all.substr(pos), settled);
        if (!m.complete) break;
        if (m.press && m.key.size() > 1 && m.key[0] != '\0') {
            for (char ch : m.key) out.push_back(Key(1, ch));  // a text of several characters
        } else if (m.press) {
            out.push_back(std::move(m.key));
        }
        if (m.reply) addReply(m.reply->kind, std::move(m.reply->text));
        skippingSequence_ = m.skipRest;
        if (m.string) {
            inString_ = true;
            eightBitString_ = m.eightBitString;
            stringKind_ = *m.string;
            string_.clear();
            stringTooLong_ = false;
        }
        pos += m.used;
    }
    held_.erase(0, pos);
    // A string or an over-long sequence whose rest never came.
    if (settled && held_.empty()) {
        if (inString_) {
            string_.clear();
            inString_ = false;
        }
        skippingSequence_ = false;
    }
}

} // namespace acidbase::terminal
