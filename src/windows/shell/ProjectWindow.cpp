#include "windows/shell/ProjectWindow.h"

#include "framework/widgets/Text.h"
#include "windows/explorer/ProjectBasicPage.h"
#include "windows/shell/Localization.h"
#include "windows/shell/RootWindow.h"
#include "windows/shell/StatusbarWindow.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr int32_t kTextTitle = 6;  // "Project setting"
constexpr int32_t kTextBasic = 12; // "Basic"

} // namespace

const TypeTag ProjectWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

ProjectWindow::ProjectWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project)
    : Area(kTitleBar | kCloseButton | kMovable | kHelpButton), project_(project)
{
    SetStyleBits(Zorbel::Windows::Style::kOutOfFlow | Zorbel::Windows::Style::kFocusable, true);
    SetStateBits(Zorbel::Windows::State::kPopupLayer, true);
    SetLookFlags(GetLookFlags() | kBackground);
    SetPositionSpec(0, {Unit::kRelative, 0.15f});
    SetPositionSpec(1, {Unit::kRelativeEnd, 0.35f});
    SetSizeSpec(0, {Unit::kShare, 0.25f});
    SetSizeSpec(1, {Unit::kShare, 0.3f});
    if (Zorbel::Windows::Controls::AreaFrame* bar = GetTitleBar())
        if (Zorbel::Windows::Controls::Text* title = bar->GetTitle())
            title->SetText(Localization::GetUiText(kTextTitle));
    helpEvent.Connect(this, &ProjectWindow::OnHelpRequested);

    tabControl = Qel::MakeCounted<Zorbel::Windows::Controls::TabControl>();
    if (!tabControl)
        return;
    tabControl->SetSizeSpec(0, {Unit::kShare, 1.0f});
    tabControl->SetSizeSpec(1, {Unit::kShare, 1.0f});
    if (Zorbel::Windows::IWindow* page = tabControl->AddPage(Localization::GetUiText(kTextBasic), {})) {
        const Qel::IntrusivePtr<BasicPage, Qel::Threading::UnsafePolicy> basic = Qel::MakeCounted<BasicPage>(this);
        if (basic && page->GetClientWindow()->InsertChild(kAppend, basic))
            basicPage_ = basic.Get();
    }
    GetClientWindow()->InsertChild(kAppend, tabControl);
}

ProjectWindow::~ProjectWindow()
{
    helpEvent.DisconnectObject(this);
    tabControl.Reset();
}

const TypeTag* ProjectWindow::GetTypeId() const { return &kTypeTag; }

bool ProjectWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

bool ProjectWindow::OnHelpRequested(Zorbel::Windows::Controls::Area&)
{
    if (RootWindow* main = Zorbel::Windows::WindowCast<RootWindow>(GetRoot()))
        main->ShowFunctionHelp(kHelpTopic);
    return false;
}

void ProjectWindow::OnDetached()
{
    Area::OnDetached();
    // Closing the settings that the first-run hint asks for ends that hint.
    if (RootWindow* main = Zorbel::Windows::WindowCast<RootWindow>(GetRoot()))
        if (main->statusbarWindow)
            main->statusbarWindow->Refresh();
}

} // namespace Ostrel::Windows
