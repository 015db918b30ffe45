#pragma once
// Lists the mouse and key controls. While shown it stands along the right edge of the work area,
// as tall as the work area: the main window's layout places it every frame.
#include "framework/widgets/Area.h"

namespace Ostrel::Windows {

class ControlHelpWindow : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    ControlHelpWindow();
    ~ControlHelpWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

} // namespace Ostrel::Windows
