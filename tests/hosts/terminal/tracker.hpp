#pragma once
// A small terminal for the tests: it understands the sequences the terminal
// host writes (cursor position and forward, colours, erase, cursor modes) and
// keeps the grid they make, so tests read back what a terminal would show.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.hpp"
#include "console/screen.hpp"

namespace acidbase::test {

class Tracker {
public:
    struct Cell {
        char32_t ch = U' ';
        std::optional<Rgb> fg, bg;  // empty: the terminal's default
        std::optional<int> fg256, bg256;
        bool bold = false;
        bool underline = false;
    };

    Tracker(int columns = 80, int rows = 25) : columns_(columns), rows_(rows), grid_(static_cast<std::size_t>(columns * rows)) {}

    void feed(std::string_view bytes)
    {
        pending_ += bytes;
        std::size_t i = 0;
        while (i < pending_.size()) {
            const std::size_t used = step(std::string_view(pending_).substr(i));
            if (used == 0) break;
            i += used;
        }
        pending_.erase(0, i);
    }

    const Cell& at(int r, int c) const { return grid_[static_cast<std::size_t>((r - 1) * columns_ + c - 1)]; }
    std::string rowText(int r) const
    {
        std::string out;
        for (int c = 1; c <= columns_; ++c) appendUtf8(out, at(r, c).ch);
        return out;
    }
    std::string text() const
    {
        std::string out;
        for (int r = 1; r <= rows_; ++r) out += rowText(r) + "\n";
        return out;
    }

    int row = 1, column = 1;
    bool cursorVisible = true;
    bool altScreen = false;
    int cursorShape = 0;
    int linuxCursor = 0;
    bool cursorBlinks = false;
    int bells = 0;
    int clears = 0;
    std::vector<std::string> unknown;  // sequences it did not understand
    // What the program asked the terminal, and what the tracker answers as a
    // plain terminal would (device attributes only), for the pty to send back.
    std::vector<std::string> queries;
    std::string answers;
    std::vector<std::string> strings;  // control strings (APC, DCS, ...), their bodies
    int keyboardPushes = 0;            // kitty keyboard flags pushed and not popped
    int keyboardPushesEver = 0;
    bool answersKeyboard = false;      // answers the kitty keyboard query
    bool answersAttributes = true;     // answers device attributes (as every terminal does)
    std::string attributesAnswer = "\x1b[?62;22c";
    std::string cellSizeAnswer;        // the answer to CSI 16 t; none when empty
    bool answersGraphics = false;      // answers the kitty graphics query OK
    bool answersEdits = false;         // answers a kitty frame edit that asks, OK

private:
    // Handles one item at the front; 0 when it is not complete yet.
    std::size_t step(std::string_view b)
    {
        const auto c0 = static_cast<unsigned char>(b[0]);
        if (c0 == 0x1b) {
            if (b.size() < 2) return 0;
            if (b[1] == '(' || b[1] == ')') {
                // A character set for G0 or G1: ASCII or the line-drawing set.
                if (b.size() < 3) return 0;
                if (b[2] != 'B' && b[2] != '0') unknown.emplace_back(b.substr(0, 3));
                (b[1] == '(' ? g0LineDrawing_ : g1LineDrawing_) = b[2] == '0';
                return 3;
            }
            if (b[1] == '_' || b[1] == 'P' || b[1] == ']' || b[1] == '^' || b[1] == 'X') {
                const std::size_t end = b.find("\x1b\\", 2);
                if (end == std::string_view::npos) return 0;
                strings.emplace_back(b.substr(2, end - 2));
                const std::string& body = strings.back();
                if (answersGraphics && b[1] == '_' && body.find("a=q") != std::string::npos) answers += "\x1b_Gi=31;OK\x1b\\";
                // A frame edit that asks for an answer, where edits are done.
                const std::size_t keysEnd = body.find(';');
                if (answersEdits && b[1] == '_' && body.starts_with("Ga=f,") && body.substr(0, keysEnd).find("q=") == std::string::npos) {
                    const std::size_t id = body.find(",i=");
                    answers += "\x1b_Gi=" + body.substr(id + 3, body.find_first_not_of("0123456789", id + 3) - id - 3) + ";OK\x1b\\";
                }
                return end + 2;
            }
            if (b[1] == '7') {
                savedRow_ = row;
                savedColumn_ = column;
                return 2;
            }
            if (b[1] == '8') {
                row = savedRow_;
                column = savedColumn_;
                return 2;
            }
            if (b[1] != '[') {
                unknown.emplace_back(b.substr(0, 2));
                return 2;
            }
            std::size_t j = 2;
            while (j < b.size() && !(b[j] >= 0x40 && b[j] <= 0x7E)) ++j;
            if (j == b.size()) return 0;
            csi(std::string(b.substr(2, j - 2)), b[j]);
            return j + 1;
        }
        if (c0 == '\a') {
            ++bells;
            return 1;
        }
        // Shift out and in (G1 and G0), and cancel (of a sequence).
        if (c0 == 0x0e || c0 == 0x0f) {
            shiftedOut_ = c0 == 0x0e;
            return 1;
        }
        if (c0 == 0x18) return 1;
        if (c0 < 0x20) {
            unknown.emplace_back(b.substr(0, 1));
            return 1;
        }
        std::size_t n = c0 < 0x80 ? 1 : c0 < 0xE0 ? 2 : c0 < 0xF0 ? 3 : 4;
        if (b.size() < n) return 0;
        char32_t ch = n == 1 ? c0 : (c0 & (0x7F >> n));
        for (std::size_t k = 1; k < n; ++k) ch = (ch << 6) | (static_cast<unsigned char>(b[k]) & 0x3Fu);
        if (n == 1 && (shiftedOut_ ? g1LineDrawing_ : g0LineDrawing_)) ch = lineDrawing(ch);
        put(ch);
        return n;
    }

    // What VT100's line-drawing set shows for a character, as xterm maps it
    // to Unicode (0 as the block, as the Linux console has it).
    static char32_t lineDrawing(char32_t ch)
    {
        static constexpr std::u32string_view from = U"_`abcdefghijklmnopqrstuvwxyz{|}~0";
        static constexpr std::u32string_view to = U" ◆▒␉␌␍␊°±␤␋┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£·█";
        const std::size_t at = from.find(ch);
        return at == std::u32string_view::npos ? ch : to[at];
    }

    void put(char32_t ch)
    {
        if (column > columns_) {  // deferred wrap
            column = 1;
            if (row < rows_) ++row;
        }
        Cell& cell = grid_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
        cell.ch = ch;
        cell.fg = fg_;
        cell.bg = bg_;
        cell.fg256 = fg256_;
        cell.bg256 = bg256_;
        cell.bold = bold_;
        cell.underline = underline_;
        ++column;
    }

    static std::vector<int> numbers(const std::string& params)
    {
        std::vector<int> out;
        int v = -1;
        for (char ch : params) {
            if (ch == ';') {
                out.push_back(v);
                v = -1;
            } else if (ch >= '0' && ch <= '9') {
                v = (v < 0 ? 0 : v * 10) + (ch - '0');
            }
        }
        out.push_back(v);
        return out;
    }

    void csi(const std::string& params, char final)
    {
        const auto n = numbers(params);
        auto arg = [&](std::size_t i, int dflt) { return i < n.size() && n[i] >= 0 ? n[i] : dflt; };
        if ((params == "?" && final == 'u') || (params == "16" && final == 't') || (params.empty() && final == 'c')) {
            queries.push_back(params + final);
            if (final == 'u' && answersKeyboard) answers += "\x1b[?0u";
            if (final == 't') answers += cellSizeAnswer;
            if (final == 'c' && answersAttributes) answers += attributesAnswer;
            return;
        }
        if (!params.empty() && params[0] == '>' && final == 'u') {
            ++keyboardPushes;
            ++keyboardPushesEver;
            return;
        }
        if (params == "<" && final == 'u') {
            --keyboardPushes;
            return;
        }
        if (!params.empty() && params[0] == '?') {
            if (final == 'c') {
                // The Linux console's cursor: 1 none, 8 a block, 0 its default.
                linuxCursor = arg(0, 0);
                return;
            }
            if (final != 'h' && final != 'l') return unknown.push_back("?" + params + final);
            const bool on = final == 'h';
            if (params == "?25") cursorVisible = on;
            else if (params == "?1049") altScreen = on;
            else if (params == "?12") cursorBlinks = on;
            else if (params == "?12;25") cursorBlinks = cursorVisible = on;
            else unknown.push_back(params + final);
            return;
        }
        switch (final) {
        case 'H':
            row = std::clamp(arg(0, 1), 1, rows_);
            column = std::clamp(arg(1, 1), 1, columns_);
            return;
        case 'C': column = std::min(column + arg(0, 1), columns_); return;
        case 'J': {
            // All, or from the cursor to the end.
            const std::size_t from = arg(0, 0) == 2 ? 0 : static_cast<std::size_t>((row - 1) * columns_ + std::min(column, columns_) - 1);
            for (std::size_t i = from; i < grid_.size(); ++i) grid_[i] = Cell{U' ', fg_, bg_, fg256_, bg256_, false};
            ++clears;
            return;
        }
        case 't':
            // xterm's title stack, which its alternate screen sequences push and pop.
            if (params != "22;0;0" && params != "23;0;0") unknown.push_back(params + final);
            return;
        case 'q': cursorShape = arg(0, 0); return;
        case 'm': sgr(n); return;
        default: unknown.push_back(params + final);
        }
    }

    void sgr(const std::vector<int>& n)
    {
        for (std::size_t i = 0; i < n.size(); ++i) {
            const int v = n[i] < 0 ? 0 : n[i];
            if (v == 0) {
                fg_.reset(); bg_.reset(); fg256_.reset(); bg256_.reset();
                bold_ = false;
                underline_ = false;
            } else if (v == 1) {
                bold_ = true;
            } else if (v == 4 || v == 24) {
                underline_ = v == 4;
            } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
                fg256_ = v >= 90 ? v - 90 + 8 : v - 30;
                fg_.reset();
            } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
                bg256_ = v >= 100 ? v - 100 + 8 : v - 40;
                bg_.reset();
            } else if ((v == 38 || v == 48) && i + 1 < n.size()) {
                const bool fore = v == 38;
                if (n[i + 1] == 2 && i + 4 < n.size()) {
                    const Rgb c{static_cast<std::uint8_t>(n[i + 2]), static_cast<std::uint8_t>(n[i + 3]), static_cast<std::uint8_t>(n[i + 4])};
                    (fore ? fg_ : bg_) = c;
                    (fore ? fg256_ : bg256_).reset();
                    i += 4;
                } else if (n[i + 1] == 5 && i + 2 < n.size()) {
                    (fore ? fg256_ : bg256_) = n[i + 2];
                    (fore ? fg_ : bg_).reset();
                    i += 2;
                } else {
                    unknown.push_back("sgr");
                }
            } else {
                unknown.push_back("sgr " + std::to_string(v));
            }
        }
    }

    int columns_, rows_;
    int savedRow_ = 1, savedColumn_ = 1;
    bool g0LineDrawing_ = false, g1LineDrawing_ = false, shiftedOut_ = false;
    std::vector<Cell> grid_;
    std::string pending_;
    std::optional<Rgb> fg_, bg_;
    std::optional<int> fg256_, bg256_;
    bool bold_ = false;
    bool underline_ = false;
};

} // namespace acidbase::test
