#pragma once
#include <SDL.h>

#include <optional>
#include <vector>

#include "console/host.hpp"
#include "hosts/keys/key_press.hpp"

namespace acidbase::window {

// Turns SDL keyboard events into the console's keys. Printable characters
// come from SDL_TEXTINPUT, so the keyboard layout, Shift and dead keys
// are respected; everything else from SDL_KEYDOWN.
class KeyTranslator {
public:
    enum class Action { None, ToggleFullscreen };

    // Appends the keys the event gives to `into`.
    Action translate(const SDL_Event& event, std::vector<Key>& into);

private:
    Action keyDown(const SDL_KeyboardEvent& key, std::vector<Key>& into);
    void textInput(const char* utf8, std::vector<Key>& into);

    // The last key-down gave its key itself (Ctrl or Alt with a letter, an
    // extended key...): the text SDL may send after it is not a key.
    bool textTaken_ = false;
    // A Right Alt press whose text has not come yet.
    std::optional<keys::KeyPress> rightAlt_;
};

} // namespace acidbase::window
