#pragma once
// The clipboard payload of the tree and list views: it names the view that was copied or cut
// from and holds it, while the elements themselves are only marked in that view. Releasing the
// payload (a new copy, a paste of cut elements, an emptied clipboard) fires its release event,
// by which the source view clears its marks. Main thread only.
#include "base/CallbackList.h"
#include "base/Clipboard.h"
#include "framework/widgets/Window.h"

namespace Zorbel::Windows::Controls {

class TreeClipboardData : public Zorbel::IClipboardData {
public:
    static inline const char kTypeTag = 0;

    explicit TreeClipboardData(IWindow* source) : source(source) {}
    ~TreeClipboardData() override
    {
        releaseEvent.Fire(this);
        releaseEvent.RemoveAll();
    }

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || IClipboardData::IsKindOf(tag); }

    WindowPtr source;
    Qel::CallbackList<void(TreeClipboardData*)> releaseEvent;
};

} // namespace Zorbel::Windows::Controls
