#pragma once
// The depth brush settings in the toolbox: the editor of the project's depth tool record. Four
// groups stacked one per line: "Tool" (the tool, and for VertexAdd the rule that joins new
// vertices), "Size" (with its power-of-two lock), "Power" (with its doubling lock) and "Value"
// (what the Setter writes). Only the groups the chosen tool uses are attached; a group attached
// again goes to the end. The fields are not in commit mode: every change of their text, each key
// and each Up or Down step, is one undoable change of the record. The panel shows the record
// again whenever it changes from elsewhere (undo, redo, the pointer tool), never after its own
// change. Main thread only.
//
// Edit.h comes first, here and in every file that includes this one: its text arguments are the
// Windows::Text view, which the label class of the same name (declared by Area.h and Check.h)
// would otherwise hide.
#include "framework/widgets/Edit.h"
#include "framework/widgets/Area.h"
#include "framework/widgets/Check.h"
#include "framework/widgets/Combo.h"
#include "windows/timeline/_2DFootageToolboxPanel.h"

namespace Ostrel::Windows {

class ToolboxWindow::_2DFootageToolbox::DepthBrush : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    // The size field's range.
    static constexpr int32_t kMinimumSize = 1;
    static constexpr int32_t kMaximumSize = 4096;
    // Decimals shown by the power and value fields.
    static constexpr uint32_t kDecimals = 3;

    DepthBrush(_2DFootageToolbox* owner, const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~DepthBrush() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // Leaves the old toolbox's change list, takes the project and its depth toolbox and joins
    // that toolbox's change list. Shows nothing by itself.
    void SetProject(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    // Shows the record without firing any control's event, then the groups its tool uses.
    void Refresh();
    // Attaches and detaches the groups and the rule combo for the record's tool.
    void UpdateVisibility();
    // The toolbox's change notice: a refresh, unless this panel made the change.
    void OnToolboxChanged(Ostrel::Projects::_2DFootageToolbox& toolbox, const void* sender);

    // The controls' listeners; false, so the controls keep their own handling.
    bool OnToolSelected(Zorbel::Windows::Controls::Combo& combo, uint32_t index);
    bool OnRuleSelected(Zorbel::Windows::Controls::Combo& combo, uint32_t index);
    bool OnSizeChanged(Zorbel::Windows::Controls::Edit& field, const Zorbel::Windows::Text& text);
    bool OnSizePowToggled(Zorbel::Windows::Controls::Check& check, bool on);
    bool OnPowerChanged(Zorbel::Windows::Controls::Edit& field, const Zorbel::Windows::Text& text);
    bool OnPowerDoubleToggled(Zorbel::Windows::Controls::Check& check, bool on);
    bool OnValueChanged(Zorbel::Windows::Controls::Edit& field, const Zorbel::Windows::Text& text);

    _2DFootageToolbox* owner;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project;
    Qel::IntrusivePtr<Ostrel::Projects::_2DFootageToolbox> toolbox;

    Zorbel::Windows::Controls::AreaPtr toolGroup, sizeGroup, powerGroup, valueGroup;
    Zorbel::Windows::Controls::ComboPtr toolCombo, ruleCombo;
    Zorbel::Windows::Controls::EditPtr sizeEdit, powerEdit, valueEdit;
    Zorbel::Windows::Controls::CheckPtr sizePowCheck, powerDoubleCheck;

private:
    // The text each field held when the record last took it: a field reports every frame with
    // typed text, also when a key changed nothing (a refused character, Enter, Ctrl+C), and only
    // a changed text is a change of the record.
    Qel::String<char16_t> sizeText, powerText, valueText;
    static bool TakeText(Qel::String<char16_t>& held, const Zorbel::Windows::Text& text);
    void NoteShownTexts();

    // Copies the record, lets change edit the copy and hands it back as one undo step with this
    // panel as the sender. Nothing without a toolbox.
    template <typename Change>
    void ChangeRecord(Change&& change);
    // Attaches a group at the panel's end, or detaches it.
    void ShowGroup(Zorbel::Windows::Controls::Area* group, bool shown);
    void ShowRuleCombo(bool shown);
};

} // namespace Ostrel::Windows
