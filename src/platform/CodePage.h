#pragma once
// Conversions between UTF-16 and the byte code pages other than UTF-8, through iconv. Code pages
// are named by their Windows numbers (932 for Shift-JIS, 1252 for Western European, ...).
// Characters that the target code page cannot show become '?'; bytes that are not valid in the
// source code page become U+FFFD. UTF-8 itself is converted by the base library, not here.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

// True when the code page has a converter on this system.
bool IsCodePageSupported(uint32_t codePage);

// Both return false (and leave out empty) for an unknown code page or when memory runs out.
bool Utf16ToCodePage(uint32_t codePage, const char16_t* text, size_t length, std::string& out);
bool CodePageToUtf16(uint32_t codePage, const char* text, size_t length, std::u16string& out);

} // namespace Platform
