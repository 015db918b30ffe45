// Text conversion over arbitrary bytes: UTF-8 to UTF-16 and back, and Shift-JIS to UTF-16.
// Any input must convert without reading past it; the UTF-16 text produced from any input is
// well-formed, so a second round trip through UTF-8 must give it back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const auto bytes = Qel::ConstString<char>::Units(reinterpret_cast<const char*>(data), uint32_t(size));

    Qel::String<char16_t> wide;
    if (!Qel::Utf8ToUtf16(wide, bytes))
        std::abort();
    Qel::String<char> utf8;
    if (!Qel::Utf16ToUtf8(utf8, wide.AsConstString()))
        std::abort();
    Qel::String<char16_t> again;
    if (!Qel::Utf8ToUtf16(again, utf8.AsConstString()) || !(again == wide))
        std::abort();

    // The same bytes read as UTF-16 units (unpaired surrogates and all).
    const auto units = Qel::ConstString<char16_t>::Units(reinterpret_cast<const char16_t*>(data), uint32_t(size / 2));
    Qel::String<char> narrow;
    if (!Qel::Utf16ToUtf8(narrow, units))
        std::abort();

    Qel::String<char16_t> japanese;
    Qel::MultiByteToWide(Qel::kCodePageShiftJis, japanese, bytes);
    Qel::String<char> sjis;
    Qel::WideToMultiByte(Qel::kCodePageShiftJis, sjis, units);
    return 0;
}
