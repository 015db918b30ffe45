#pragma once
// The clipboard payload of tree and list views. Copying or cutting rows copies nothing: the
// payload only names the view it came from, whose rows carry a copied or cut mark, and a paste
// or drop clones or moves the marked rows then. Destroying the payload fires its release event,
// on which the source view clears its marks. Main thread only.
#include "base/CallbackList.h"
#include "base/Clipboard.h"
#include "framework/widgets/Window.h"

namespace Zorbel::Windows::Controls {

class TreeClipboardData : public IClipboardData {
public:
    static inline const char kTypeTag = 0;

    explicit TreeClipboardData(IWindow* source);
    ~TreeClipboardData() override;

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || IClipboardData::IsKindOf(tag); }

    IWindow* GetSource() const { return source_.Get(); }

    // Fired with the payload while it is destroyed.
    Qel::CallbackList<bool(TreeClipboardData*)> releaseEvent;

private:
    WindowPtr source_;
};

using TreeClipboardDataPtr = Qel::IntrusivePtr<TreeClipboardData>;

} // namespace Zorbel::Windows::Controls
