#include "windows/timeline/DepthBrushPanel.h"

#include "framework/widgets/EditField.h"
#include "framework/widgets/Text.h"
#include "windows/shell/Localization.h"
#include "windows/shell/controls/TitledGroup.h"

#include <utility>

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::Area;
using Zorbel::Windows::Controls::Check;
using Zorbel::Windows::Controls::Combo;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Edit;
using Zorbel::Windows::Controls::EditField;
using Label = Zorbel::Windows::Controls::Text;
namespace Unit = Zorbel::Windows::Unit;
namespace Style = Zorbel::Windows::Style;
using Record = Ostrel::Projects::_2DFootageToolboxProperty;
using DepthBrush = ToolboxWindow::_2DFootageToolbox::DepthBrush;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr int32_t kTextTool = 30;
constexpr int32_t kTextSize = 31;
constexpr int32_t kTextPower = 32;
constexpr int32_t kTextValue = 33;
constexpr int32_t kTextFixPow2 = 34;
constexpr int32_t kTextFixDoubled = 35;
constexpr uint32_t kToolCount = 6;
constexpr uint32_t kRuleCount = 4;

// Appends a control to a group's body on a line of its own.
template <typename Control>
void Stack(Area* group, const Qel::IntrusivePtr<Control, Qel::Threading::UnsafePolicy>& control)
{
    if (!group || !control)
        return;
    control->SetStyleBits(Style::kRowBreak, true);
    group->GetClientWindow()->InsertChild(kAppend, control);
}

Zorbel::Windows::Controls::CheckPtr MakeCheck(int32_t label)
{
    Zorbel::Windows::Controls::CheckPtr check = Qel::MakeCounted<Check>();
    if (check)
        if (Label* text = check->GetLabel())
            text->SetText(Localization::GetUiText(label));
    return check;
}

// The field's number, 0 while it holds no text (the filter would read its default there).
int32_t IntValueOf(const Edit& edit)
{
    const EditField* field = edit.GetField();
    return field && field->GetLength() > 0 ? field->integerFilter.value : 0;
}

double DoubleValueOf(const Edit& edit)
{
    const EditField* field = edit.GetField();
    return field && field->GetLength() > 0 ? field->floatFilter.value : 0.0;
}

} // namespace

const TypeTag DepthBrush::kTypeTag = {&Div::kTypeTag};

DepthBrush::DepthBrush(_2DFootageToolbox* owner_, const Qel::IntrusivePtr<Ostrel::Projects::Project>& project_)
    : Div(0u), owner(owner_)
{
    SetProject(project_);
    for (uint32_t side = 0; side < 4; ++side)
        SetPadding(side, 0.0f);
    SetStyleBits(Style::kRowBreak, true);
    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});

    toolGroup = Controls::MakeTitledGroup(kTextTool);
    toolCombo = Qel::MakeCounted<Combo>();
    ruleCombo = Qel::MakeCounted<Combo>();
    for (uint32_t tool = 0; tool < kToolCount && toolCombo; ++tool) {
        const auto name = Localization::GetDepthBrushOperationText(static_cast<Projects::DepthBrushOperation>(tool));
        toolCombo->AddItem(name.AsConstString(), Zorbel::Windows::BindKey());
    }
    for (uint32_t rule = 0; rule < kRuleCount && ruleCombo; ++rule) {
        const auto name = Localization::GetVertexAddRuleText(static_cast<Projects::VertexAddRule>(rule));
        ruleCombo->AddItem(name.AsConstString(), Zorbel::Windows::BindKey());
    }
    Stack(toolGroup.Get(), toolCombo);
    Stack(toolGroup.Get(), ruleCombo);

    sizeGroup = Controls::MakeTitledGroup(kTextSize);
    sizeEdit = Qel::MakeCounted<Edit>(Edit::kInteger);
    if (sizeEdit && sizeEdit->GetField()) {
        sizeEdit->GetField()->integerFilter.minValue = kMinimumSize;
        sizeEdit->GetField()->integerFilter.maxValue = kMaximumSize;
    }
    sizePowCheck = MakeCheck(kTextFixPow2);
    Stack(sizeGroup.Get(), sizeEdit);
    Stack(sizeGroup.Get(), sizePowCheck);

    powerGroup = Controls::MakeTitledGroup(kTextPower);
    powerEdit = Qel::MakeCounted<Edit>(Edit::kFloat);
    if (powerEdit && powerEdit->GetField())
        powerEdit->GetField()->floatFilter.decimals = kDecimals;
    powerDoubleCheck = MakeCheck(kTextFixDoubled);
    Stack(powerGroup.Get(), powerEdit);
    Stack(powerGroup.Get(), powerDoubleCheck);

    valueGroup = Controls::MakeTitledGroup(kTextValue);
    valueEdit = Qel::MakeCounted<Edit>(Edit::kFloat);
    if (valueEdit && valueEdit->GetField())
        valueEdit->GetField()->floatFilter.decimals = kDecimals;
    Stack(valueGroup.Get(), valueEdit);

    for (Area* group : {toolGroup.Get(), sizeGroup.Get(), powerGroup.Get(), valueGroup.Get()})
        if (group)
            InsertChild(kAppend, Zorbel::Windows::WindowPtr(group));

    if (toolCombo)
        toolCombo->selectionEvent.Connect(this, &DepthBrush::OnToolSelected);
    if (ruleCombo)
        ruleCombo->selectionEvent.Connect(this, &DepthBrush::OnRuleSelected);
    if (sizeEdit)
        sizeEdit->changedEvent.Connect(this, &DepthBrush::OnSizeChanged);
    if (sizePowCheck)
        sizePowCheck->changeEvent.Connect(this, &DepthBrush::OnSizePowToggled);
    if (powerEdit)
        powerEdit->changedEvent.Connect(this, &DepthBrush::OnPowerChanged);
    if (powerDoubleCheck)
        powerDoubleCheck->changeEvent.Connect(this, &DepthBrush::OnPowerDoubleToggled);
    if (valueEdit)
        valueEdit->changedEvent.Connect(this, &DepthBrush::OnValueChanged);
    Refresh();
}

DepthBrush::~DepthBrush()
{
    if (toolbox)
        toolbox->PropertyChanged.DisconnectObject(this);
    // The controls may outlive the panel in the tree's hands: they must not call back into it.
    for (Combo* combo : {toolCombo.Get(), ruleCombo.Get()})
        if (combo)
            combo->selectionEvent.DisconnectObject(this);
    for (Edit* edit : {sizeEdit.Get(), powerEdit.Get(), valueEdit.Get()})
        if (edit)
            edit->changedEvent.DisconnectObject(this);
    for (Check* check : {sizePowCheck.Get(), powerDoubleCheck.Get()})
        if (check)
            check->changeEvent.DisconnectObject(this);
    toolbox.Reset();
    project.Reset();
}

const TypeTag* DepthBrush::GetTypeId() const { return &kTypeTag; }

bool DepthBrush::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

void DepthBrush::SetProject(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project_)
{
    if (toolbox)
        toolbox->PropertyChanged.DisconnectObject(this);
    toolbox.Reset();
    project = project_;
    if (!project)
        return;
    if (const Qel::IntrusivePtr<Ostrel::Projects::Toolbox> tools = project->GetToolbox())
        toolbox = tools->Get2DFootageToolbox();
    if (toolbox)
        toolbox->PropertyChanged.Connect(this, &DepthBrush::OnToolboxChanged);
}

void DepthBrush::Refresh()
{
    if (!toolbox)
        return;
    const Record record = toolbox->GetProperty();
    if (toolCombo)
        toolCombo->Select(record.depthBrushOperation);
    if (ruleCombo)
        ruleCombo->Select(record.vertexAddRule);
    if (sizeEdit) {
        // The mode first: switching it on rounds the shown value, which must not overwrite the
        // size just set; the field then shows the stored size as it is.
        sizeEdit->SetPow2Mode(record.isSizePow);
        if (EditField* field = sizeEdit->GetField())
            field->SetIntValue(static_cast<int32_t>(record.size));
    }
    if (sizePowCheck)
        sizePowCheck->SetChecked(record.isSizePow);
    if (powerEdit)
        if (EditField* field = powerEdit->GetField()) {
            field->SetDoubleValue(record.power);
            field->floatFilter.isDoubling = record.isPowerDouble ? 1 : 0;
        }
    if (powerDoubleCheck)
        powerDoubleCheck->SetChecked(record.isPowerDouble);
    if (valueEdit)
        if (EditField* field = valueEdit->GetField())
            field->SetDoubleValue(record.value);
    NoteShownTexts();
    UpdateVisibility();
}

bool DepthBrush::TakeText(Qel::String<char16_t>& held, const Zorbel::Windows::Text& text)
{
    if (held == text)
        return false;
    held.Assign(text);
    return true;
}

void DepthBrush::NoteShownTexts()
{
    const std::pair<Edit*, Qel::String<char16_t>*> fields[] = {
        {sizeEdit.Get(), &sizeText}, {powerEdit.Get(), &powerText}, {valueEdit.Get(), &valueText}};
    for (const auto& [edit, held] : fields)
        if (const EditField* field = edit ? edit->GetField() : nullptr)
            field->GetText(*held);
}

void DepthBrush::OnToolboxChanged(Ostrel::Projects::_2DFootageToolbox&, const void* sender)
{
    if (sender != this)
        Refresh();
}

void DepthBrush::ShowGroup(Area* group, bool shown)
{
    if (!group)
        return;
    const bool attached = group->GetParent() == this;
    if (shown && !attached)
        InsertChild(kAppend, Zorbel::Windows::WindowPtr(group));
    else if (!shown && attached)
        DetachChild(group);
}

void DepthBrush::ShowRuleCombo(bool shown)
{
    if (!toolGroup || !ruleCombo)
        return;
    Zorbel::Windows::IWindow* client = toolGroup->GetClientWindow();
    const bool attached = ruleCombo->GetParent() == client;
    if (shown && !attached) {
        // Right after the tool combo.
        const int32_t tool = client->IndexOfChild(toolCombo.Get());
        client->InsertChild(tool < 0 ? kAppend : static_cast<uint32_t>(tool + 1), ruleCombo);
    } else if (!shown && attached) {
        client->DetachChild(ruleCombo.Get());
    }
}

void DepthBrush::UpdateVisibility()
{
    if (!toolbox)
        return;
    const uint32_t tool = toolbox->GetProperty().depthBrushOperation;
    switch (tool) {
    case Projects::kDepthBrushPen:
        ShowGroup(powerGroup.Get(), true);
        ShowGroup(valueGroup.Get(), false);
        break;
    case Projects::kDepthBrushEraser:
        ShowGroup(powerGroup.Get(), false);
        ShowGroup(valueGroup.Get(), false);
        break;
    case Projects::kDepthBrushSpoit:
    case Projects::kDepthBrushSetter:
        ShowGroup(powerGroup.Get(), false);
        ShowGroup(valueGroup.Get(), true);
        break;
    default:
        // The vertex tools use neither: the groups keep what the previous tool left.
        break;
    }
    ShowRuleCombo(tool == Projects::kDepthBrushVertexAdd);
}

template <typename Change>
void DepthBrush::ChangeRecord(Change&& change)
{
    // Held for the call: the change's notice may reach windows that drop this panel.
    const Qel::IntrusivePtr<Ostrel::Projects::_2DFootageToolbox> target = toolbox;
    if (!target)
        return;
    Record record = target->GetProperty();
    change(record);
    target->SetProperty(record, this);
}

bool DepthBrush::OnToolSelected(Combo&, uint32_t index)
{
    const Zorbel::Windows::WindowPtr hold(this);
    ChangeRecord([index](Record& r) { r.depthBrushOperation = index; });
    // The change's own notice is ignored: the groups follow here.
    UpdateVisibility();
    return false;
}

bool DepthBrush::OnRuleSelected(Combo&, uint32_t index)
{
    ChangeRecord([index](Record& r) { r.vertexAddRule = index; });
    return false;
}

bool DepthBrush::OnSizeChanged(Edit& field, const Zorbel::Windows::Text& text)
{
    if (!TakeText(sizeText, text))
        return false;
    const int32_t size = IntValueOf(field);
    ChangeRecord([size](Record& r) { r.size = static_cast<uint32_t>(size); });
    return false;
}

bool DepthBrush::OnSizePowToggled(Check&, bool on)
{
    // Turning the lock on raises the shown size to a power of two (no event), which the record
    // takes in the same step.
    if (sizeEdit)
        sizeEdit->SetPow2Mode(on);
    const int32_t size = sizeEdit ? IntValueOf(*sizeEdit) : 0;
    NoteShownTexts();
    ChangeRecord([on, size](Record& r) {
        r.isSizePow = on;
        if (on)
            r.size = static_cast<uint32_t>(size);
    });
    return false;
}

bool DepthBrush::OnPowerChanged(Edit& field, const Zorbel::Windows::Text& text)
{
    if (!TakeText(powerText, text))
        return false;
    const double power = DoubleValueOf(field);
    ChangeRecord([power](Record& r) { r.power = power; });
    return false;
}

bool DepthBrush::OnPowerDoubleToggled(Check&, bool on)
{
    if (powerEdit)
        if (EditField* field = powerEdit->GetField())
            field->floatFilter.isDoubling = on ? 1 : 0;
    ChangeRecord([on](Record& r) { r.isPowerDouble = on; });
    return false;
}

bool DepthBrush::OnValueChanged(Edit& field, const Zorbel::Windows::Text& text)
{
    if (!TakeText(valueText, text))
        return false;
    const double value = DoubleValueOf(field);
    ChangeRecord([value](Record& r) { r.value = value; });
    return false;
}

} // namespace Ostrel::Windows
