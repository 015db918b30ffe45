#pragma once
// The tree rows of the explorer as the model sees them: windows that answer their type and take
// a new label. The model keeps plain pointers to rows (a footage's view link, a composite's tree
// node), tests the row's kind and relabels it after a change; the explorer sets and clears
// those pointers through the model's setters. The widget toolkit fills these classes with the
// real windows.
#include "base/ConstString.h"

namespace Zorbel::Windows {

class Window {
public:
    static inline const char kTypeTag = 0;

    virtual ~Window() = default;
    virtual const void* GetTypeId() const { return &kTypeTag; }
    virtual bool IsKindOf(const void* tag) const { return tag == &kTypeTag; }

protected:
    Window() = default;
};

namespace Controls {

// A row with children (a folder of footages or composites).
class TreeFolder : public Window {
public:
    static inline const char kTypeTag = 0;

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || Window::IsKindOf(tag); }

    // Shows text as the folder's label, replacing the previous one.
    virtual void SetLabel(Qel::ConstString<char16_t> text) = 0;
};

// A row without children.
class TreeItem : public Window {
public:
    static inline const char kTypeTag = 0;

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || Window::IsKindOf(tag); }

    virtual void SetLabel(Qel::ConstString<char16_t> text) = 0;
};

} // namespace Controls
} // namespace Zorbel::Windows
