#pragma once
// An in-memory desktop clipboard for tests: installed in place of SDL's for the life of the
// object. It can hold text or "something else" (as an image would be), and counts writes.
#include <string>

#include "platform/SystemClipboard.h"

namespace TestSupport {

class MemoryClipboard : public Platform::ISystemClipboard {
public:
    MemoryClipboard() { Platform::SetSystemClipboard(this); }
    ~MemoryClipboard() override { Platform::SetSystemClipboard(nullptr); }
    MemoryClipboard(const MemoryClipboard&) = delete;
    MemoryClipboard& operator=(const MemoryClipboard&) = delete;

    bool SetText(const std::string& utf8) override
    {
        if (refuse)
            return false;
        ++writes;
        text = utf8;
        holdsText = true;
        return true;
    }
    bool GetText(std::string& utf8) override
    {
        utf8 = holdsText ? text : std::string();
        return holdsText && !text.empty();
    }

    // Another program copies text, or something that is not text.
    void CopyFromOtherProgram(const std::string& utf8)
    {
        text = utf8;
        holdsText = true;
    }
    void CopyImageFromOtherProgram()
    {
        text.clear();
        holdsText = false;
    }

    std::string text;
    bool holdsText = false;
    bool refuse = false;
    int writes = 0;
};

} // namespace TestSupport
