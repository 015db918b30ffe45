#include "platform/UserLocale.h"

#include <cstdlib>
#include <initializer_list>

namespace Platform {

const char* GetMessagesLocaleName()
{
    // The order in which the C library itself resolves LC_MESSAGES: an empty variable counts as
    // unset, so an empty LC_ALL leaves the choice to the others.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return nullptr;
}

} // namespace Platform
