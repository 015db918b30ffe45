#pragma once
// The timeline below the work area. Stand-in: its frame only, filling the row below the work area.
#include "framework/widgets/Area.h"
#include "projects/model/Project.h"

namespace Ostrel::Windows {

class TimelineWindow : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    explicit TimelineWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~TimelineWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

private:
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
};

} // namespace Ostrel::Windows
