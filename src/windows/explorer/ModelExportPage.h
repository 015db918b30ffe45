#pragma once
// The "Model" page of the export settings window: the options of the Wavefront OBJ export, kept
// in the project's settings (saved with the project, shared by every composite), and the button
// that starts the export.
//
// The Template combo applies the Blender or Unity preset to every option in one undo step;
// choosing Custom only marks the options as the user's own and keeps their values, so the page
// always shows what is stored. Any other control changes its one option and turns the template
// back to Custom, one step each. Texture size and cutoff alpha have no control: only a preset
// changes them. A stored option outside its combo's items (a damaged record) shows no item and
// is kept as it is.
//
// Start exporting closes the export settings window, remembers the tab, and asks the main window
// for the OBJ file; the chosen path starts the project's model export. Main thread only.
//
// Edit.h comes first: its text arguments are the Windows::Text view, which the label class of
// the same name (declared by Area.h) would otherwise hide.
#include "framework/widgets/Edit.h"
#include "framework/widgets/Area.h"
#include "framework/widgets/Button.h"
#include "projects/model/Project.h"
#include "windows/shell/ExporterWindow.h"
#include "windows/shell/controls/CustomEditN.h"
#include "windows/shell/controls/LabelledControls.h"

namespace Ostrel::Windows {

class ExporterWindow::ModelPage : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    // The label column of the combos and the Prim Scale row, in characters.
    static constexpr uint32_t kLabelWidth = 16;
    // Number fields whose value differs from their default.
    static constexpr uint32_t kChangedColour = 0xFFC0C0FFu;
    // The primitive scale is a small factor (0.001 by default): eight decimals keep it exact.
    static constexpr uint32_t kPrimScaleDecimals = 8;
    static constexpr uint32_t kFlagCount = 10;

    // Takes the project from the window; without one the page stays empty.
    explicit ModelPage(ExporterWindow* owner);
    ~ModelPage() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // The project's change notice: the page shows the stored options, unless it made the change.
    void Refresh(Ostrel::Projects::Project& project, const void* sender);
    // A loaded project replaces the options without a change notice.
    void OnProjectLoaded(Ostrel::Projects::Project& project, Ostrel::Projects::Project::OperationResult result);
    // Every option of the record, without firing any control's event.
    void ShowModelParam(const Ostrel::Projects::ProjectProperty& record);

    // The controls' listeners; false, so the controls keep their own handling.
    bool OnTemplateChanged(Controls::CustomCombo& row, uint32_t index);
    bool OnFormatChanged(Controls::CustomCombo& row, uint32_t index);
    bool OnOriginChanged(Controls::CustomCombo& row, uint32_t index);
    bool OnPrimScaleChanged(Controls::CustomEditN& row);
    bool OnTextureFormatChanged(Controls::CustomCombo& row, uint32_t index);
    bool OnTextureAlignChanged(Controls::CustomCombo& row, uint32_t index);
    // One listener for the ten checks; the row tells which option it sets.
    bool OnFlagChanged(Controls::CustomCheck& row, bool checked);
    bool OnStartExporting(Zorbel::Windows::Controls::Button& button);

    ExporterWindow* window;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project;
    Zorbel::Windows::Controls::AreaPtr section;
    Controls::CustomComboPtr templateCombo;
    Controls::CustomComboPtr formatCombo;
    Controls::CustomComboPtr originCombo;
    Controls::CustomEditNPtr primScale;
    Controls::CustomComboPtr textureFormatCombo;
    Controls::CustomComboPtr textureAlignCombo;
    // Triangle primitive, Output MapD, UTF8, double slash, absolute path, reducer, alpha
    // channel, fix RGB 4 A0, primitive attach, material attach.
    Controls::CustomCheckPtr flags[kFlagCount];
    Zorbel::Windows::Controls::ButtonPtr startButton;

private:
    // The record with one option changed by the user: the template becomes Custom, on screen
    // too, and the record is handed to the project as one step.
    void ApplyCustom(Ostrel::Projects::ProjectProperty& record);
};

} // namespace Ostrel::Windows
