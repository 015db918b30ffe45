#pragma once
// The start-up panel in the main window's window layer. Stand-in: an empty panel.
#include "framework/widgets/Div.h"

namespace Ostrel::Windows {

class SplashWindow : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    SplashWindow();
    ~SplashWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

} // namespace Ostrel::Windows
