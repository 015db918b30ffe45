#include "base/Clipboard.h"

#include <new>
#include <string>

#include "platform/SystemClipboard.h"

namespace Zorbel {

namespace {

Qel::IntrusivePtr<IClipboardData> g_current;

// The desktop's text as it was last read or written, to tell a new text on focus gain from
// one already taken. Empty when the desktop held no text.
std::string g_lastSeen;

// Makes the desktop text the current payload; false (payload kept) when it is not valid
// UTF-8 or memory ran out.
bool CacheText(const std::string& utf8)
{
    Qel::IntrusivePtr<ClipboardText> payload = Qel::MakeCounted<ClipboardText>();
    if (!payload)
        return false;
    Qel::String<char16_t> converted;
    if (!Qel::Utf8ToUtf16(converted, Qel::ConstString<char>::From(utf8)))
        return false;
    // Windows programs end lines with CR LF; the program's own texts use LF alone.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < converted.Length(); ++i) {
        if (converted[i] != u'\r')
            converted[kept++] = converted[i];
    }
    if (converted.Resize(kept) == nullptr && kept != 0)
        return false;
    payload->text.Swap(converted);
    g_current = payload;
    return true;
}

void ReadDesktopTextUnguarded(bool onlyWhenNew)
{
    std::string text;
    if (!Platform::GetSystemClipboard().GetText(text)) {
        // Something else than text: the payload stays, but the same text coming back later
        // counts as new.
        g_lastSeen.clear();
        return;
    }
    if (onlyWhenNew && text == g_lastSeen)
        return;
    g_lastSeen = text;
    CacheText(text);
}

void ReadDesktopText(bool onlyWhenNew)
{
    // A text too large to copy is treated like one that cannot be read.
    try {
        ReadDesktopTextUnguarded(onlyWhenNew);
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

Qel::IntrusivePtr<IClipboardData> GetClipboardData()
{
    return g_current;
}

void SetClipboardData(IClipboardData* data)
{
    g_current.Assign(data);
}

void ClearClipboardData()
{
    g_current.Reset();
}

void SetClipboardText(Qel::ConstString<char16_t> text)
{
    if (text.IsEmpty()) {
        ClearClipboardData();
        return;
    }
    Qel::String<char> utf8;
    if (!Qel::Utf16ToUtf8(utf8, text))
        return;
    try {
        std::string bytes(utf8.View());
        if (!Platform::GetSystemClipboard().SetText(bytes))
            return;
        g_lastSeen = bytes;
        CacheText(bytes);
    } catch (const std::bad_alloc&) {
    }
}

void HandleClipboardMessage(ClipboardMessage message)
{
    switch (message) {
    case ClipboardMessage::WindowCreated:
    case ClipboardMessage::Changed:
        ReadDesktopText(false);
        break;
    case ClipboardMessage::FocusGained:
        ReadDesktopText(true);
        break;
    case ClipboardMessage::WindowDestroyed:
        g_lastSeen.clear();
        break;
    }
}

} // namespace Zorbel
