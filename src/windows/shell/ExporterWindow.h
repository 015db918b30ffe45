#pragma once
// The floating export settings window. Stand-in: its frame only.
#include "framework/widgets/Area.h"
#include "projects/model/Project.h"

namespace Ostrel::Windows {

class ExporterWindow : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    explicit ExporterWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~ExporterWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

private:
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
};

} // namespace Ostrel::Windows
