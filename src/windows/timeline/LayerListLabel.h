#pragma once
// The header of the timeline's layer column: a framed strip reading "Layer" that spans the
// column, with the layer list starting below it. It has no behaviour of its own.
#include "windows/shell/TimelineWindow.h"

namespace Ostrel::Windows {

class TimelineWindow::LayerListLabel : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    explicit LayerListLabel(TimelineWindow* owner);
    ~LayerListLabel() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    TimelineWindow* GetOwnerWindow() const { return owner_; }
    void ForgetOwnerWindow() { owner_ = nullptr; }

private:
    TimelineWindow* owner_;
};

} // namespace Ostrel::Windows
