#pragma once
// The tutorial in the main window's window layer. Stand-in: its frame only.
#include "framework/widgets/Area.h"

namespace Ostrel::Windows {

class TutorialWindow : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    TutorialWindow();
    ~TutorialWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

} // namespace Ostrel::Windows
