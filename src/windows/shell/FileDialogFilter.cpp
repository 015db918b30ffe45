#include "windows/shell/FileDialogFilter.h"

namespace Ostrel::Windows {

void AppendAnyCasePattern(Qel::String<char16_t>& out, const char16_t* pattern)
{
    for (const char16_t* c = pattern; *c; ++c) {
        const bool lower = *c >= u'a' && *c <= u'z';
        const bool upper = *c >= u'A' && *c <= u'Z';
        if (!lower && !upper) {
            out.AppendUnit(*c);
            continue;
        }
        const char16_t small = lower ? *c : static_cast<char16_t>(*c - u'A' + u'a');
        out.AppendUnit(u'[');
        out.AppendUnit(small);
        out.AppendUnit(static_cast<char16_t>(small - u'a' + u'A'));
        out.AppendUnit(u']');
    }
}

Qel::String<char16_t> MakeDialogFilter(Qel::ConstString<char16_t> name, const char16_t* pattern)
{
    Qel::String<char16_t> filter;
    filter.Append(name);
    filter.AppendUnit(0);
    AppendAnyCasePattern(filter, pattern);
    filter.AppendUnit(0);
    filter.AppendUnit(0);
    return filter;
}

} // namespace Ostrel::Windows
