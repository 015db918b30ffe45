#pragma once
// The menu bar across the top. Stand-in: an empty bar.
#include "framework/widgets/Menu.h"
#include "projects/model/Project.h"

namespace Ostrel::Windows {

class MainmenuWindow : public Zorbel::Windows::Controls::Menu {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    explicit MainmenuWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~MainmenuWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

private:
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
};

} // namespace Ostrel::Windows
