/*
 * Feeds typed lines to readLineNumber and checks whether each becomes a 16-bit whole number or is
 * turned down as out of range, at odds with its type suffix, or unreadable. A single table drives
 * the test: each row goes through the reader once, and its kind is compared before its value. The
 * rows share no state, so their order does not matter and a new rule needs just a new row.
 */
#include <gtest/gtest.h>

#include "console/line_number.hpp"

namespace acidbase {
namespace {

using Kind = LineNumber::Kind;

struct LineCase {
    // Passed to the reader as typed, blanks included: blanks and tabs count for nothing even
    // between digits, so "1 2" reads as 12.
    const char* line;
    Kind kind;
    // Compared for Kind::Value rows alone; the 0 in the other rows is a filler that asserts
    // nothing.
    int value;
};

TEST(ReadLineNumber, AcceptedAndRejectedLines)
{
    // Halves round to even, so 2.5 gives 2 and 3.5 gives 4, and an exponent is applied before
    // rounding: 25d-1 is 2.5 and gives 2. The range is tested after rounding, which is why 32767.5
    // overflows while 32767.4999 still fits. Hex and octal wrap within 16 bits: &hffff is 65535 -
    // 65536 = -1, but &H10000 overflows. A suffix is judged before the range: 40000% is a type
    // mismatch, while 40000& suits its suffix and then overflows.
    const LineCase cases[] = {
        {"3", Kind::Value, 3},
        {"  3  ", Kind::Value, 3},
        {"1 2", Kind::Value, 12},
        {"\t-\t4 2 ", Kind::Value, -42},
        {"", Kind::Value, 0},
        {"    ", Kind::Value, 0},
        {"1.6", Kind::Value, 2},
        {"2.5", Kind::Value, 2},
        {"3.5", Kind::Value, 4},
        {"-1.5", Kind::Value, -2},
        {"0.4", Kind::Value, 0},
        {".5", Kind::Value, 0},
        {"5.", Kind::Value, 5},
        {"+7", Kind::Value, 7},
        {"1E1", Kind::Value, 10},
        {"1e+2", Kind::Value, 100},
        {"25d-1", Kind::Value, 2},
        {"-32768", Kind::Value, -32768},
        {"32767", Kind::Value, 32767},
        {"0000000000000000000000000005", Kind::Value, 5},
        // Rounded on the digits as typed: only a true half goes to even.
        {".50000000000000000000001", Kind::Value, 1},
        {"2.50000000000000000000001", Kind::Value, 3},
        {"32767.4999999999999999999", Kind::Value, 32767},
        {"-32768.4999999999999999999", Kind::Value, -32768},
        {"25000000000000000000000d-22", Kind::Value, 2},
        {"0.000000000000000000035e20", Kind::Value, 4},
        {"1E-9999999", Kind::Value, 0},
        {"5%", Kind::Value, 5},
        {"5&", Kind::Value, 5},
        {"2.5!", Kind::Value, 2},
        {"2.5#", Kind::Value, 2},
        {"&H1F", Kind::Value, 31},
        {"&hffff", Kind::Value, -1},
        {"&O17", Kind::Value, 15},
        {"&17", Kind::Value, 15},
        {"32768", Kind::Overflow, 0},
        {"-32769", Kind::Overflow, 0},
        {"32767.5", Kind::Overflow, 0},
        {"1E5", Kind::Overflow, 0},
        {"99999999999999999999999999999999", Kind::Overflow, 0},
        {"1E99999999", Kind::Overflow, 0},
        {"&H10000", Kind::Overflow, 0},
        {"&H10000&", Kind::Overflow, 0},
        {"&HFFFFFFFFFFFFFFFFFFFFFFFF", Kind::Overflow, 0},
        {"40000&", Kind::Overflow, 0},
        {"2.5%", Kind::TypeMismatch, 0},
        {"40000%", Kind::TypeMismatch, 0},
        // Past 16 bits a % no longer fits the number, written in any base.
        {"&H10000%", Kind::TypeMismatch, 0},
        {"&o200000%", Kind::TypeMismatch, 0},
        {"&200000%", Kind::TypeMismatch, 0},
        {"&HFFFFFFFFFFFFFFFFFFFFFFFF%", Kind::TypeMismatch, 0},
        {"&H8000%", Kind::Value, -32768},
        {"1E1%", Kind::TypeMismatch, 0},
        // A point or an exponent never fits an integer suffix, however large.
        {"1E7%", Kind::TypeMismatch, 0},
        {"1E2&", Kind::TypeMismatch, 0},
        {"1E7&", Kind::TypeMismatch, 0},
        {"200000000000.1&", Kind::TypeMismatch, 0},
        {"abc", Kind::Unreadable, 0},
        {"3x", Kind::Unreadable, 0},
        {"3,4", Kind::Unreadable, 0},
        {"-", Kind::Unreadable, 0},
        {".", Kind::Unreadable, 0},
        {"1.2.3", Kind::Unreadable, 0},
        {"1E", Kind::Unreadable, 0},
        {"%", Kind::Unreadable, 0},
        {"5%%", Kind::Unreadable, 0},
        {"&H", Kind::Unreadable, 0},
        {"&O9", Kind::Unreadable, 0},
        {"--5", Kind::Unreadable, 0},
        {"\x82", Kind::Unreadable, 0},
    };
    for (const LineCase& c : cases) {
        const LineNumber got = readLineNumber(c.line);
        // EXPECT rather than ASSERT lets the remaining rows run after a failure; the quotes make
        // blank lines visible in the message.
        EXPECT_EQ(got.kind, c.kind) << '"' << c.line << '"';
        if (c.kind == Kind::Value) {
            EXPECT_EQ(got.value, c.value) << '"' << c.line << '"';
        }
    }
}

} // namespace
} // namespace acidbase
