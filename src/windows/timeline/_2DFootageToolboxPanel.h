#pragma once
// The toolbox window's panel for the current layer of the active 2D footage: the depth brush
// settings (DepthBrushPanel.h), then two groups of Cut, Copy and Paste buttons, one for the
// layer's depth (its lattice or its primitives, whichever the layer uses) and one for its
// un-projection plane. The buttons only ask the project's depth toolbox, which records the undo
// steps and does nothing without a current layer. Main thread only.
#include "framework/widgets/Area.h"
#include "framework/widgets/Button.h"
#include "projects/model/Toolbox.h"
#include "windows/shell/ToolboxWindow.h"

namespace Ostrel::Windows {

class ToolboxWindow::_2DFootageToolbox : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    class DepthBrush;

    _2DFootageToolbox(ToolboxWindow* owner, const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~_2DFootageToolbox() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // Takes the project and its depth toolbox; listens to nothing (the buttons show no state).
    void SetProject(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);

    // The buttons' push listeners; false, so the buttons keep their own handling.
    bool OnDepthCut(Zorbel::Windows::Controls::Button& button);
    bool OnDepthCopy(Zorbel::Windows::Controls::Button& button);
    bool OnDepthPaste(Zorbel::Windows::Controls::Button& button);
    bool OnPlaneCut(Zorbel::Windows::Controls::Button& button);
    bool OnPlaneCopy(Zorbel::Windows::Controls::Button& button);
    bool OnPlanePaste(Zorbel::Windows::Controls::Button& button);

    using ButtonPtr = Ptr<Zorbel::Windows::Controls::Button>;

    ToolboxWindow* owner;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project;
    Qel::IntrusivePtr<Ostrel::Projects::_2DFootageToolbox> toolbox;
    Ptr<DepthBrush> depthBrush;
    Zorbel::Windows::Controls::AreaPtr depthGroup;
    Zorbel::Windows::Controls::AreaPtr planeGroup;
    ButtonPtr depthCut, depthCopy, depthPaste;
    ButtonPtr planeCut, planeCopy, planePaste;

private:
    // Runs operation on the bound depth toolbox, if any.
    void Run(void (Ostrel::Projects::_2DFootageToolbox::*operation)());
};

} // namespace Ostrel::Windows
