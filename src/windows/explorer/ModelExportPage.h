#pragma once
// The model export page of the export settings window. Stand-in: an empty scrolling page that
// knows its window and project, until its settings and its Start exporting flow are built.
#include "framework/widgets/Div.h"
#include "windows/shell/ExporterWindow.h"

namespace Ostrel::Windows {

class ExporterWindow::ModelPage : public Zorbel::Windows::Controls::Div {
public:
    static inline const Zorbel::Windows::TypeTag kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

    explicit ModelPage(ExporterWindow* owner) : Div(2u), window(owner)
    {
        SetSizeSpec(0, {Zorbel::Windows::Unit::kShare, 1.0f});
        SetSizeSpec(1, {Zorbel::Windows::Unit::kShare, 1.0f});
        if (window)
            project = window->GetProject();
    }

    const Zorbel::Windows::TypeTag* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override { return tag == &kTypeTag || Div::IsKindOf(tag); }

    ExporterWindow* window;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project;
};

} // namespace Ostrel::Windows
