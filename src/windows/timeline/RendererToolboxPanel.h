#pragma once
// The toolbox window's renderer switches: depth test, alpha test, alpha blending and the mesh
// reducer, one labelled check each in a "Renderer" group. Each toggle is one undoable change of
// the project's renderer record; the reducer switch also makes every 2D footage rebuild its
// reduced mesh. The checks follow the record whenever it changes from elsewhere (undo, redo),
// never after the panel's own change. Main thread only.
//
// LabelledControls.h comes first, here and in every file that includes this one (see there).
#include "windows/shell/controls/LabelledControls.h"
#include "framework/widgets/Area.h"
#include "projects/model/Toolbox.h"
#include "windows/shell/ToolboxWindow.h"

namespace Ostrel::Windows {

class ToolboxWindow::RendererToolbox : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    RendererToolbox(ToolboxWindow* owner, const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~RendererToolbox() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // Leaves the old renderer's change list, takes the project and its renderer toolbox and
    // joins that renderer's change list. Shows nothing by itself.
    void SetProject(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    // Sets the four checks from the record, firing nothing.
    void Refresh();
    // The renderer's change notice: a refresh, unless this panel made the change.
    void OnRendererChanged(Ostrel::Projects::RendererToolbox& renderer, const void* sender);

    // The checks' listeners; false, so the rows keep their own handling.
    bool OnZTestChanged(Controls::CustomCheck& row, bool on);
    bool OnAlphaTestChanged(Controls::CustomCheck& row, bool on);
    bool OnAlphaBlendChanged(Controls::CustomCheck& row, bool on);
    bool OnReducerChanged(Controls::CustomCheck& row, bool on);

    ToolboxWindow* owner;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project;
    Qel::IntrusivePtr<Ostrel::Projects::RendererToolbox> renderer;
    Zorbel::Windows::Controls::AreaPtr group;
    Controls::CustomCheckPtr zTestCheck, alphaTestCheck, alphaBlendCheck, reducerCheck;

private:
    // One switch: the record with the field set to on, handed back with this panel as sender.
    void Switch(bool Ostrel::Projects::RendererToolboxProperty::*field, bool on);
};

} // namespace Ostrel::Windows
