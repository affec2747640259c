/*
 * Edits one line of text in memory, a key at a time, and tells the caller through the Result what
 * became of the key. feed() sorts keys into plain characters and extended keys; both paths work on
 * the same text, cursor and insert flag, and whatever adds characters goes through type(), which
 * keeps the length limit. Most cursor keys also switch insert mode off.
 */
#include "console/line_editor.hpp"

#include <cctype>
#include <cstdint>

namespace acidbase {

bool LineEditor::type(char ch)
{
    // Only a growing line can hit the limit; overwriting inside a full line still works.
    if (insert_ || cursor_ == text_.size()) {
        if (text_.size() >= maxLength) return false;
        text_.insert(cursor_, 1, ch);
    } else {
        text_[cursor_] = ch;
    }
    ++cursor_;
    return true;
}

LineEditor::Result LineEditor::feed(const Key& key)
{
    if (!isExtended(key) && key.size() == 1) return feedCharacter(static_cast<std::uint8_t>(key[0]));
    // Has to come before the next test, since two zero bytes also pass isExtended().
    if (key == ctrlBreakKey) return Result::Break;
    if (isExtended(key)) return feedExtended(scanCodeOf(key));
    return Result::Ignored;  // a modifier alone, or nothing the editor knows
}

LineEditor::Result LineEditor::feedCharacter(std::uint8_t code)
{
    switch (code) {
    // The text stays in place for the caller to read; only insert mode is reset.
    case 13: insert_ = false; return Result::Done;
    case 3: return Result::Break;
    case 27:
        text_.clear();
        cursor_ = 0;
        insert_ = false;
        return Result::Edited;
    case 8:
        if (cursor_ > 0) {
            text_.erase(--cursor_, 1);
        } else if (!text_.empty()) {
            // At the start of the line there is nothing to the left, so the first character goes
            // instead.
            text_.erase(0, 1);
        } else {
            return Result::Ignored;
        }
        return Result::Edited;
    case 9:
        // Blanks up to the next multiple of 8: from cursor 3 that is five. Without insert mode
        // they overwrite what is there, and blanks typed before the line filled up stay.
        for (std::size_t n = 8 - cursor_ % 8; n > 0; --n)
            if (!type(' ')) return Result::Bell;
        return Result::Edited;
    default:
        if (code < 32) return Result::Ignored;
        return type(static_cast<char>(code)) ? Result::Edited : Result::Bell;
    }
}

LineEditor::Result LineEditor::feedExtended(std::uint8_t scanCode)
{
    auto isWord = [this](std::size_t i) { return std::isalnum(static_cast<unsigned char>(text_[i])) != 0; };
    switch (scanCode) {
    case scan::Delete:
        if (cursor_ >= text_.size()) return Result::Ignored;
        text_.erase(cursor_, 1);
        return Result::Edited;
    case scan::Left:
        insert_ = false;
        if (cursor_ > 0) --cursor_;
        return Result::Edited;
    case scan::Right:
        insert_ = false;
        if (cursor_ < text_.size()) {
            ++cursor_;
            return Result::Edited;
        }
        // Past the last character the key lengthens the line by a blank, so it can fail on a full
        // line.
        return type(' ') ? Result::Edited : Result::Bell;
    case scan::CtrlLeft:
        insert_ = false;
        while (cursor_ > 0 && !isWord(cursor_ - 1)) --cursor_;
        while (cursor_ > 0 && isWord(cursor_ - 1)) --cursor_;
        return Result::Edited;
    case scan::CtrlRight:
        insert_ = false;
        while (cursor_ < text_.size() && isWord(cursor_)) ++cursor_;
        while (cursor_ < text_.size() && !isWord(cursor_)) ++cursor_;
        return Result::Edited;
    case scan::Home: insert_ = false; cursor_ = 0; return Result::Edited;
    case scan::End: insert_ = false; cursor_ = text_.size(); return Result::Edited;
    case scan::CtrlEnd: insert_ = false; text_.erase(cursor_); return Result::Edited;
    case scan::Insert: insert_ = !insert_; return Result::Edited;
    case scan::Up:
    case scan::Down: return Result::Bell;
    default: {
        // The three letter rows, the same ranges letterScanCode() gives.
        const bool altLetter = (scanCode >= 16 && scanCode <= 25) || (scanCode >= 30 && scanCode <= 38) || (scanCode >= 44 && scanCode <= 50);
        return altLetter ? Result::Bell : Result::Ignored;
    }
    }
}

} // namespace acidbase
