#pragma once
// Reading the identifiers that link objects inside a project file.
#include <string_view>

#include "base/ConstString.h"

namespace Ostrel::Projects::Detail {

// An identifier that names nothing: empty, or a written form of a null link ("0",
// "0000000000000000", "0x0", "(nil)"). Files without identifiers leave every text empty, and an
// empty text must not match another empty one.
inline bool IsNullIdentifier(Qel::ConstString<char> text)
{
    const std::string_view view = text.View();
    if (view.empty() || view == "(nil)")
        return true;
    size_t i = 0;
    if (view.size() > 2 && view[0] == '0' && (view[1] == 'x' || view[1] == 'X'))
        i = 2;
    for (; i < view.size(); ++i)
        if (view[i] != '0')
            return false;
    return true;
}

} // namespace Ostrel::Projects::Detail
