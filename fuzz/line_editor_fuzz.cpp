// The line editor follows its key table, key by key, as a small model of it
// does: overwrite and insert, Backspace at the start, Right at the end, Tab,
// the keys that end insert mode, and a bell exactly when a character is
// refused (or the key is one that only rings).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/line_editor.hpp"
#include "console/keys.hpp"

namespace {

using acidbase::Key;
using acidbase::LineEditor;
namespace scan = acidbase::scan;

// The table, written out plainly.
struct Model {
    static constexpr std::size_t longest = 255;
    std::string text;
    std::size_t cursor = 0;
    bool insert = false;

    struct Outcome {
        bool bell = false, done = false, stop = false;
    };

    // A character at the cursor; false when the line is full and it would grow.
    bool type(char c)
    {
        const bool grows = insert || cursor == text.size();
        if (grows && text.size() == longest) return false;
        if (grows) {
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(cursor), c);
        } else {
            text[cursor] = c;
        }
        ++cursor;
        return true;
    }

    static bool inWord(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    static bool altLetter(std::uint8_t code) { return (code >= 16 && code <= 25) || (code >= 30 && code <= 38) || (code >= 44 && code <= 50); }

    Outcome feed(const Key& key)
    {
        Outcome o;
        if (key.empty()) return o;
        if (key.size() == 1) {
            const auto c = static_cast<std::uint8_t>(key[0]);
            if (c == 13) {
                insert = false;
                o.done = true;
            } else if (c == 3) {
                o.stop = true;
            } else if (c == 27) {
                text.clear();
                cursor = 0;
                insert = false;
            } else if (c == 8) {
                if (cursor > 0) {
                    --cursor;
                    text.erase(cursor, 1);
                } else if (!text.empty()) {
                    text.erase(0, 1);
                }
            } else if (c == 9) {
                const std::size_t stop = (cursor / 8 + 1) * 8;
                while (cursor < stop && !o.bell) o.bell = !type(' ');
            } else if (c >= 32) {
                o.bell = !type(static_cast<char>(c));
            }
            return o;
        }
        const auto code = static_cast<std::uint8_t>(key[1]);
        if (code == 0) {
            o.stop = true;  // Ctrl+Break
            return o;
        }
        switch (code) {
        case scan::Left:
            insert = false;
            if (cursor > 0) --cursor;
            break;
        case scan::Right:
            insert = false;
            if (cursor < text.size()) {
                ++cursor;
            } else {
                o.bell = !type(' ');
            }
            break;
        case scan::CtrlLeft:
            insert = false;
            while (cursor > 0 && !inWord(text[cursor - 1])) --cursor;
            while (cursor > 0 && inWord(text[cursor - 1])) --cursor;
            break;
        case scan::CtrlRight:
            insert = false;
            while (cursor < text.size() && inWord(text[cursor])) ++cursor;
            while (cursor < text.size() && !inWord(text[cursor])) ++cursor;
            break;
        case scan::Home:
            insert = false;
            cursor = 0;
            break;
        case scan::End:
            insert = false;
            cursor = text.size();
            break;
        case scan::CtrlEnd:
            insert = false;
            text.resize(cursor);
            break;
        case scan::Delete:
            if (cursor < text.size()) text.erase(cursor, 1);
            break;
        case scan::Insert: insert = !insert; break;
        case scan::Up:
        case scan::Down: o.bell = true; break;
        default: o.bell = altLetter(code); break;
        }
        return o;
    }
};

// The keys a byte stands for: a character from 32 up, or for the bytes
// below 32 the editing keys (some taking the next byte as an argument).
struct KeyReader {
    const std::uint8_t* data;
    std::size_t size, at = 0;
    int repeat = 0;
    Key repeated;

    std::uint8_t next() { return at < size ? data[at++] : 0; }

    bool read(Key& key)
    {
        if (repeat > 0) {
            --repeat;
            key = repeated;
            return true;
        }
        if (at >= size) return false;
        const std::uint8_t b = next();
        if (b >= 32) {
            key = acidbase::charKey(b);
            return true;
        }
        static const std::uint8_t editing[] = {
            scan::Left,     scan::Right,   scan::CtrlLeft, scan::CtrlRight, scan::Home, scan::End,
            scan::CtrlEnd,  scan::Delete,  scan::Insert,   scan::Up,        scan::Down, scan::PageUp,
        };
        switch (b) {
        case 0: key = acidbase::charKey(8); break;
        case 1: key = acidbase::charKey(9); break;
        case 2: key = acidbase::charKey(13); break;
        case 3: key = acidbase::charKey(27); break;
        case 4: key = acidbase::charKey(3); break;
        case 5: key = acidbase::ctrlBreakKey; break;
        case 6: key.clear(); break;                                        // a modifier alone
        case 7: key = acidbase::charKey(next() % 32); break;                // any control character
        case 8: key = acidbase::extendedKey(next()); break;                 // any extended key
        case 9: key = acidbase::functionKey(next() % 12 + 1); break;
        case 10: key = acidbase::extendedKey(acidbase::letterScanCode(static_cast<char>('a' + next() % 26))); break;
        case 11: {  // one character many times, to reach the end of the line
            const std::uint8_t c = next();
            repeated = acidbase::charKey(c >= 32 ? c : 'x');
            repeat = 40 + next() % 200;
            key = repeated;
            break;
        }
        default: key = acidbase::extendedKey(editing[(b - 12) % std::size(editing)]); break;
        }
        return true;
    }
};

void fail(const char* what, std::size_t keyNumber)
{
    std::fprintf(stderr, "key %zu: %s\n", keyNumber, what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 2048) return 0;
    KeyReader keys{data, size, 0, 0, {}};
    LineEditor editor;
    Model model;
    Key key;
    for (std::size_t n = 0; keys.read(key); ++n) {
        const std::string textBefore = editor.text();
        const std::size_t cursorBefore = editor.cursor();
        const bool insertBefore = editor.insertMode();
        const LineEditor::Result result = editor.feed(key);
        const Model::Outcome want = model.feed(key);

        if (editor.text() != model.text) fail("the line differs", n);
        if (editor.cursor() != model.cursor) fail("the cursor differs", n);
        if (editor.insertMode() != model.insert) fail("insert mode differs", n);
        if ((result == LineEditor::Result::Bell) != want.bell) fail("a bell where none belongs, or none where one does", n);
        if ((result == LineEditor::Result::Done) != want.done) fail("the line ended wrongly", n);
        if ((result == LineEditor::Result::Break) != want.stop) fail("the program stopped wrongly", n);
        // A key reported as doing nothing must have changed nothing: the
        // line is not drawn again after it.
        if (result == LineEditor::Result::Ignored &&
            (editor.text() != textBefore || editor.cursor() != cursorBefore || editor.insertMode() != insertBefore))
            fail("a key that changed the line was reported as doing nothing", n);
        if (editor.text().size() > LineEditor::maxLength) fail("the line is too long", n);

        // A finished line: the next one starts empty, out of insert mode.
        if (want.done || want.stop) {
            editor = LineEditor();
            model = Model();
        }
    }
    return 0;
}
