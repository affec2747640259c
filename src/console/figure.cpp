/*
 * Turns a figure string into a list of drawing commands, taking one letter at a time. readFigure
 * lets a Reader pull the numbers after a letter and appends the command only once all of it has
 * been read, so a half-read one never gets into the list. The first thing it cannot read ends the
 * loop and hands back the commands gathered so far. Letters count in either case.
 */
#include "console/figure.hpp"

#include <cctype>
#include <optional>

namespace acidbase {
namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    void skipBlanks()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    // Gives '\0' at the end so that callers can test without a bounds check; take() has no such
    // guard and needs a character to be there.
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    char take() { return text_[pos_++]; }
    bool accept(char c)
    {
        skipBlanks();
        if (peek() != c) return false;
        ++pos_;
        return true;
    }

    // Decimal digits, blanks allowed before; nothing when there are none or
    // the value passes the limit.
    std::optional<int> number()
    {
        skipBlanks();
        if (!std::isdigit(static_cast<unsigned char>(peek()))) return std::nullopt;
        long value = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            value = value * 10 + (take() - '0');
            // Tested after each digit, so value cannot pass 327679 and a long run of digits cannot
            // overflow it.
            if (value > figureNumberLimit) return std::nullopt;
        }
        return static_cast<int>(value);
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

struct Direction {
    char letter;
    int dx, dy;
};
constexpr Direction directions[] = {
    {'u', 0, -1}, {'d', 0, 1}, {'l', -1, 0}, {'r', 1, 0}, {'e', 1, -1}, {'f', 1, 1}, {'g', -1, 1}, {'h', -1, -1},
};

} // namespace

FigureProgram readFigure(std::string_view text)
{
    FigureProgram program;
    Reader in(text);
    auto stop = [&program] { return program; };
    for (;;) {
        in.skipBlanks();
        if (in.atEnd()) return program;
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(in.take())));
        if (letter == 'b') {
            program.commands.push_back({FigureCommand::Kind::NoDraw});
            continue;
        }
        if (letter == 'c') {
            const auto n = in.number();
            if (!n || *n > 15) return stop();
            program.commands.push_back({FigureCommand::Kind::Colour, 0, 0, *n});
            continue;
        }
        if (letter == 'm') {
            const auto x = in.number();
            if (!x || !in.accept(',')) return stop();
            in.skipBlanks();
            // Only y may carry a sign: "m10,-5" is read, while "m-5,10" stops at the x because
            // number() finds no digit there.
            const bool negative = in.peek() == '-';
            if (negative || in.peek() == '+') in.take();
            const auto y = in.number();
            if (!y) return stop();
            program.commands.push_back({FigureCommand::Kind::MoveTo, 0, 0, *x, negative ? -*y : *y});
            continue;
        }
        bool known = false;
        for (const Direction& d : directions) {
            if (d.letter != letter) continue;
            known = true;
            in.skipBlanks();
            int n = 1;
            // The end or another letter means a distance of 1, so "ur5" is up 1, then right 5.
            // Anything else has to be a number, which makes "u-5" stop the reader.
            if (!in.atEnd() && !std::isalpha(static_cast<unsigned char>(in.peek()))) {
                const auto read = in.number();
                if (!read) return stop();
                n = *read;
            }
            program.commands.push_back({FigureCommand::Kind::Move, d.dx, d.dy, n});
        }
        if (!known) return stop();
    }
}

} // namespace acidbase
