#include "windows/timeline/RendererToolboxPanel.h"

#include "windows/shell/Localization.h"
#include "windows/shell/controls/TitledGroup.h"

#include <utility>

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::Div;
using Controls::CustomCheck;
using Controls::CustomCheckPtr;
using Record = Ostrel::Projects::RendererToolboxProperty;
using RendererModel = Ostrel::Projects::RendererToolbox;
namespace Unit = Zorbel::Windows::Unit;
namespace Style = Zorbel::Windows::Style;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr int32_t kTextRenderer = 28;
constexpr int32_t kTextZTest = 29;
constexpr int32_t kTextReducer = 124;
constexpr int32_t kTextAlphaTest = 130;
constexpr int32_t kTextAlphaBlend = 131;
// The group's checks sit centred in their rows.
constexpr uint32_t kCentred = 2;

} // namespace

const TypeTag ToolboxWindow::RendererToolbox::kTypeTag = {&Div::kTypeTag};

ToolboxWindow::RendererToolbox::RendererToolbox(ToolboxWindow* owner_,
                                                const Qel::IntrusivePtr<Ostrel::Projects::Project>& project_)
    : Div(0u), owner(owner_)
{
    SetProject(project_);
    SetStyleBits(Style::kRowBreak, true);
    for (uint32_t side = 0; side < 4; ++side)
        SetPadding(side, 0.0f);
    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});

    group = Controls::MakeTitledGroup(kTextRenderer);
    if (group)
        if (Div* body = group->GetBody())
            body->SetChildAlign(0, kCentred);
    const std::pair<CustomCheckPtr*, int32_t> rows[] = {
        {&zTestCheck, kTextZTest},
        {&alphaTestCheck, kTextAlphaTest},
        {&alphaBlendCheck, kTextAlphaBlend},
        {&reducerCheck, kTextReducer},
    };
    for (const auto& [row, text] : rows) {
        *row = Qel::MakeCounted<CustomCheck>();
        if (!*row)
            continue;
        if ((*row)->label)
            (*row)->label->SetText(Localization::GetUiText(text));
        if (group)
            group->GetClientWindow()->InsertChild(kAppend, *row);
    }
    if (zTestCheck)
        zTestCheck->OnChanged.Connect(this, &RendererToolbox::OnZTestChanged);
    if (alphaTestCheck)
        alphaTestCheck->OnChanged.Connect(this, &RendererToolbox::OnAlphaTestChanged);
    if (alphaBlendCheck)
        alphaBlendCheck->OnChanged.Connect(this, &RendererToolbox::OnAlphaBlendChanged);
    if (reducerCheck)
        reducerCheck->OnChanged.Connect(this, &RendererToolbox::OnReducerChanged);
    if (group)
        InsertChild(kAppend, group);
    Refresh();
}

ToolboxWindow::RendererToolbox::~RendererToolbox()
{
    if (renderer)
        renderer->PropertyChanged.DisconnectObject(this);
    for (CustomCheckPtr* row : {&zTestCheck, &alphaTestCheck, &alphaBlendCheck, &reducerCheck}) {
        if (*row)
            (*row)->OnChanged.DisconnectObject(this);
        row->Reset();
    }
    group.Reset();
    renderer.Reset();
    project.Reset();
}

const TypeTag* ToolboxWindow::RendererToolbox::GetTypeId() const { return &kTypeTag; }

bool ToolboxWindow::RendererToolbox::IsKindOf(const TypeTag* tag) const
{
    return tag == &kTypeTag || Div::IsKindOf(tag);
}

void ToolboxWindow::RendererToolbox::SetProject(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project_)
{
    if (renderer)
        renderer->PropertyChanged.DisconnectObject(this);
    renderer.Reset();
    project = project_;
    if (!project)
        return;
    if (const Qel::IntrusivePtr<Ostrel::Projects::Toolbox> tools = project->GetToolbox())
        renderer = tools->GetRendererToolbox();
    // Undo and redo change the switches too: without this the checks would show the old state.
    if (renderer)
        renderer->PropertyChanged.Connect(this, &RendererToolbox::OnRendererChanged);
}

void ToolboxWindow::RendererToolbox::Refresh()
{
    if (!renderer)
        return;
    const Record record = renderer->GetProperty();
    const std::pair<CustomCheck*, bool> states[] = {
        {zTestCheck.Get(), record.isEnableZTest},
        {alphaTestCheck.Get(), record.isEnableAlphaTest},
        {alphaBlendCheck.Get(), record.isEnableAlphaBlend},
        {reducerCheck.Get(), record.isEnableReducer},
    };
    for (const auto& [row, on] : states)
        if (row && row->check)
            row->check->SetChecked(on);
}

void ToolboxWindow::RendererToolbox::OnRendererChanged(RendererModel&, const void* sender)
{
    if (sender != this)
        Refresh();
}

void ToolboxWindow::RendererToolbox::Switch(bool Record::*field, bool on)
{
    // Held for the call: the change's notice may reach windows that drop this panel.
    const Qel::IntrusivePtr<RendererModel> target = renderer;
    if (!target)
        return;
    Record record = target->GetProperty();
    record.*field = on;
    const bool reducer = field == &Record::isEnableReducer;
    // Only the reducer switch asks every footage to rebuild its reduced mesh.
    if (reducer)
        target->SetPendingFlags(target->GetPendingFlags() | RendererModel::kPendingReducerRefresh);
    target->SetProperty(record, this, !reducer);
}

bool ToolboxWindow::RendererToolbox::OnZTestChanged(CustomCheck&, bool on)
{
    Switch(&Record::isEnableZTest, on);
    return false;
}

bool ToolboxWindow::RendererToolbox::OnAlphaTestChanged(CustomCheck&, bool on)
{
    Switch(&Record::isEnableAlphaTest, on);
    return false;
}

bool ToolboxWindow::RendererToolbox::OnAlphaBlendChanged(CustomCheck&, bool on)
{
    Switch(&Record::isEnableAlphaBlend, on);
    return false;
}

bool ToolboxWindow::RendererToolbox::OnReducerChanged(CustomCheck&, bool on)
{
    Switch(&Record::isEnableReducer, on);
    return false;
}

} // namespace Ostrel::Windows
