#pragma once
// What the real-terminal tests run in the terminal, and on the headless host
// for the picture it must show: a diagram page opened directly, with no
// lesson before it, on which F10 brings the main menu.
#include "console/keys.hpp"
#include "kit/tutorial.hpp"
#include "shell/shell.hpp"
#include "support/pages.hpp"

namespace acidbase::test {

// The program's status, as the tutorial would end with it.
inline int diagramThenMenu(Tutorial& t)
{
    struct BackToMenu {};
    try {
        startUp(t);
        t.armMenuKeyTrap(functionKey(10), [] { throw BackToMenu{}; });
        try {
            drawDiagramPage(t);
            for (;;) {
                t.awaitKey();
                t.readKey();
            }
        } catch (const BackToMenu&) {
            t.menuKeyTrap().resume();
        }
        for (;;) {
            try {
                mainMenu(t);
            } catch (const BackToMenu&) {
                t.menuKeyTrap().resume();
            }
        }
    } catch (const ProgramEnd& end) {
        return end.status;
    }
}

} // namespace acidbase::test
