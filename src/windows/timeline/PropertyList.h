#pragma once
// The middle column of the timeline. For now an empty tree with the frame list's scroll bars, so
// that the vertical offsets of the layer list and the frame list reach it as they will reach the
// property rows; the rows, their editors and their key frame edits come later.
#include "framework/widgets/Tree.h"
#include "windows/shell/TimelineWindow.h"

namespace Ostrel::Windows {

class TimelineWindow::PropertyList : public Zorbel::Windows::Controls::Tree {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    PropertyList(TimelineWindow* owner, const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~PropertyList() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // The link the timeline window makes to the layer list's row expansion; it passes the event
    // on (false).
    bool OnLayerRowExpanded(Zorbel::Windows::Controls::Tree& tree, Zorbel::Windows::Controls::TreeFolder* row);

    void ForgetOwnerWindow() { owner_ = nullptr; }

private:
    TimelineWindow* owner_;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
};

} // namespace Ostrel::Windows
