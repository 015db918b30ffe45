#pragma once
// printf-style formatting that always uses the "C" locale, whatever locale the process runs in,
// so numbers written to files never get a decimal comma.
#include <cstdarg>
#include <cstddef>

namespace Platform {

// Same contract as vsnprintf: the length the full text needs (without the terminator), or a
// negative value on an error; at most capacity bytes are written, the last one a zero.
int VFormatCLocale(char* buffer, size_t capacity, const char* format, va_list args);

} // namespace Platform
