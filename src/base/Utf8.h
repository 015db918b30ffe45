#pragma once
// Whether bytes from outside (a helper program's answer, a dropped name) are well-formed UTF-8:
// no overlong forms, no surrogates, nothing past U+10FFFF. Text that fails is refused rather
// than converted, since a converted file name names another file.
#include <string_view>

namespace Qel {

bool IsUtf8(std::string_view text);

} // namespace Qel
