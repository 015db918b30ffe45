#pragma once
// The ruler above the frame grid. For now an empty framed strip: the frame under the pointer and
// setting the current frame from the ruler come with the property list header.
#include "windows/shell/TimelineWindow.h"

namespace Ostrel::Windows {

class TimelineWindow::TimeLabel : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    explicit TimeLabel(TimelineWindow* owner);
    ~TimeLabel() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    void ForgetOwnerWindow() { owner_ = nullptr; }

private:
    TimelineWindow* owner_;
};

} // namespace Ostrel::Windows
