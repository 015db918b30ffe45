#include "base/ValueParsing.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/XmlReader.h"

namespace Qel {

namespace {

bool IsSpace(char c)
{
    // The "C" locale's white space, as atof skips it.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads a signed exponent at p, saturating far beyond any double's range.
int64_t ReadExponent(const char* p, const char* end)
{
    constexpr int64_t kSaturated = int64_t(1) << 40;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    int64_t value = 0;
    while (p < end && IsDigit(*p)) {
        if (value < kSaturated)
            value = value * 10 + (*p - '0');
        ++p;
    }
    return negative ? -value : value;
}

constexpr int64_t kBitsPerHexDigit = 4;

// from_chars reports a value outside the double range without giving it; atof gives infinity
// for values too large and zero for values too small. This tells which of the two the text
// (without its sign) is, from where its first non-zero digit stands and its exponent.
bool IsTooLarge(const char* p, const char* end, bool hex)
{
    const char exponentMark = hex ? 'p' : 'e';
    auto isDigit = [hex](char c) { return hex ? IsHexDigit(c) : IsDigit(c); };
    int64_t magnitude = 0;
    bool seenNonZero = false;
    while (p < end && isDigit(*p)) {
        if (*p != '0')
            seenNonZero = true;
        if (seenNonZero)
            ++magnitude;
        ++p;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isDigit(*p)) {
            if (*p != '0')
                seenNonZero = true;
            else if (!seenNonZero)
                --magnitude;
            ++p;
        }
    }
    // A hexadecimal digit spans four binary places, and the exponent after "p" counts binary
    // places: both must be in the same unit before they are added.
    if (hex)
        magnitude *= kBitsPerHexDigit;
    if (p < end && (*p | 0x20) == exponentMark)
        magnitude += ReadExponent(p + 1, end);
    return magnitude > 0;
}

} // namespace

double ToDouble(ConstString<char> text)
{
    const char* p = text.begin();
    const char* end = text.end();
    while (p < end && IsSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    // from_chars would take a second "-" as the number's own sign; atof reads no number there.
    if (p < end && (*p == '+' || *p == '-'))
        return 0.0;
    const bool hex = end - p >= 2 && p[0] == '0' && (p[1] | 0x20) == 'x';
    if (hex) {
        // "0x" with no hexadecimal digit after it is the number 0 followed by other text.
        if (end - p < 3 || !(IsHexDigit(p[2]) || (p[2] == '.' && end - p >= 4 && IsHexDigit(p[3]))))
            return negative ? -0.0 : 0.0;
        p += 2;
    }
    double value = 0.0;
    const auto result = std::from_chars(p, end, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        return 0.0;
    if (result.ec == std::errc::result_out_of_range)
        value = IsTooLarge(p, end, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

ConstString<char> ToInt(ConstString<char> text, int32_t& value)
{
    const char* p = text.begin();
    const char* end = text.end();
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    // Unsigned arithmetic wraps where the 32-bit signed accumulation would overflow.
    uint32_t accumulated = 0;
    while (p < end && IsDigit(*p))
        accumulated = accumulated * 10u + uint32_t(*p++ - '0');
    if (negative)
        accumulated = 0u - accumulated;
    value = static_cast<int32_t>(accumulated);
    return text;
}

ConstString<char> ToIntSaturating(ConstString<char> text, int32_t& value, bool& saturated)
{
    const char* p = text.begin();
    const char* end = text.end();
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    // The magnitude is kept in 64 bits and stops growing just past the range, so no digit
    // count can overflow it.
    constexpr int64_t kLimit = int64_t(INT32_MAX) + 1;
    int64_t magnitude = 0;
    while (p < end && IsDigit(*p)) {
        magnitude = magnitude * 10 + (*p++ - '0');
        if (magnitude > kLimit)
            magnitude = kLimit + 1;
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    saturated = signedValue > INT32_MAX || signedValue < INT32_MIN;
    value = signedValue > INT32_MAX ? INT32_MAX : signedValue < INT32_MIN ? INT32_MIN : int32_t(signedValue);
    return text;
}

ConstString<char> FirstListItem(ConstString<char> list)
{
    const uint32_t n = list.Length();
    if (n == 0)
        return list;
    const char* t = list.text;
    if (t[0] != '{') {
        for (uint32_t i = 0; i < n; ++i) {
            if (t[i] == ',')
                return ConstString<char>::Units(t, i);
        }
        return ConstString<char>::Units(t, n);
    }
    if (n < 2)
        return list;
    uint32_t depth = 1;
    for (uint32_t i = 1; i < n; ++i) {
        const char c = t[i];
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 1)
                return ConstString<char>::Units(t + 1, i - 1);
            --depth;
        } else if (c == ',' && depth == 1) {
            return ConstString<char>::Units(t + 1, i - 1);
        }
    }
    return list;
}

ConstString<char> NextListItem(ConstString<char> list, ConstString<char> item)
{
    const uint32_t n = list.Length();
    const char* t = list.text;
    // An item that is not inside list has no successor.
    if (!t || !item.text || item.text < t || item.text > t + n
        || uint64_t(item.text - t) + item.Length() > n)
        return ConstString<char>::Units(t ? t + n : nullptr, 0);
    const uint32_t p = uint32_t(item.text - t) + item.Length();
    if (p == n || t[p] == '}')
        return ConstString<char>::Units(t + p, 0);
    uint32_t depth = 0;
    for (uint32_t i = p + 1; i < n; ++i) {
        const char c = t[i];
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 0)
                return ConstString<char>::Units(t + p + 1, i - p - 1);
            --depth;
        } else if (c == ',' && depth == 0) {
            return ConstString<char>::Units(t + p + 1, i - p - 1);
        }
    }
    return ConstString<char>::Slice(list, p + 1);
}

ConstString<char> ParseDoubleList(ConstString<char> text, Array<double>& out)
{
    const uint32_t n = text.Length();
    ConstString<char> item;
    for (bool first = true;; first = false) {
        double* element = out.PushBack(0.0);
        if (!element)
            return text;
        item = first ? FirstListItem(text) : NextListItem(text, item);
        *element = ToDouble(item);
        const uint32_t after = item.text ? uint32_t(item.text - text.text) + item.Length() : n;
        if (after >= n || text.text[after] == '}')
            return text;
    }
}

bool ParseBool(ConstString<char> text)
{
    return text.Equals("true");
}

double ParseDouble(ConstString<char> text)
{
    const double value = ToDouble(text);
    return std::isfinite(value) ? value : 0.0;
}

int32_t ParseInt(ConstString<char> text)
{
    int32_t value = 0;
    ToInt(text, value);
    return value;
}

uint32_t ParseUnsigned(ConstString<char> text)
{
    return static_cast<uint32_t>(ParseInt(text));
}

void ParseUIntPair(ConstString<char> text, uint32_t& a, uint32_t& b)
{
    const ConstString<char> first = FirstListItem(text);
    a = ParseUnsigned(first);
    b = ParseUnsigned(NextListItem(text, first));
}

void ParseIntPair(ConstString<char> text, int32_t& a, int32_t& b)
{
    const ConstString<char> first = FirstListItem(text);
    a = ParseInt(first);
    b = ParseInt(NextListItem(text, first));
}

void ParseDoublePair(ConstString<char> text, double& x, double& y)
{
    const ConstString<char> first = FirstListItem(text);
    x = ParseDouble(first);
    y = ParseDouble(NextListItem(text, first));
}

void ParseVector3(ConstString<char> text, double& x, double& y, double& z)
{
    const ConstString<char> first = FirstListItem(text);
    const ConstString<char> second = NextListItem(text, first);
    x = ParseDouble(first);
    y = ParseDouble(second);
    z = ParseDouble(NextListItem(text, second));
}

bool ReadBoolIfNamed(const XmlReader& reader, ConstString<char> name, bool& out)
{
    if (!reader.Name().Equals(name))
        return false;
    out = ParseBool(reader.Value());
    return true;
}

} // namespace Qel
