// Keys of any kind keep the editor's line within its limit and its cursor on it.
#include <cstddef>
#include <cstdint>

#include "console/keyboard.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    acidbase::LineEditor editor;
    for (std::size_t i = 0; i < size; ++i) {
        acidbase::Key key;
        if (data[i] == 0 && i + 1 < size) {
            key = acidbase::extendedKey(data[++i]);
        } else if (data[i] == 0xFF) {
            key = "";
        } else {
            key = acidbase::charKey(data[i]);
        }
        editor.feed(key);
        if (editor.text().size() > acidbase::LineEditor::maxLength || editor.cursor() > editor.text().size()) __builtin_trap();
    }
    (void)acidbase::readLineNumber(editor.text());
    return 0;
}
