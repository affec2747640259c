#include "hosts/terminal/key_decoder.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/keys.hpp"
#include "hosts/keys/key_press.hpp"

namespace acidbase::terminal {
namespace {

using keys::KeyPress;
using keys::Place;

constexpr std::size_t longestSequence = KeyDecoder::longestSequence;

// A key that went down, as the window and the page describe theirs, and
// what it types where the terminal says more than one character.
struct Pressed {
    KeyPress press;
    std::optional<std::u32string> text;  // none: the press's character
};

// The outcome of looking at the front of the held bytes.
struct Match {
    bool complete = true;  // false: the bytes so far may still become a key
    std::size_t used = 0;  // bytes taken when complete
    std::optional<Pressed> press;  // a key went down
    bool skipRest = false; // an over-long sequence: drop up to its final byte
    std::optional<TerminalReply> reply;
    std::optional<TerminalReply::Kind> string; // a control string begins after `used`
    bool eightBitString = false;                // begun by an 8-bit introducer
};

Match needMore()
{
    Match m;
    m.complete = false;
    return m;
}
Match take(std::size_t used, std::optional<Pressed> press = std::nullopt)
{
    Match m;
    m.used = used;
    m.press = std::move(press);
    return m;
}
Match skipToFinal(std::size_t used)
{
    Match m;
    m.used = used;
    m.skipRest = true;
    return m;
}

Pressed at(Place place, unsigned modifiers = 0, char32_t character = 0) { return Pressed{KeyPress{place, false, character, modifiers, false}, {}}; }
Pressed typing(char32_t character) { return at(Place::Other, 0, character); }

// Modifier bits of the xterm parameter (value - 1).
constexpr int shiftBit = 1, altBit = 2, ctrlBit = 4, metaBit = 8;

unsigned modifiersOf(int xtermBits)
{
    unsigned m = 0;
    if (xtermBits & shiftBit) m |= keys::Shift;
    if (xtermBits & (altBit | metaBit)) m |= keys::Alt;
    if (xtermBits & ctrlBit) m |= keys::Ctrl;
    return m;
}

// A function or cursor key, and the modifiers its sequence itself means.
struct Named {
    Place place;
    unsigned modifiers = 0;
};

Pressed withModifiers(const Named& key, int xtermBits) { return at(key.place, key.modifiers | modifiersOf(xtermBits)); }

// The keys of the "CSI n ~" form (also rxvt's "^", "$" and "@" endings).
std::optional<Named> tildeKey(long n)
{
    switch (n) {
    case 1: case 7: return Named{Place::Home};
    case 2: return Named{Place::Insert};
    case 3: return Named{Place::Delete};
    case 4: case 8: return Named{Place::End};
    case 5: return Named{Place::PageUp};
    case 6: return Named{Place::PageDown};
    case 11: case 12: case 13: case 14: case 15: return Named{keys::functionKeyPlace(static_cast<int>(n - 10))};
    case 17: case 18: case 19: case 20: case 21: return Named{keys::functionKeyPlace(static_cast<int>(n - 11))};
    case 23: case 24: return Named{keys::functionKeyPlace(static_cast<int>(n - 12))};
    default: break;
    }
    // rxvt's Shift+F3 to Shift+F10 (F13 to F20 of a VT220 keyboard).
    static constexpr std::array<long, 8> shifted = {25, 26, 28, 29, 31, 32, 33, 34};
    for (std::size_t i = 0; i < shifted.size(); ++i) {
        if (shifted[i] == n) return Named{keys::functionKeyPlace(static_cast<int>(3 + i)), keys::Shift};
    }
    return std::nullopt;
}

// The keys of a final letter (CSI 1;m X and SS3 X forms).
std::optional<Named> letterKey(char final)
{
    switch (final) {
    case 'A': return Named{Place::Up};
    case 'B': return Named{Place::Down};
    case 'C': return Named{Place::Right};
    case 'D': return Named{Place::Left};
    case 'H': return Named{Place::Home};
    case 'F': return Named{Place::End};
    case 'P': case 'Q': case 'R': case 'S': return Named{keys::functionKeyPlace(final - 'P' + 1)};
    default: return std::nullopt;
    }
}

// rxvt's arrows with a modifier, by their final letter a-d.
Named rxvtArrow(char final, unsigned modifier)
{
    static constexpr Place arrows[] = {Place::Up, Place::Down, Place::Right, Place::Left};
    return Named{arrows[final - 'a'], modifier};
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


// An ASCII letter's key, where a code names one.
Place letterKeyOf(long code)
{
    if (code >= 'a' && code <= 'z') return keys::letterPlace(static_cast<char>(code));
    if (code >= 'A' && code <= 'Z') return keys::letterPlace(static_cast<char>(code - 'A' + 'a'));
    return Place::Other;
}

// The keys of the kitty protocol's private-use codes that a PC keyboard has;
// the others (modifiers and locks alone, keys a PC lacks) went down but give
// no key.
Pressed kittyFunctional(long code, unsigned mods)
{
    static constexpr Place keypadPlaces[] = {Place::Left,     Place::Right, Place::Up,  Place::Down,   Place::PageUp,
                                             Place::PageDown, Place::Home,  Place::End, Place::Insert, Place::Delete};
    static constexpr std::u32string_view keypadSigns = U"./*-+\r=,";  // 57409-57416
    Pressed p = at(Place::Modifier, mods);
    if (code >= 57399 && code <= 57408) {
        p = at(Place::Other, mods, static_cast<char32_t>('0' + (code - 57399)));
    } else if (code >= 57409 && code <= 57416) {
        const char32_t sign = keypadSigns[static_cast<std::size_t>(code - 57409)];
        p = sign == U'\r' ? at(Place::Enter, mods) : at(Place::Other, mods, sign);
    } else if (code >= 57417 && code <= 57426) {
        p = at(keypadPlaces[code - 57417], mods);
        p.press.keypad = true;
    } else if (code == 57362) {
        p = at(Place::Pause, mods);
    }
    return p;
}

// CSI code[:shifted[:base]] ; mods[:event] ; text u
std::optional<Pressed> decodeKittyU(const Fields& f)
{
    const long code = f.field[0].get(0, -1);
    const long shifted = f.field[0].get(1, -1);
    const long base = f.field[0].get(2, -1);
    const auto bits = kittyModifiers(f.field[1].get(0, 1));
    const long event = f.field[1].get(1, 1);
    if (code < 0 || !bits || !isPress(event)) return std::nullopt;
    const unsigned mods = modifiersOf(*bits);
    Pressed p;
    switch (code) {
    case 13: p = at(Place::Enter, mods); break;
    case 9: p = at(Place::Tab, mods); break;
    case 8: case 127: p = at(Place::Backspace, mods); break;
    case 27: p = at(Place::Escape, mods); break;
    default:
        if (code >= 57344 && code <= 63743) {
            p = kittyFunctional(code, mods);
            break;
        }
        if (code < 32 || code > 0x10FFFF) return std::nullopt;
        // The key by its place on the base layout where the terminal says it
        // (a letter of another script), else by its own letter.
        p = at(letterKeyOf(base) != Place::Other ? letterKeyOf(base) : letterKeyOf(code), mods, static_cast<char32_t>(code));
        // The text the key makes, where the terminal says it (several
        // characters come as one string here); else the shifted key, else
        // the key itself (made a capital by Shift).
        if (f.count >= 3) {
            const Field& t = f.field[2];
            p.text.emplace();
            for (std::size_t i = 0; i < t.count; ++i)
                if (t.given[i] && t.value[i] <= 0x10FFFF) *p.text += static_cast<char32_t>(t.value[i]);
        } else if ((mods & keys::Shift) && shifted >= 32 && shifted <= 0x10FFFF) {
            p.text = std::u32string(1, static_cast<char32_t>(shifted));
        } else if ((mods & keys::Shift) && code >= 'a' && code <= 'z') {
            p.text = std::u32string(1, static_cast<char32_t>(code - 'a' + 'A'));
        }
    }
    p.press.repeat = event == 2;
    return p;
}

// The "~" and letter forms with sub-parameters or event types:
// CSI n ; mods[:event] ~ and CSI 1 ; mods[:event] X.
std::optional<Pressed> decodeKittyLegacy(const Fields& f, char final)
{
    if (f.count > 2 || f.field[0].count > 1) return std::nullopt;
    const auto mods = modifierBits(f.field[1].get(0, 1));
    const long event = f.field[1].get(1, 1);
    if (!mods || !isPress(event)) return std::nullopt;
    const long n = f.field[0].get(0, 1);
    std::optional<Named> key;
    if (final == '~') {
        key = tildeKey(n);
    } else if (n == 1) {
        key = letterKey(final);
    }
    if (!key) return std::nullopt;
    Pressed p = withModifiers(*key, *mods);
    p.press.repeat = event == 2;
    return p;
}

std::optional<Pressed> decodeLegacyCsi(std::string_view params, char final)
{
    const auto p = readParams(params);
    if (!p) return std::nullopt;
    if (final == '~' || final == '^' || final == '$' || final == '@') {
        const auto key = tildeKey(p->first);
        if (!key) return std::nullopt;
        int mods = 0;
        if (final == '~') {
            const auto bits = modifierBits(p->second);
            if (!bits) return std::nullopt;
            mods = *bits;
        } else {
            if (p->count > 1) return std::nullopt;
            mods = final == '^' ? ctrlBit : final == '$' ? shiftBit : ctrlBit | shiftBit;
        }
        return withModifiers(*key, mods);
    }
    if (final == 'Z') {
        if (p->count != 1 || p->first != 1) return std::nullopt;
        return at(Place::Tab, keys::Shift);
    }
    // rxvt's Shift with an arrow.
    if (final >= 'a' && final <= 'd') {
        if (params.size() != 0) return std::nullopt;
        return withModifiers(rxvtArrow(final, keys::Shift), 0);
    }
    const auto key = letterKey(final);
    if (!key || p->first != 1) return std::nullopt;
    const auto bits = modifierBits(p->second);
    if (!bits) return std::nullopt;
    return withModifiers(*key, *bits);
}

// A key that went down, or nullopt for no key.
std::optional<Pressed> decodeCsi(std::string_view params, char final)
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
    return decodeLegacyCsi(params, final);
}

std::optional<Pressed> decodeSs3(std::string_view params, char final)
{
    // Keypad keys in application mode give their characters.
    if (final == 'M') return at(Place::Enter);
    if (final == 'X') return typing('=');
    if (final >= 'j' && final <= 'y') {
        static constexpr std::string_view keypad = "*+,-./0123456789";
        return typing(static_cast<unsigned char>(keypad[static_cast<std::size_t>(final - 'j')]));
    }
    // rxvt's Ctrl with an arrow.
    if (final >= 'a' && final <= 'd') {
        if (!params.empty()) return std::nullopt;
        return withModifiers(rxvtArrow(final, keys::Ctrl), 0);
    }
    const auto key = letterKey(final);
    if (!key) return std::nullopt;
    const auto p = readParams(params);
    if (!p) return std::nullopt;
    // Old xterms put the modifier alone ("SS3 5 D"), newer ones as "1;5".
    long modifier = 1;
    if (p->count == 2) {
        if (p->first != 1) return std::nullopt;
        modifier = p->second;
    } else if (!params.empty()) {
        modifier = p->first;
    }
    const auto bits = modifierBits(modifier);
    if (!bits) return std::nullopt;
    return withModifiers(*key, *bits);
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
        if (x >= 'A' && x <= 'E') return take(4, at(keys::functionKeyPlace(x - 'A' + 1)));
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
            auto k = decodeCsi(b.substr(2, j - 2), '$');
            return k ? take(j + 1, std::move(k)) : reply(j + 1, b, intro);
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
            auto k = decodeCsi(params, static_cast<char>(x));
            return k ? take(j + 1, std::move(k)) : reply(j + 1, b, intro);
        }
        // Not part of a sequence: drop what came before, read this afresh.
        return take(j);
    }
    return settled ? take(b.size()) : needMore();
}

// ESC O ... : `b` starts with the two introducer bytes.
Match matchSs3(std::string_view b, bool settled)
{
    if (b.size() == 2) return settled ? take(2, at(keys::letterPlace('o'), keys::Alt, U'O')) : needMore();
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
    return take(extra + 1, typing(c));
}

// A byte below 0x80 as the key that sends it: control codes as Ctrl with
// their letter or sign, as a PC makes them.
std::optional<Pressed> controlOrCharacter(unsigned char b)
{
    switch (b) {
    case 0: return std::nullopt;  // Ctrl with Space, 2 or @: which one is not known
    case '\r': case '\n': return at(Place::Enter);
    case 8: case 127: return at(Place::Backspace);
    case '\t': return at(Place::Tab);
    case 28: return at(Place::Other, keys::Ctrl, U'\\');
    case 29: return at(Place::Other, keys::Ctrl, U']');
    case 30: return at(Place::Other, keys::Ctrl, U'^');
    case 31: return at(Place::Other, keys::Ctrl, U'_');
    default: break;
    }
    if (b < 27) {
        const char letter = static_cast<char>('a' + b - 1);
        return at(keys::letterPlace(letter), keys::Ctrl, static_cast<char32_t>(letter));
    }
    return typing(b);
}

// The key of a sequence, with Alt added: a terminal sends Alt as an Esc first.
Match withAlt(Match m)
{
    if (m.press) m.press->press.modifiers |= keys::Alt;
    return m;
}

Match matchEscape(std::string_view b, bool settled)
{
    if (b.size() == 1) return settled ? take(1, at(Place::Escape)) : needMore();
    const auto next = static_cast<unsigned char>(b[1]);
    if (next == '[') return matchCsi(b, settled);
    if (next == 'O') return matchSs3(b, settled);
    if (next == 27) {
        // ESC ESC [ ... is Alt with a special key; otherwise the first Esc is
        // a key of its own.
        if (b.size() == 2) return settled ? take(1, at(Place::Escape)) : needMore();
        if (b[2] == '[' || b[2] == 'O') {
            Match inner = matchEscape(b.substr(1), settled);
            if (!inner.complete) return inner;
            inner.used += 1;
            // What is no key stays no key, and no reply either.
            inner.reply.reset();
            return withAlt(std::move(inner));
        }
        return take(1, at(Place::Escape));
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
    // Alt with a character beyond ASCII, as the character's key.
    if (next >= 0x80) {
        const Match inner = matchUtf8(b.substr(1), settled);
        if (!inner.complete) return inner;
        // Not a character: the Esc alone is dropped, the rest read afresh.
        if (!inner.press) return take(1);
        Match m = withAlt(inner);
        m.used += 1;
        return m;
    }
    // Alt with any other key, as terminals send it.
    auto press = controlOrCharacter(next);
    if (!press) return take(2);
    return withAlt(take(2, std::move(press)));
}

Match matchOne(std::string_view b, bool settled)
{
    const auto first = static_cast<unsigned char>(b[0]);
    if (first == 27) return matchEscape(b, settled);
    if (first < 0x80) return take(1, controlOrCharacter(first));
    if (first < 0xC0) return matchEightBit(b, settled);
    return matchUtf8(b, settled);
}

// What a press gives, as the window and the page would give it.
void emit(const Pressed& p, std::vector<Key>& out)
{
    switch (keys::translate(p.press, out)) {
    case keys::Meaning::Keys: break;
    case keys::Meaning::Character:
        if (!p.text) keys::typed(p.press.character, out);
        for (const char32_t c : p.text.value_or(std::u32string{})) keys::typed(c, out);
        break;
    // A terminal has no full screen to toggle: a key went down.
    case keys::Meaning::ToggleFullscreen: out.push_back(Key{}); break;
    }
}

} // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<Key>& out)
{
    held_.append(bytes);
    drain(false, out);
}

void KeyDecoder::timePassed(std::vector<Key>& out) { drain(true, out); }

std::chrono::milliseconds KeyDecoder::patienceWith(bool expecting) const
{
    if (inString_ || skippingSequence_) return replyTimeout;
    if (held_.empty()) return escTimeout;
    const auto first = static_cast<unsigned char>(held_[0]);
    if (first >= 0x80 && first < 0xC0) return replyTimeout;  // an 8-bit introducer
    if (first != 27) return escTimeout;                      // a character cut short
    if (held_.size() == 1) return expecting ? replyTimeout : escTimeout;
    switch (held_[1]) {
    // A reply under way, or Alt with a sign, which gives no key anyway.
    case '[': case '_': case ']': case '^': return replyTimeout;
    // Also Alt+P, Alt+X and Esc twice, which are keys.
    case 'P': case 'X': case '\x1b': return expecting ? replyTimeout : escTimeout;
    default: return escTimeout;
    }
}

void KeyDecoder::addReply(TerminalReply::Kind kind, std::string text)
{
    // Replies nobody takes are dropped oldest first.
    if (replies_.size() == mostReplies) replies_.erase(replies_.begin());
    replies_.push_back(TerminalReply{kind, std::move(text)});
    ++repliesCompleted_;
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
        if (m.press) emit(*m.press, out);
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
