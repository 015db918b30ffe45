#pragma once
// The explorer's footage property panel. Stand-in: an empty panel that shows for a footage or a
// layer and not for a folder, until the footage and layer pages are built.
#include "framework/widgets/Div.h"
#include "projects/footage2d/_2DFootage.h"
#include "windows/shell/ExplorerWindow.h"

namespace Ostrel::Windows {

class ExplorerWindow::FootageProperty : public Zorbel::Windows::Controls::Div {
public:
    static inline const Zorbel::Windows::TypeTag kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

    explicit FootageProperty(const Qel::IntrusivePtr<Ostrel::Projects::Project>&) : Div(0u) {}

    const Zorbel::Windows::TypeTag* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override { return tag == &kTypeTag || Div::IsKindOf(tag); }

    // True when the panel has something to show: any footage but a folder, or a layer.
    bool ShowFootage(const Ostrel::Projects::FootagePtr& shown)
    {
        if (!shown)
            return false;
        switch (shown->GetKind()) {
        case Ostrel::Projects::IFootage::k2D:
        case Ostrel::Projects::IFootage::k3D:
        case Ostrel::Projects::IFootage::kMovie:
        case Ostrel::Projects::IFootage::kSound:
            return true;
        default:
            return false;
        }
    }
    bool ShowLayer(const Qel::IntrusivePtr<Ostrel::Projects::_2DFootage::Layer>& shown)
    {
        layer = shown;
        return shown != nullptr;
    }

    // The layer shown, if any.
    Qel::IntrusivePtr<Ostrel::Projects::_2DFootage::Layer> layer;
};

} // namespace Ostrel::Windows
