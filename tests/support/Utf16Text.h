#pragma once
// Moving test texts between the UTF-8 of std::string (file names from TempFolder, readable
// failure messages) and the UTF-16 that the base library's path and archive functions take.
#include <string>
#include <string_view>

#include "base/ConstString.h"
#include "base/String.h"

namespace TestSupport {

inline std::string Utf8(std::u16string_view text)
{
    Qel::String<char> out;
    Qel::Utf16ToUtf8(out, Qel::ConstString<char16_t>::From(text));
    return std::string(out.View());
}

inline std::u16string Utf16(const std::string& text)
{
    Qel::String<char16_t> out;
    Qel::Utf8ToUtf16(out, Qel::ConstString<char>::From(text));
    return std::u16string(out.View());
}

inline Qel::ConstString<char16_t> View(const std::u16string& text)
{
    return Qel::ConstString<char16_t>::From(text);
}

} // namespace TestSupport
