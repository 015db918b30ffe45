#pragma once
// The user's locale for interface messages, as POSIX programs find it: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty.

namespace Platform {

// The locale name (for example "ja_JP.UTF-8"); null when none of the three is set.
const char* GetMessagesLocaleName();

} // namespace Platform
