// The depth brush's header first: it brings the edit fields before the label class (see there).
#include "windows/timeline/DepthBrushPanel.h"
#include "windows/timeline/_2DFootageToolboxPanel.h"

#include "framework/widgets/Text.h"
#include "windows/shell/Localization.h"
#include "windows/shell/controls/TitledGroup.h"

#include <utility>

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::Area;
using Zorbel::Windows::Controls::Button;
using Zorbel::Windows::Controls::Div;
using Label = Zorbel::Windows::Controls::Text;
namespace Unit = Zorbel::Windows::Unit;
namespace Style = Zorbel::Windows::Style;
using ToolboxModel = Ostrel::Projects::_2DFootageToolbox;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr int32_t kTextDepthMap = 19;
constexpr int32_t kTextUnprojectionPlane = 20;
constexpr int32_t kTextCut = 21;
constexpr int32_t kTextCopy = 22;
constexpr int32_t kTextPaste = 23;

// A push button with a caption, appended to the group's body side by side with the others.
Zorbel::Windows::Controls::ButtonPtr AddButton(Area* group, int32_t caption)
{
    Zorbel::Windows::Controls::ButtonPtr button = Qel::MakeCounted<Button>(uint8_t(0), uint8_t(3));
    if (!button)
        return button;
    if (auto text = Qel::MakeCounted<Label>(Localization::GetUiText(caption)))
        button->InsertChild(kAppend, text);
    if (group)
        group->GetClientWindow()->InsertChild(kAppend, button);
    return button;
}

} // namespace

const TypeTag ToolboxWindow::_2DFootageToolbox::kTypeTag = {&Div::kTypeTag};

ToolboxWindow::_2DFootageToolbox::_2DFootageToolbox(ToolboxWindow* owner_,
                                                    const Qel::IntrusivePtr<Ostrel::Projects::Project>& project_)
    : Div(0u), owner(owner_)
{
    SetProject(project_);
    SetStyleBits(Style::kRowBreak, true);
    for (uint32_t side = 0; side < 4; ++side)
        SetPadding(side, 0.0f);
    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});

    depthBrush = Qel::MakeCounted<DepthBrush>(this, project);
    if (depthBrush)
        InsertChild(kAppend, depthBrush);

    depthGroup = Controls::MakeTitledGroup(kTextDepthMap);
    depthCut = AddButton(depthGroup.Get(), kTextCut);
    depthCopy = AddButton(depthGroup.Get(), kTextCopy);
    depthPaste = AddButton(depthGroup.Get(), kTextPaste);
    if (depthGroup)
        InsertChild(kAppend, depthGroup);

    planeGroup = Controls::MakeTitledGroup(kTextUnprojectionPlane);
    planeCut = AddButton(planeGroup.Get(), kTextCut);
    planeCopy = AddButton(planeGroup.Get(), kTextCopy);
    planePaste = AddButton(planeGroup.Get(), kTextPaste);
    if (planeGroup)
        InsertChild(kAppend, planeGroup);

    const std::pair<ButtonPtr*, bool (_2DFootageToolbox::*)(Button&)> handlers[] = {
        {&depthCut, &_2DFootageToolbox::OnDepthCut},   {&depthCopy, &_2DFootageToolbox::OnDepthCopy},
        {&depthPaste, &_2DFootageToolbox::OnDepthPaste}, {&planeCut, &_2DFootageToolbox::OnPlaneCut},
        {&planeCopy, &_2DFootageToolbox::OnPlaneCopy}, {&planePaste, &_2DFootageToolbox::OnPlanePaste},
    };
    for (const auto& [button, handler] : handlers)
        if (*button)
            (*button)->pushEvent.Connect(this, handler);
}

ToolboxWindow::_2DFootageToolbox::~_2DFootageToolbox()
{
    // The buttons may outlive the panel in the tree's hands: they must not call back into it.
    for (ButtonPtr* button : {&depthCut, &depthCopy, &depthPaste, &planeCut, &planeCopy, &planePaste}) {
        if (*button)
            (*button)->pushEvent.DisconnectObject(this);
        button->Reset();
    }
    planeGroup.Reset();
    depthGroup.Reset();
    depthBrush.Reset();
    toolbox.Reset();
    project.Reset();
}

const TypeTag* ToolboxWindow::_2DFootageToolbox::GetTypeId() const { return &kTypeTag; }

bool ToolboxWindow::_2DFootageToolbox::IsKindOf(const TypeTag* tag) const
{
    return tag == &kTypeTag || Div::IsKindOf(tag);
}

void ToolboxWindow::_2DFootageToolbox::SetProject(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project_)
{
    toolbox.Reset();
    project = project_;
    if (!project)
        return;
    if (const Qel::IntrusivePtr<Ostrel::Projects::Toolbox> tools = project->GetToolbox())
        toolbox = tools->Get2DFootageToolbox();
}

void ToolboxWindow::_2DFootageToolbox::Run(void (ToolboxModel::*operation)())
{
    // Held for the call: the operation's notices may rebuild windows.
    const Qel::IntrusivePtr<ToolboxModel> target = toolbox;
    if (target)
        (target.Get()->*operation)();
}

bool ToolboxWindow::_2DFootageToolbox::OnDepthCut(Button&)
{
    Run(&ToolboxModel::Cut);
    return false;
}

bool ToolboxWindow::_2DFootageToolbox::OnDepthCopy(Button&)
{
    Run(&ToolboxModel::Copy);
    return false;
}

bool ToolboxWindow::_2DFootageToolbox::OnDepthPaste(Button&)
{
    Run(&ToolboxModel::Paste);
    return false;
}

bool ToolboxWindow::_2DFootageToolbox::OnPlaneCut(Button&)
{
    Run(&ToolboxModel::ResetUnProjectionPlane);
    return false;
}

bool ToolboxWindow::_2DFootageToolbox::OnPlaneCopy(Button&)
{
    Run(&ToolboxModel::CopyUnProjectionPlane);
    return false;
}

bool ToolboxWindow::_2DFootageToolbox::OnPlanePaste(Button&)
{
    Run(&ToolboxModel::PasteUnProjectionPlane);
    return false;
}

} // namespace Ostrel::Windows
