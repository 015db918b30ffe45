#pragma once
// The explorer's composite property panel. Stand-in: an empty panel that shows for a composite
// and not for a folder, until the composite page is built.
#include "framework/widgets/Div.h"
#include "projects/model/Composite.h"
#include "windows/shell/ExplorerWindow.h"

namespace Ostrel::Windows {

class ExplorerWindow::CompositeProperty : public Zorbel::Windows::Controls::Div {
public:
    static inline const Zorbel::Windows::TypeTag kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

    explicit CompositeProperty(const Qel::IntrusivePtr<Ostrel::Projects::Project>&) : Div(0u) {}

    const Zorbel::Windows::TypeTag* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override { return tag == &kTypeTag || Div::IsKindOf(tag); }

    // True when the panel has something to show for shown.
    bool ShowComposite(const Ostrel::Projects::CompositePtr& shown)
    {
        return Ostrel::Projects::Composite::Cast(shown.Get()) != nullptr;
    }
};

} // namespace Ostrel::Windows
