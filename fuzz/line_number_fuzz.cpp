// A typed line read as a number agrees with a plain reference for every line
// made only of decimal signs, and every 16-bit value written in decimal, with
// %, or as &H, &O or & reads back as itself, blanks anywhere.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/line_number.hpp"

namespace {

using acidbase::LineNumber;
using Kind = LineNumber::Kind;

void check(bool ok)
{
    if (!ok) std::abort();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The rules as written, on exact decimal digits: blanks count for nothing;
// an optional sign, digits with at most one point, an optional exponent, one
// optional type suffix; rounded to the nearest integer, halves to even.
// Nothing for a line with a character that is no part of a decimal number.
std::optional<LineNumber> reference(std::string_view line)
{
    std::string s;
    for (char c : line) {
        if (c == ' ' || c == '\t') continue;
        if (!isDigit(c) && std::string_view("+-.eEdD%&!#").find(c) == std::string_view::npos) return std::nullopt;
        s += c;
    }
    if (s.empty()) return LineNumber{Kind::Value, 0};
    // & before the end begins an octal or hexadecimal number.
    if (s.find('&') < s.size() - 1) return std::nullopt;
    const LineNumber unreadable{Kind::Unreadable, 0};

    char suffix = 0;
    if (std::string_view("%&!#").find(s.back()) != std::string_view::npos) {
        suffix = s.back();
        s.pop_back();
    }
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::string whole, fraction;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (isDigit(s[i])) {
            (point ? fraction : whole) += s[i];
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (whole.empty() && fraction.empty()) return unreadable;
    bool exponent = false;
    long exp = 0;
    if (i < s.size() && std::string_view("eEdD").find(s[i]) != std::string_view::npos) {
        exponent = true;
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
        if (i == s.size() || !isDigit(s[i])) return unreadable;
        for (; i < s.size() && isDigit(s[i]); ++i) exp = std::min(exp * 10 + (s[i] - '0'), 10'000'000L);
        if (expNegative) exp = -exp;
    }
    if (i != s.size()) return unreadable;
    if ((suffix == '%' || suffix == '&') && (point || exponent)) return LineNumber{Kind::TypeMismatch, 0};

    // The digits with the point moved by the exponent: `at` digits before it.
    const std::string digits = whole + fraction;
    const long at = static_cast<long>(whole.size()) + exp;
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    long rounded = 0;
    bool tooLarge = false;
    if (firstNonZero != std::string::npos) {
        if (at - static_cast<long>(firstNonZero) > 6) {
            tooLarge = true;  // a million or more
        } else {
            long integer = 0;
            for (long k = static_cast<long>(firstNonZero); k < at; ++k)
                integer = integer * 10 + (k < static_cast<long>(digits.size()) ? digits[static_cast<std::size_t>(k)] - '0' : 0);
            // What follows the point, against one half.
            int versusHalf = -1;
            if (at >= 0 && at < static_cast<long>(digits.size())) {
                const char first = digits[static_cast<std::size_t>(at)];
                const bool restZero = digits.find_first_not_of('0', static_cast<std::size_t>(at) + 1) == std::string::npos;
                versusHalf = first > '5' || (first == '5' && !restZero) ? 1 : first == '5' ? 0 : -1;
            }
            rounded = integer + (versusHalf > 0 || (versusHalf == 0 && integer % 2 == 1) ? 1 : 0);
        }
    }
    if (negative) rounded = -rounded;
    const bool fits = !tooLarge && rounded >= -32768 && rounded <= 32767;
    if (!fits) return LineNumber{suffix == '%' ? Kind::TypeMismatch : Kind::Overflow, 0};
    return LineNumber{Kind::Value, static_cast<std::int16_t>(rounded)};
}

// The ways a program's user may write a 16-bit value.
std::string written(std::int16_t v, int form)
{
    const auto bits = static_cast<std::uint16_t>(v);
    char text[32];
    switch (form % 6) {
    case 0: std::snprintf(text, sizeof text, "%d", v); break;
    case 1: std::snprintf(text, sizeof text, "%d%%", v); break;
    case 2: std::snprintf(text, sizeof text, "&H%X", bits); break;
    case 3: std::snprintf(text, sizeof text, "&h%x%%", bits); break;
    case 4: std::snprintf(text, sizeof text, "&O%o", bits); break;
    default: std::snprintf(text, sizeof text, "&%o", bits); break;
    }
    return text;
}

void checkReadsBack(std::int16_t v, const std::string& line)
{
    const LineNumber got = acidbase::readLineNumber(line);
    if (got == LineNumber{Kind::Value, v}) return;
    std::fprintf(stderr, "\"%s\" does not read back as %d\n", line.c_str(), v);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (int v = -32768; v <= 32767; ++v)
        for (int form = 0; form < 6; ++form) checkReadsBack(static_cast<std::int16_t>(v), written(static_cast<std::int16_t>(v), form));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const LineNumber got = acidbase::readLineNumber(line);
    if (got.kind != Kind::Value) check(got.value == 0);
    if (const auto want = reference(line); want && *want != got) {
        std::fprintf(stderr, "\"%.*s\": read as kind %d value %d, the rules give kind %d value %d\n", static_cast<int>(size), line.data(),
                     static_cast<int>(got.kind), got.value, static_cast<int>(want->kind), want->value);
        std::abort();
    }

    // The first bytes as a value and a way of writing it, the rest as where
    // blanks go.
    if (size >= 3) {
        const auto v = static_cast<std::int16_t>(data[0] | data[1] << 8);
        const std::string plain = written(v, data[2]);
        std::string spaced;
        for (std::size_t k = 0; k < plain.size(); ++k) {
            const std::uint8_t b = 3 + k < size ? data[3 + k] : 0;
            for (int n = b & 3; n > 0; --n) spaced += (b & 4) ? '\t' : ' ';
            spaced += plain[k];
        }
        if (size > 3 && (data[size - 1] & 8)) spaced += ' ';
        checkReadsBack(v, spaced);
    }
    return 0;
}
