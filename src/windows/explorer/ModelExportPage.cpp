#include "windows/explorer/ModelExportPage.h"

#include "framework/widgets/EditField.h"
#include "framework/widgets/PopupList.h"
#include "framework/widgets/Text.h"
#include "windows/explorer/PropertyPageParts.h"
#include "windows/shell/Localization.h"
#include "windows/shell/RootWindow.h"

namespace Ostrel::Windows {

using Ostrel::Projects::ModelParam;
using Ostrel::Projects::Project;
using Ostrel::Projects::ProjectProperty;
using Ostrel::Windows::Controls::CustomCheck;
using Ostrel::Windows::Controls::CustomCheckPtr;
using Ostrel::Windows::Controls::CustomCombo;
using Ostrel::Windows::Controls::CustomComboPtr;
using Ostrel::Windows::Controls::CustomEditN;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::Button;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Edit;
namespace Unit = Zorbel::Windows::Unit;
using ModelPage = ExporterWindow::ModelPage;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr int32_t kTextExportInformation = 42;
constexpr int32_t kTextTemplate = 51;
constexpr int32_t kTextFormat = 52;
constexpr int32_t kTextOrigin = 53;
constexpr int32_t kTextTextureFormat = 54;
constexpr int32_t kTextTextureAlign = 55;
constexpr int32_t kTextPrimScale = 56;

// The items of each combo: item i stands for value i.
constexpr uint32_t kTemplateCount = 3;
constexpr uint32_t kFormatCount = 1;
constexpr uint32_t kOriginCount = 2;
constexpr uint32_t kTextureFormatCount = 2;
constexpr uint32_t kTextureAlignCount = 3;

// The checks, in the order of the page, with their labels and options.
struct Flag {
    int32_t text;
    bool ModelParam::*option;
};

constexpr Flag kFlags[ModelPage::kFlagCount] = {
    {58, &ModelParam::isTrianglePolygon},       {60, &ModelParam::isEnableOutputMapD},
    {61, &ModelParam::isEnableUTF8},            {62, &ModelParam::isEnableDoubleSlash},
    {63, &ModelParam::isEnableAbsolutePath},    {64, &ModelParam::isEnableReducer},
    {67, &ModelParam::isEnableAlphaChannel},    {68, &ModelParam::isEnableFixRGB4A0},
    {69, &ModelParam::isEnablePrimitiveAttach}, {70, &ModelParam::isEnableMaterialAttach},
};

// A combo row with its label and the display names of values 0 to count - 1.
template <typename Enum>
CustomComboPtr MakeCombo(int32_t text, uint32_t count, Qel::String<char16_t> (*name)(Enum))
{
    CustomComboPtr row = Qel::MakeCounted<CustomCombo>();
    if (!row)
        return row;
    if (row->label)
        row->label->SetText(Localization::GetUiText(text, ModelPage::kLabelWidth));
    for (uint32_t value = 0; value < count && row->combo; ++value)
        row->combo->AddItem(name(static_cast<Enum>(value)).AsConstString(), Zorbel::Windows::BindKey());
    return row;
}

// The combo shows the item of value. A value without an item shows none and leaves no item
// selected (Combo::Select would keep the previous one), so that picking any item is a change.
void ShowChoice(CustomCombo* row, uint32_t value, uint32_t count)
{
    if (!row || !row->combo)
        return;
    if (value < count) {
        row->combo->Select(value);
        return;
    }
    if (Div* caption = row->combo->GetCaption())
        caption->RemoveAllChildren(0);
    if (Zorbel::Windows::Controls::PopupList* list = row->combo->GetList())
        list->DeselectAll(true);
}

} // namespace

const TypeTag ModelPage::kTypeTag = {&Div::kTypeTag};

ModelPage::ModelPage(ExporterWindow* owner) : Div(2u), window(owner)
{
    SetSizeSpec(0, {Unit::kShare, 1.0f});
    SetSizeSpec(1, {Unit::kShare, 1.0f});
    if (window)
        project = window->GetProject();
    if (!project)
        return;

    section = PropertyPages::MakeGroup(kTextExportInformation, false);
    if (section)
        GetClientWindow()->InsertChild(kAppend, section);

    templateCombo = MakeCombo(kTextTemplate, kTemplateCount, &Localization::GetModelTemplateText);
    formatCombo = MakeCombo(kTextFormat, kFormatCount, &Localization::GetModelFileFormatText);
    originCombo = MakeCombo(kTextOrigin, kOriginCount, &Localization::GetModelOriginText);
    primScale = Qel::MakeCounted<CustomEditN>(2u, CustomEditN::kLabel, Edit::kFloat | Edit::kRevertible);
    if (primScale) {
        if (primScale->label)
            primScale->label->SetText(Localization::GetUiText(kTextPrimScale, kLabelWidth));
        primScale->SetDecimals(kPrimScaleDecimals);
        primScale->SetChangedColour(kChangedColour);
    }
    textureFormatCombo = MakeCombo(kTextTextureFormat, kTextureFormatCount, &Localization::GetModelTextureFileFormatText);
    textureAlignCombo = MakeCombo(kTextTextureAlign, kTextureAlignCount, &Localization::GetModelTextureAlignText);
    for (uint32_t i = 0; i < kFlagCount; ++i) {
        flags[i] = Qel::MakeCounted<CustomCheck>();
        if (flags[i] && flags[i]->label)
            flags[i]->label->SetText(Localization::GetUiText(kFlags[i].text));
    }
    startButton = PropertyPages::MakeStartExportingButton();

    if (section) {
        Zorbel::Windows::IWindow* body = section->GetClientWindow();
        const Zorbel::Windows::WindowPtr rows[] = {templateCombo, formatCombo,        originCombo,
                                                   primScale,     textureFormatCombo, textureAlignCombo};
        for (const Zorbel::Windows::WindowPtr& row : rows)
            if (row)
                body->InsertChild(kAppend, row);
        for (const CustomCheckPtr& flag : flags)
            if (flag)
                body->InsertChild(kAppend, flag);
        if (startButton)
            body->InsertChild(kAppend, startButton);
    }

    const std::pair<CustomCombo*, bool (ModelPage::*)(CustomCombo&, uint32_t)> combos[] = {
        {templateCombo.Get(), &ModelPage::OnTemplateChanged},
        {formatCombo.Get(), &ModelPage::OnFormatChanged},
        {originCombo.Get(), &ModelPage::OnOriginChanged},
        {textureFormatCombo.Get(), &ModelPage::OnTextureFormatChanged},
        {textureAlignCombo.Get(), &ModelPage::OnTextureAlignChanged},
    };
    for (const auto& [row, handler] : combos)
        if (row)
            row->OnSelected.Connect(this, handler);
    if (primScale)
        primScale->OnChanged.Connect(this, &ModelPage::OnPrimScaleChanged);
    for (const CustomCheckPtr& flag : flags)
        if (flag)
            flag->OnChanged.Connect(this, &ModelPage::OnFlagChanged);
    if (startButton)
        startButton->pushEvent.Connect(this, &ModelPage::OnStartExporting);

    project->PropertyChanged.Connect(this, &ModelPage::Refresh);
    project->OnLoadEnd.Connect(this, &ModelPage::OnProjectLoaded);
    Refresh(*project, nullptr);
}

ModelPage::~ModelPage()
{
    if (project) {
        project->PropertyChanged.DisconnectObject(this);
        project->OnLoadEnd.DisconnectObject(this);
    }
    // The controls may outlive the page in the toolkit's hands: they must not call back into it.
    for (const CustomComboPtr* row : {&templateCombo, &formatCombo, &originCombo, &textureFormatCombo, &textureAlignCombo})
        if (*row)
            (*row)->OnSelected.DisconnectObject(this);
    if (primScale)
        primScale->OnChanged.DisconnectObject(this);
    for (CustomCheckPtr& flag : flags) {
        if (flag)
            flag->OnChanged.DisconnectObject(this);
        flag.Reset();
    }
    if (startButton)
        startButton->pushEvent.DisconnectObject(this);
    startButton.Reset();
    textureAlignCombo.Reset();
    textureFormatCombo.Reset();
    primScale.Reset();
    originCombo.Reset();
    formatCombo.Reset();
    templateCombo.Reset();
    section.Reset();
    project.Reset();
}

const TypeTag* ModelPage::GetTypeId() const { return &kTypeTag; }

bool ModelPage::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

void ModelPage::Refresh(Project& source, const void* sender)
{
    if (sender == this)
        return;
    const ProjectProperty record = source.GetProperty();
    ShowChoice(templateCombo.Get(), record.exportParam.modelParam.modelTemplate, kTemplateCount);
    ShowModelParam(record);
}

void ModelPage::OnProjectLoaded(Project& source, Project::OperationResult result)
{
    if (result == Project::OperationResult::kSucceeded)
        Refresh(source, nullptr);
}

void ModelPage::ShowModelParam(const ProjectProperty& record)
{
    const ModelParam& p = record.exportParam.modelParam;
    ModelParam preset;
    preset.SetTemplate(p.modelTemplate);
    ShowChoice(formatCombo.Get(), p.modelFileFormat, kFormatCount);
    ShowChoice(originCombo.Get(), p.modelOrigin, kOriginCount);
    ShowChoice(textureFormatCombo.Get(), p.modelTextureFileFormat, kTextureFormatCount);
    ShowChoice(textureAlignCombo.Get(), p.modelTextureAlign, kTextureAlignCount);
    if (primScale) {
        primScale->SetValues3(p.primitiveScale, p.primitiveDivide, 0.0);
        primScale->SetDefaultValue(0, preset.primitiveScale);
        primScale->SetDefaultValue(1, preset.primitiveDivide);
    }
    for (uint32_t i = 0; i < kFlagCount; ++i)
        if (flags[i] && flags[i]->check)
            flags[i]->check->SetChecked(p.*kFlags[i].option);
}

void ModelPage::ApplyCustom(ProjectProperty& record)
{
    record.exportParam.modelParam.modelTemplate = Ostrel::Projects::kModelTemplateCustom;
    ShowChoice(templateCombo.Get(), Ostrel::Projects::kModelTemplateCustom, kTemplateCount);
    project->SetProperty(record, this);
}

bool ModelPage::OnTemplateChanged(CustomCombo&, uint32_t index)
{
    if (!project || index >= kTemplateCount)
        return false;
    ProjectProperty record = project->GetProperty();
    ModelParam& p = record.exportParam.modelParam;
    // Custom keeps every option as it is: the page goes on showing what is stored.
    if (index == Ostrel::Projects::kModelTemplateCustom)
        p.modelTemplate = index;
    else
        p.SetTemplate(index);
    project->SetProperty(record, this);
    ShowModelParam(record);
    return false;
}

bool ModelPage::OnFormatChanged(CustomCombo&, uint32_t index)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    record.exportParam.modelParam.modelFileFormat = index;
    ApplyCustom(record);
    return false;
}

bool ModelPage::OnOriginChanged(CustomCombo&, uint32_t index)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    record.exportParam.modelParam.modelOrigin = index;
    ApplyCustom(record);
    return false;
}

bool ModelPage::OnPrimScaleChanged(CustomEditN& row)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    double values[2] = {0.0, 0.0};
    row.GetValues2(values);
    // Stored as typed, a divisor of 0 included: the exporter decides what it makes of it.
    record.exportParam.modelParam.primitiveScale = values[0];
    record.exportParam.modelParam.primitiveDivide = values[1];
    ApplyCustom(record);
    return false;
}

bool ModelPage::OnTextureFormatChanged(CustomCombo&, uint32_t index)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    record.exportParam.modelParam.modelTextureFileFormat = index;
    ApplyCustom(record);
    return false;
}

bool ModelPage::OnTextureAlignChanged(CustomCombo&, uint32_t index)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    record.exportParam.modelParam.modelTextureAlign = index;
    ApplyCustom(record);
    return false;
}

bool ModelPage::OnFlagChanged(CustomCheck& row, bool checked)
{
    if (!project)
        return false;
    for (uint32_t i = 0; i < kFlagCount; ++i) {
        if (flags[i].Get() != &row)
            continue;
        ProjectProperty record = project->GetProperty();
        record.exportParam.modelParam.*kFlags[i].option = checked;
        ApplyCustom(record);
        break;
    }
    return false;
}

bool ModelPage::OnStartExporting(Button&)
{
    PropertyPages::StartExporting(*this, window, RootWindow::kExportModel);
    return false;
}

} // namespace Ostrel::Windows
