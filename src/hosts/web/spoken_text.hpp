#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/readable_text.hpp"
#include "console/screen.hpp"

namespace acidbase::web {

// What the page gives a screen reader, a frame at a time: the screen's new
// texts and the sentences describing its pictures, in the order they came.
// A text is said the first time it stands on the screen; redrawn in place,
// or moved (printed again a row higher once its old copy is gone), it is not
// said again, while a second copy beside the first (a prompt asked again
// below) is. A cleared screen starts afresh.
class SpokenText {
public:
    // The screen was cleared: what it said is forgotten, and what it had
    // not said yet is dropped with it.
    void clear();
    // A sentence about the picture, said after the texts that came before it.
    void describe(const Screen& screen, std::string sentence);
    // At a frame: the lines to say since the last frame, UTF-8, in order.
    std::vector<std::string> frame(const Screen& screen);

    // At most this many texts are remembered; the oldest go first.
    static constexpr std::size_t remembered = 200;

private:
    void look(const Screen& screen);

    std::vector<std::vector<TextSpan>> rows_ = std::vector<std::vector<TextSpan>>(Screen::rows);
    std::deque<std::string> said_;
    std::vector<std::string> pending_;
    std::uint64_t lookedAt_ = 0;
    bool looked_ = false;
};

// Every cell of the screen blank: it has just been cleared.
bool blankScreen(const Screen& screen);

} // namespace acidbase::web
