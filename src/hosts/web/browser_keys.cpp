#include "hosts/web/browser_keys.hpp"

#include <optional>
#include <string_view>

#include "console/cp437.hpp"
#include "console/keys.hpp"

namespace acidbase::web {
namespace {

bool isModifierAlone(std::string_view code)
{
    for (std::string_view m : {"ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight", "MetaLeft",
                               "MetaRight", "OSLeft", "OSRight", "CapsLock", "NumLock", "ScrollLock"})
        if (code == m) return true;
    return false;
}

std::optional<std::uint8_t> cursorKeyScan(std::string_view code, char32_t character)
{
    struct Entry {
        std::string_view code;
        std::uint8_t scan;
    };
    static constexpr Entry block[] = {
        {"Home", scan::Home},     {"ArrowUp", scan::Up},     {"PageUp", scan::PageUp},     {"ArrowLeft", scan::Left},
        {"ArrowRight", scan::Right}, {"End", scan::End},     {"ArrowDown", scan::Down},    {"PageDown", scan::PageDown},
        {"Insert", scan::Insert}, {"Delete", scan::Delete},
    };
    for (const Entry& e : block)
        if (code == e.code) return e.scan;
    // The keypad gives the same codes when it does not type a digit
    // (Num Lock off: the browser then names the key instead).
    if (character != 0) return std::nullopt;
    static constexpr Entry pad[] = {
        {"Numpad7", scan::Home}, {"Numpad8", scan::Up},  {"Numpad9", scan::PageUp},   {"Numpad4", scan::Left},
        {"Numpad6", scan::Right}, {"Numpad1", scan::End}, {"Numpad2", scan::Down},    {"Numpad3", scan::PageDown},
        {"Numpad0", scan::Insert}, {"NumpadDecimal", scan::Delete},
    };
    for (const Entry& e : pad)
        if (code == e.code) return e.scan;
    return std::nullopt;
}

std::optional<int> functionKeyNumber(std::string_view code)
{
    if (code.size() < 2 || code.size() > 3 || code[0] != 'F') return std::nullopt;
    int n = 0;
    for (char c : code.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 12) return std::nullopt;
    return n;
}

// The letter of a "KeyA".."KeyZ" place, lower case, or 0.
char letterAt(std::string_view code)
{
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') return static_cast<char>(code[3] - 'A' + 'a');
    return 0;
}

} // namespace

KeyAction translateKey(const BrowserKey& key, std::vector<Key>& into)
{
    const std::string_view code = key.code;
    // AltGr types characters: its keys are taken as the characters they give.
    const bool altGraph = key.has(BrowserKey::AltGraph);
    const bool ctrl = key.has(BrowserKey::Ctrl) && !altGraph;
    const bool alt = key.has(BrowserKey::Alt) && !altGraph;
    const bool shift = key.has(BrowserKey::Shift);

    if (isModifierAlone(code) || (code.empty() && key.character == 0)) {
        // Holding Shift through a page must not end every wait on it.
        if (!key.has(BrowserKey::Repeat)) into.push_back(Key{});
        return KeyAction::None;
    }
    if (code == "Enter" || code == "NumpadEnter") {
        if (alt) return key.has(BrowserKey::Repeat) ? KeyAction::None : KeyAction::ToggleFullscreen;
        into.push_back(charKey(13));
        return KeyAction::None;
    }
    if (code == "Pause" || code == "Cancel") {
        if (ctrl || code == "Cancel") into.push_back(ctrlBreakKey);
        return KeyAction::None;
    }
    if (const auto n = functionKeyNumber(code)) {
        into.push_back(functionKey(*n));
        return KeyAction::None;
    }
    if (const auto scanCode = cursorKeyScan(code, key.character)) {
        into.push_back(extendedKey(ctrl ? ctrlScanCode(*scanCode) : *scanCode));
        return KeyAction::None;
    }
    if (code == "Escape") {
        into.push_back(charKey(27));
        return KeyAction::None;
    }
    if (code == "Backspace") {
        into.push_back(charKey(8));
        return KeyAction::None;
    }
    if (code == "Tab") {
        into.push_back(shift ? extendedKey(scan::ShiftTab) : charKey(9));
        return KeyAction::None;
    }
    if (ctrl || alt) {
        // Ctrl with a letter is its control code, by the letter the layout
        // puts there; Alt with a letter the scan code of the key itself.
        char32_t c = key.character;
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
        const char place = letterAt(code);
        if (ctrl) {
            const char letter = (c >= 'a' && c <= 'z') ? static_cast<char>(c) : place;
            if (letter != 0) into.push_back(charKey(static_cast<std::uint8_t>(letter - 'a' + 1)));
        } else if (place != 0) {
            into.push_back(extendedKey(letterScanCode(place)));
        }
        return KeyAction::None;
    }
    if (key.character >= 32) {
        const auto cp = unicodeToCp437(key.character);
        if (cp && *cp >= 32 && *cp != 127) into.push_back(charKey(*cp));
    }
    return KeyAction::None;
}

} // namespace acidbase::web
