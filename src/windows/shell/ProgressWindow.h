#pragma once
// Shown while the project loads, saves or exports; it only informs (the main window is disabled
// meanwhile, and the progress window with it).
#include "framework/widgets/Area.h"

namespace Ostrel::Windows {

class ProgressWindow : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    ProgressWindow();
    ~ProgressWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

} // namespace Ostrel::Windows
