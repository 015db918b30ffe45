#pragma once
// The filter text of an open or save request: a display name and its patterns, written so that
// the desktop's choosers, which match patterns case-sensitively, also offer files named in
// capitals ("*.png" becomes "*.[pP][nN][gG]", so "A.PNG" is offered as well as "a.png").
#include "base/ConstString.h"
#include "base/String.h"

namespace Ostrel::Windows {

// Appends pattern with every ASCII letter as a bracket of its small and capital form.
void AppendAnyCasePattern(Qel::String<char16_t>& out, const char16_t* pattern);

// One (name, pattern list) pair ended by the extra zero: "name\0patterns\0\0".
Qel::String<char16_t> MakeDialogFilter(Qel::ConstString<char16_t> name, const char16_t* pattern);

} // namespace Ostrel::Windows
