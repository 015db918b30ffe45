#pragma once
// The program's clipboard: one slot holding the current payload of every copy and paste
// (depth data, tree elements, key frames, text), and the bridge to the desktop's clipboard
// for text. Text copied here goes to the desktop; text that other programs copy becomes the
// current payload. Everything here runs on the main thread.
#include "base/ConstString.h"
#include "base/Counted.h"
#include "base/Memory.h"
#include "base/String.h"

namespace Zorbel {

// The base of every clipboard payload. Payload kinds are told apart by their type tags.
class IClipboardData : public Qel::CountedBase<IClipboardData, Qel::Allocator, Qel::Threading::UnsafePolicy> {
public:
    static inline const char kTypeTag = 0;

    // The address of the class's own tag.
    virtual const void* GetTypeId() const { return &kTypeTag; }
    // True for the class's own tag and those of its bases.
    virtual bool IsKindOf(const void* tag) const { return tag == &kTypeTag; }
    virtual ~IClipboardData() = default;
};

// Text taken from the desktop's clipboard, with its CR units removed.
class ClipboardText : public IClipboardData {
public:
    static inline const char kTypeTag = 0;

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || IClipboardData::IsKindOf(tag); }

    Qel::String<char16_t> text;
};

// The current payload; null when the clipboard is empty.
Qel::IntrusivePtr<IClipboardData> GetClipboardData();
// Makes data (which may be null) the current payload, releasing the previous one.
void SetClipboardData(IClipboardData* data);
// Releases the current payload and leaves the slot empty.
void ClearClipboardData();

// Puts text on the desktop's clipboard and makes it the current payload, as the desktop's
// change notice would. An empty text only clears the payload and leaves the desktop's
// clipboard alone; when the desktop refuses the text nothing changes.
void SetClipboardText(Qel::ConstString<char16_t> text);

// What the window layer tells the clipboard.
enum class ClipboardMessage {
    WindowCreated,   // the main window exists: its clipboard's text becomes the payload
    WindowDestroyed, // the main window is gone: the text last seen is forgotten
    Changed,         // the desktop reported a clipboard change
    FocusGained,     // the main window gained focus
};

// Changed and WindowCreated read the desktop's text and, when there is text, make it the
// current payload; a change to something that is not text keeps the payload. Not every
// desktop reports changes made by other programs, so FocusGained reads the text as well and
// makes it the payload only when it differs from the text last seen: a payload copied inside
// the program survives switching windows.
void HandleClipboardMessage(ClipboardMessage message);

} // namespace Zorbel
