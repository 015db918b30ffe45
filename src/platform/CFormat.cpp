#include "platform/CFormat.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace Platform {

namespace {

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

} // namespace

int VFormatCLocale(char* buffer, size_t capacity, const char* format, va_list args)
{
    if (!format)
        return -1;
    const locale_t c = CLocale();
    if (c == static_cast<locale_t>(0))
        return -1;
    // uselocale switches only this thread, so other threads keep their own locale meanwhile.
    const locale_t previous = uselocale(c);
    const int n = std::vsnprintf(buffer, capacity, format, args);
    uselocale(previous);
    return n;
}

} // namespace Platform
