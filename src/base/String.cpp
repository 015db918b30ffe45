#include "base/String.h"

#include <charconv>
#include <string>

#include "platform/CFormat.h"
#include "platform/CodePage.h"

namespace Qel {

namespace Detail {

uint32_t PrintTrimmedDouble(double value, char* buffer)
{
    // Six decimals, as "%f" prints them; to_chars never looks at the locale.
    constexpr int kDecimals = 6;
    const auto result = std::to_chars(buffer, buffer + kFixedDoubleBufferChars, value, std::chars_format::fixed, kDecimals);
    if (result.ec != std::errc())
        return 0;
    const uint32_t n = uint32_t(result.ptr - buffer);

    // Cut trailing zeros of the fraction, keeping one digit after the point.
    uint32_t last = n;
    while (last > 0 && buffer[last - 1] == '0')
        --last;
    if (last == 0)
        return n; // nothing but zeros
    const uint32_t i = last - 1; // the last unit that is not '0'
    if (i == 0)
        return n;
    if (buffer[i] == '.')
        return i + 2 < n ? i + 2 : n;
    for (uint32_t k = i; k-- > 0;)
        if (buffer[k] == '.')
            return i + 1;
    return n;
}

uint32_t PrintInt(int32_t value, char* buffer)
{
    const auto result = std::to_chars(buffer, buffer + 12, value);
    return uint32_t(result.ptr - buffer);
}

uint32_t PrintUnsigned(uint32_t value, char* buffer)
{
    const auto result = std::to_chars(buffer, buffer + 12, value);
    return uint32_t(result.ptr - buffer);
}

int VFormatC(char* buffer, size_t capacity, const char* format, va_list args)
{
    return Platform::VFormatCLocale(buffer, capacity, format, args);
}

} // namespace Detail

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes one character of UTF-8 at text[i] (i < n) and moves i past it. An invalid sequence
// gives U+FFFD and consumes only its longest valid beginning (at least one byte), so the byte
// that broke it starts the next character. Never reads at or past n.
char32_t DecodeUtf8(const unsigned char* text, uint32_t n, uint32_t& i)
{
    const unsigned char lead = text[i++];
    if (lead < 0x80)
        return lead;
    uint32_t follow;
    char32_t value;
    unsigned char lower = 0x80, upper = 0xBF; // the allowed range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            lower = 0xA0; // overlong forms
        else if (lead == 0xED)
            upper = 0x9F; // encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            lower = 0x90; // overlong forms
        else if (lead == 0xF4)
            upper = 0x8F; // above U+10FFFF
    } else {
        return kReplacementCharacter; // continuation byte, C0/C1 overlong lead, or F5..FF
    }
    for (uint32_t k = 0; k < follow; ++k) {
        if (i >= n || text[i] < lower || text[i] > upper)
            return kReplacementCharacter;
        value = (value << 6) | (text[i++] & 0x3F);
        lower = 0x80;
        upper = 0xBF;
    }
    return value;
}

// Decodes one character of UTF-16 at text[i] (i < n); an unpaired surrogate gives U+FFFD.
char32_t DecodeUtf16(const char16_t* text, uint32_t n, uint32_t& i)
{
    const char16_t unit = text[i++];
    if (IsHighSurrogate(unit)) {
        if (i < n && IsLowSurrogate(text[i]))
            return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i++]) - 0xDC00);
        return kReplacementCharacter;
    }
    if (IsLowSurrogate(unit))
        return kReplacementCharacter;
    return unit;
}

uint32_t Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

char* EncodeUtf8(char32_t c, char* out)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

// Empties a conversion's output. Emptying never needs memory once a buffer exists.
template <typename T>
void Empty(String<T>& out)
{
    if (out.Length() != 0 || out.Data() == nullptr)
        out.Resize(0);
}

template <typename T, typename Source>
bool AdoptConverted(String<T>& out, const Source& converted)
{
    if (converted.size() > kLengthMask)
        return false;
    const uint32_t n = uint32_t(converted.size());
    if (!out.Resize(n)) {
        Empty(out);
        return false;
    }
    for (uint32_t i = 0; i < n; ++i)
        out[i] = T(converted[i]);
    return true;
}

} // namespace

bool Utf8ToUtf16(String<char16_t>& out, ConstString<char> in)
{
    Empty(out);
    const auto* text = reinterpret_cast<const unsigned char*>(in.Text());
    const uint32_t n = in.Length();
    // First pass: count the units, so the output is allocated once and exactly.
    uint64_t units = 0;
    for (uint32_t i = 0; i < n;)
        units += DecodeUtf8(text, n, i) >= 0x10000 ? 2 : 1;
    if (units > kLengthMask || !out.Resize(uint32_t(units))) {
        Empty(out);
        return false;
    }
    char16_t* dst = out.Data();
    for (uint32_t i = 0; i < n;) {
        const char32_t c = DecodeUtf8(text, n, i);
        if (c >= 0x10000) {
            *dst++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
            *dst++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            *dst++ = char16_t(c);
        }
    }
    return true;
}

bool Utf16ToUtf8(String<char>& out, ConstString<char16_t> in)
{
    Empty(out);
    const char16_t* text = in.Text();
    const uint32_t n = in.Length();
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < n;)
        bytes += Utf8Length(DecodeUtf16(text, n, i));
    if (bytes > kLengthMask || !out.Resize(uint32_t(bytes))) {
        Empty(out);
        return false;
    }
    char* dst = out.Data();
    for (uint32_t i = 0; i < n;)
        dst = EncodeUtf8(DecodeUtf16(text, n, i), dst);
    return true;
}

bool WideToMultiByte(uint32_t codePage, String<char>& out, ConstString<char16_t> in)
{
    if (codePage == kCodePageAnsi || codePage == kCodePageUtf8)
        return Utf16ToUtf8(out, in);
    Empty(out);
    if (!Platform::IsCodePageSupported(codePage))
        return false;
    if (in.IsEmpty())
        return true;
    std::string converted;
    if (!Platform::Utf16ToCodePage(codePage, in.Text(), in.Length(), converted))
        return false;
    return AdoptConverted(out, converted);
}

bool WideToAnsi(String<char>& out, ConstString<char16_t> in)
{
    return WideToMultiByte(kCodePageAnsi, out, in);
}

bool MultiByteToWide(uint32_t codePage, String<char16_t>& out, ConstString<char> in)
{
    if (codePage == kCodePageAnsi || codePage == kCodePageUtf8)
        return Utf8ToUtf16(out, in);
    Empty(out);
    if (!Platform::IsCodePageSupported(codePage))
        return false;
    if (in.IsEmpty())
        return true;
    std::u16string converted;
    if (!Platform::CodePageToUtf16(codePage, in.Text(), in.Length(), converted))
        return false;
    return AdoptConverted(out, converted);
}

bool IsKnownCodePage(uint32_t codePage)
{
    return codePage == kCodePageAnsi || codePage == kCodePageUtf8 || Platform::IsCodePageSupported(codePage);
}

} // namespace Qel
