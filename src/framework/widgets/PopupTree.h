#pragma once
// The drop-down tree: a multi-select Tree in the root's popup layer, above every other window,
// from which the user picks one element. It takes the keyboard focus when shown, swallows the
// frame's remaining input while it has the focus, and closes itself on Escape or as soon as the
// focus has gone elsewhere. The program's combos fill it, listen to its pressed event and show
// it by inserting it under a window of their own. Main thread only.
#include "framework/widgets/Tree.h"

namespace Zorbel::Windows::Controls {

class PopupTree : public Tree {
public:
    static const TypeTag kTypeTag;
    // Multi-select (through the alias flag); no bars, no drag, no drop, no clipboard keys.
    static constexpr uint32_t kPopupFlags = kMultiSelectToo | kMultiSelect;

    PopupTree();

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    void OnPostUpdate() override;
    void OnAttached() override;
    void OnTextInput(Windows::Text text) override;
};

using PopupTreePtr = Qel::IntrusivePtr<PopupTree, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
