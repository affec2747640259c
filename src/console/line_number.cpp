#include "console/line_number.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace acidbase {
namespace {

using Kind = LineNumber::Kind;

LineNumber fromValue(double v)
{
    const double r = std::nearbyint(v);  // to nearest, halves to even
    if (r < -32768.0 || r > 32767.0) return {Kind::Overflow, 0};
    return {Kind::Value, static_cast<std::int16_t>(r)};
}

// &H, &O and & with digits: 16-bit numbers, written unsigned.
LineNumber radixNumber(std::string_view s, bool negative, char suffix)
{
    int base = 8;
    if (!s.empty() && (s[0] == 'h' || s[0] == 'H')) {
        base = 16;
        s.remove_prefix(1);
    } else if (!s.empty() && (s[0] == 'o' || s[0] == 'O')) {
        s.remove_prefix(1);
    }
    if (s.empty()) return {Kind::Unreadable, 0};
    unsigned long value = 0;
    for (char ch : s) {
        int d = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::isxdigit(static_cast<unsigned char>(ch)) ? std::tolower(ch) - 'a' + 10 : 99;
        if (d >= base) return {Kind::Unreadable, 0};
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (value > 0xFFFF) return {suffix == '%' ? Kind::TypeMismatch : Kind::Overflow, 0};
    }
    const auto as16 = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    return fromValue(negative ? -static_cast<double>(as16) : static_cast<double>(as16));
}

// Digits with at most one point, then perhaps an exponent, as written.
struct Decimal {
    std::string digits;  // the point left out
    long pointAt = 0;    // how many of them come before the point, the exponent applied
    bool point = false, exponent = false;
};

std::optional<Decimal> readDecimal(std::string_view s)
{
    Decimal d;
    std::size_t i = 0, beforePoint = 0;
    for (; i < s.size(); ++i) {
        const char ch = s[i];
        if (std::isdigit(static_cast<unsigned char>(ch))) {
            d.digits.push_back(ch);
            if (!d.point) ++beforePoint;
        } else if (ch == '.' && !d.point) {
            d.point = true;
        } else {
            break;
        }
    }
    if (d.digits.empty()) return std::nullopt;
    long exp = 0;
    if (i < s.size() && std::strchr("eEdD", s[i]) != nullptr) {
        d.exponent = true;
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
        const std::size_t first = i;
        for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
            exp = std::min(exp * 10 + (s[i] - '0'), 100000L);  // far past any value that fits
        if (i == first) return std::nullopt;
        if (expNegative) exp = -exp;
    }
    if (i != s.size()) return std::nullopt;
    d.pointAt = static_cast<long>(beforePoint) + exp;
    return d;
}

// Rounded on the decimal digits themselves, not on a binary value near
// them, so that only a true half goes to the even neighbour.
LineNumber rounded(const Decimal& d, bool negative, Kind tooLarge)
{
    const auto digitAt = [&d](long k) { return k >= 0 && k < static_cast<long>(d.digits.size()) ? d.digits[static_cast<std::size_t>(k)] - '0' : 0; };
    long value = 0;
    if (const std::size_t lead = d.digits.find_first_not_of('0'); lead != std::string::npos) {
        if (d.pointAt - static_cast<long>(lead) > 6) return {tooLarge, 0};
        for (long k = static_cast<long>(lead); k < d.pointAt; ++k) value = value * 10 + digitAt(k);
        const int next = digitAt(d.pointAt);
        const bool moreAfterHalf = next == 5 && d.digits.find_first_not_of('0', static_cast<std::size_t>(d.pointAt) + 1) != std::string::npos;
        if (next > 5 || moreAfterHalf || (next == 5 && value % 2 == 1)) ++value;
    }
    if (negative) value = -value;
    if (value < -32768 || value > 32767) return {tooLarge, 0};
    return {Kind::Value, static_cast<std::int16_t>(value)};
}

} // namespace

LineNumber readLineNumber(std::string_view line)
{
    // Blanks count for nothing anywhere in the line.
    std::string s;
    for (char ch : line)
        if (ch != ' ' && ch != '\t') s.push_back(ch);
    if (s.empty()) return {Kind::Value, 0};

    char suffix = 0;
    if (std::strchr("%&!#", s.back()) != nullptr) {
        suffix = s.back();
        s.pop_back();
    }
    std::string_view rest = s;
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (!rest.empty() && rest[0] == '&') return radixNumber(rest.substr(1), negative, suffix);

    const std::optional<Decimal> decimal = readDecimal(rest);
    if (!decimal) return {Kind::Unreadable, 0};
    // An integer suffix on a number written with a point or an exponent does
    // not fit it, however large the number.
    if ((suffix == '%' || suffix == '&') && (decimal->point || decimal->exponent)) return {Kind::TypeMismatch, 0};
    return rounded(*decimal, negative, suffix == '%' ? Kind::TypeMismatch : Kind::Overflow);
}

} // namespace acidbase
