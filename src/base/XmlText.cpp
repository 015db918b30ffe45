#include "base/XmlText.h"

#include <cstring>

namespace Qel {

namespace {

// Code points a numeric reference may name: Unicode scalar values (no surrogate halves).
constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr uint32_t kSurrogateFirst = 0xD800;
constexpr uint32_t kSurrogateLast = 0xDFFF;
// "&#x10FFFF;" and "&#1114111;" need at most this many digits; more (leading zeros included)
// is not treated as a reference.
constexpr uint32_t kMaxReferenceDigits = 8;
// Bytes below this are control characters and are written as numeric references.
constexpr unsigned char kFirstPrintable = 0x20;

// The text an escaped byte becomes, or null when the byte stays as it is.
const char* NamedEscape(unsigned char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    default:
        return nullptr;
    }
}

// Length of "&#N;" for a control character.
uint32_t ControlEscapeLength(unsigned char c)
{
    return c < 10 ? 4 : 5;
}

bool NeedsEscape(unsigned char c)
{
    return c < kFirstPrintable || c == '&' || c == '<' || c == '>' || c == '"';
}

struct Reference {
    uint32_t length = 0; // bytes of the reference in the raw text, 0 when there is none
    uint32_t codePoint = 0;
};

// Reads the reference that starts at the "&" at p (end is the end of the text).
Reference ReadReference(const char* p, const char* end)
{
    struct Named {
        const char* text;
        uint32_t length;
        char value;
    };
    static const Named kNamed[] = {
        {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
    };
    const size_t left = size_t(end - p);
    for (const Named& named : kNamed) {
        if (left >= named.length && std::memcmp(p, named.text, named.length) == 0)
            return {named.length, uint32_t(static_cast<unsigned char>(named.value))};
    }
    if (left < 4 || p[1] != '#')
        return {};
    const bool hex = p[2] == 'x' || p[2] == 'X';
    const char* digit = p + (hex ? 3 : 2);
    uint32_t value = 0;
    uint32_t digits = 0;
    while (digit < end && digits <= kMaxReferenceDigits) {
        const char c = *digit;
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = uint32_t(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            d = uint32_t(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            d = uint32_t(c - 'A' + 10);
        else
            break;
        value = value * (hex ? 16 : 10) + d;
        ++digits;
        ++digit;
    }
    if (digits == 0 || digits > kMaxReferenceDigits || digit >= end || *digit != ';')
        return {};
    if (value > kMaxCodePoint || (value >= kSurrogateFirst && value <= kSurrogateLast))
        return {};
    return {uint32_t(digit + 1 - p), value};
}

uint32_t EncodeUtf8(uint32_t c, char* out)
{
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

} // namespace

uint64_t XmlEscapedLength(ConstString<char> value)
{
    uint64_t n = 0;
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (!NeedsEscape(c))
            ++n;
        else if (const char* named = NamedEscape(c))
            n += std::strlen(named);
        else
            n += ControlEscapeLength(c);
    }
    return n;
}

char* WriteXmlEscaped(char* destination, ConstString<char> value)
{
    char* out = destination;
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (!NeedsEscape(c)) {
            *out++ = ch;
        } else if (const char* named = NamedEscape(c)) {
            const size_t n = std::strlen(named);
            std::memcpy(out, named, n);
            out += n;
        } else {
            *out++ = '&';
            *out++ = '#';
            if (c >= 10)
                *out++ = char('0' + c / 10);
            *out++ = char('0' + c % 10);
            *out++ = ';';
        }
    }
    return out;
}

bool AppendXmlEscaped(String<char>& out, ConstString<char> value)
{
    const uint64_t n = XmlEscapedLength(value);
    const uint32_t old = out.Length();
    if (uint64_t(old) + n > kLengthMask)
        return false;
    if (n == 0)
        return true;
    if (!out.Resize(old + uint32_t(n)))
        return false;
    WriteXmlEscaped(out.Data() + old, value);
    return true;
}

bool XmlTextNeedsDecoding(ConstString<char> raw)
{
    const char* p = raw.begin();
    const char* end = raw.end();
    while (p < end) {
        const void* amp = std::memchr(p, '&', size_t(end - p));
        if (!amp)
            return false;
        p = static_cast<const char*>(amp);
        if (ReadReference(p, end).length)
            return true;
        ++p;
    }
    return false;
}

bool DecodeXmlText(ConstString<char> raw, String<char>& out)
{
    // Decoding never lengthens the text: every reference is at least as long as its UTF-8
    // form. Decode into a scratch string so that a failure leaves out as it was, and so raw
    // may be a view of out itself.
    String<char> decoded;
    const uint32_t n = raw.Length();
    if (!decoded.Resize(n))
        return false;
    char* write = decoded.Data();
    const char* p = raw.begin();
    const char* end = raw.end();
    while (p < end) {
        if (*p != '&') {
            *write++ = *p++;
            continue;
        }
        const Reference ref = ReadReference(p, end);
        if (ref.length == 0) {
            *write++ = *p++;
            continue;
        }
        write += EncodeUtf8(ref.codePoint, write);
        p += ref.length;
    }
    decoded.Resize(uint32_t(write - decoded.Data()));
    out.Swap(decoded);
    return true;
}

} // namespace Qel
