#pragma once
// The explorer at the right of the main window. Stand-in: its frame only.
#include "framework/widgets/Area.h"
#include "projects/model/Project.h"

namespace Ostrel::Windows {

class ExplorerWindow : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    explicit ExplorerWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~ExplorerWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

private:
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
};

} // namespace Ostrel::Windows
