#pragma once
// What the model's elements share while one project document is written: the identifiers that
// link parents and bindings inside the file. An identifier is a sequence number of this save in
// sixteen hexadecimal digits, given to an object the first time it is asked for, so a file
// never shows memory addresses and two saves of one project may number differently. Null gets
// the all-zero form, which readers take as "none".
#include <cstdint>
#include <unordered_map>

#include "base/String.h"

namespace Ostrel::Projects {

class ProjectXmlContext {
public:
    static constexpr const char* kNullIdentifier = "0000000000000000";

    Qel::String<char> IdentifierOf(const void* object)
    {
        Qel::String<char> text;
        if (object == nullptr) {
            text = Qel::ConstString<char>(kNullIdentifier);
            return text;
        }
        auto [entry, added] = numbers_.try_emplace(object, next_);
        if (added)
            ++next_;
        text.Format("%016llx", static_cast<unsigned long long>(entry->second));
        return text;
    }

private:
    std::unordered_map<const void*, uint64_t> numbers_;
    uint64_t next_ = 1;
};

} // namespace Ostrel::Projects
