#include "platform/CodePage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <new>

namespace Platform {

namespace {

struct CodePageName {
    uint32_t codePage;
    const char* iconvName;
};

// Windows code page numbers and the names glibc's iconv knows them by.
constexpr CodePageName kCodePages[] = {
    {37, "IBM037"},         {437, "IBM437"},        {500, "IBM500"},        {737, "CP737"},
    {775, "CP775"},         {850, "CP850"},         {852, "CP852"},         {855, "CP855"},
    {857, "CP857"},         {858, "CP858"},         {860, "CP860"},         {861, "CP861"},
    {862, "CP862"},         {863, "CP863"},         {864, "CP864"},         {865, "CP865"},
    {866, "CP866"},         {869, "CP869"},         {874, "CP874"},         {932, "CP932"},
    {936, "CP936"},         {949, "CP949"},         {950, "CP950"},         {1250, "CP1250"},
    {1251, "CP1251"},       {1252, "CP1252"},       {1253, "CP1253"},       {1254, "CP1254"},
    {1255, "CP1255"},       {1256, "CP1256"},       {1257, "CP1257"},       {1258, "CP1258"},
    {1361, "JOHAB"},        {10000, "MACINTOSH"},   {20127, "ASCII"},       {20866, "KOI8-R"},
    {20932, "EUC-JP"},      {21866, "KOI8-U"},      {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"}, {50220, "ISO-2022-JP"}, {51932, "EUC-JP"},      {51949, "EUC-KR"},
    {54936, "GB18030"},     {65000, "UTF-7"},
};

const char* IconvName(uint32_t codePage)
{
    for (const CodePageName& entry : kCodePages)
        if (entry.codePage == codePage)
            return entry.iconvName;
    return nullptr;
}

// UTF-16 in the machine's byte order (little-endian on every target).
constexpr const char* kUtf16 = "UTF-16LE";
constexpr char16_t kReplacement = 0xFFFD;
constexpr size_t kChunkBytes = 4096;

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Runs the input through cd, appending output bytes to out. On an invalid or unconvertible
// sequence it calls onBad(in, inLeft), which writes the replacement and skips the bad input.
template <typename OnBad>
bool Run(iconv_t cd, const char* in, size_t inLeft, std::string& out, OnBad onBad)
{
    char chunk[kChunkBytes];
    char* inPtr = const_cast<char*>(in);
    bool flushed = false;
    while (!flushed) {
        char* outPtr = chunk;
        size_t outLeft = sizeof(chunk);
        size_t result;
        if (inLeft > 0) {
            result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        } else {
            // End of input: let a stateful encoding return to its initial shift state.
            result = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
            flushed = result != size_t(-1);
        }
        const int error = result == size_t(-1) ? errno : 0;
        out.append(chunk, size_t(outPtr - chunk));
        if (result != size_t(-1) || error == E2BIG)
            continue;
        if (error != EILSEQ && error != EINVAL)
            return false;
        // Back to the initial shift state before the ASCII replacement goes out.
        outPtr = chunk;
        outLeft = sizeof(chunk);
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        out.append(chunk, size_t(outPtr - chunk));
        onBad(inPtr, inLeft, error == EINVAL);
    }
    return true;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

} // namespace

bool IsCodePageSupported(uint32_t codePage)
{
    const char* name = IconvName(codePage);
    if (!name)
        return false;
    Converter probe(name, kUtf16);
    return probe.ok();
}

bool Utf16ToCodePage(uint32_t codePage, const char16_t* text, size_t length, std::string& out)
{
    out.clear();
    const char* name = IconvName(codePage);
    if (!name)
        return false;
    Converter converter(name, kUtf16);
    if (!converter.ok())
        return false;
    try {
        auto onBad = [&out](char*& inPtr, size_t& inLeft, bool truncated) {
            out.push_back('?');
            if (truncated) {
                inPtr += inLeft;
                inLeft = 0;
                return;
            }
            // Skip one character: a surrogate pair, or one unit (an unpaired surrogate too).
            size_t skip = 2;
            if (inLeft >= 4) {
                char16_t first, second;
                std::memcpy(&first, inPtr, 2);
                std::memcpy(&second, inPtr + 2, 2);
                if (IsHighSurrogate(first) && IsLowSurrogate(second))
                    skip = 4;
            }
            if (skip > inLeft)
                skip = inLeft;
            inPtr += skip;
            inLeft -= skip;
        };
        if (!Run(converter.get(), reinterpret_cast<const char*>(text), length * sizeof(char16_t), out, onBad)) {
            out.clear();
            return false;
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    return true;
}

bool CodePageToUtf16(uint32_t codePage, const char* text, size_t length, std::u16string& out)
{
    out.clear();
    const char* name = IconvName(codePage);
    if (!name)
        return false;
    Converter converter(kUtf16, name);
    if (!converter.ok())
        return false;
    try {
        std::string bytes;
        auto onBad = [&bytes](char*& inPtr, size_t& inLeft, bool truncated) {
            const char16_t replacement = kReplacement;
            bytes.append(reinterpret_cast<const char*>(&replacement), sizeof(replacement));
            const size_t skip = truncated ? inLeft : 1;
            inPtr += skip;
            inLeft -= skip;
        };
        if (!Run(converter.get(), text, length, bytes, onBad)) {
            out.clear();
            return false;
        }
        out.resize(bytes.size() / sizeof(char16_t));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(char16_t));
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace Platform
