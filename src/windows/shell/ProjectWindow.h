#pragma once
// The floating project settings window. Stand-in: its frame only.
#include "framework/widgets/Area.h"
#include "projects/model/Project.h"

namespace Ostrel::Windows {

class ProjectWindow : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    explicit ProjectWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~ProjectWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

private:
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
};

} // namespace Ostrel::Windows
