#pragma once
// The small in-place box that renames a row of a tree or list: a one-line Edit that takes the
// keyboard focus when attached, swallows the frame's input while it has the focus, closes on Esc
// without committing, and commits and closes once the focus goes elsewhere. The opener sets its
// text and place, listens to its committed event (Enter) and closes it from there.
// Main thread only.
#include "framework/widgets/Edit.h"

namespace Zorbel::Windows::Controls {

class PopupEdit : public Edit {
public:
    static const TypeTag kTypeTag;

    PopupEdit();

    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    void OnPostUpdate() override;
    void OnAttached() override;
    void OnTextInput(Windows::Text text) override;
};

using PopupEditPtr = Qel::IntrusivePtr<PopupEdit, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
