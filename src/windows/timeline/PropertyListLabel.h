#pragma once
// The header of the timeline's property column. For now an empty framed strip above the
// property column: the column cells, the horizontal offset shared with the property list and
// the 2D / 3D transform popup come with the property rows.
#include "windows/shell/TimelineWindow.h"

namespace Ostrel::Windows {

class TimelineWindow::PropertyListLabel : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    PropertyListLabel(TimelineWindow* owner, const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~PropertyListLabel() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    void ForgetOwnerWindow() { owner_ = nullptr; }

private:
    TimelineWindow* owner_;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
};

} // namespace Ostrel::Windows
