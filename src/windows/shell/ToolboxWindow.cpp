// The renderer panel's header first: it brings the edit fields before the label class (see
// there).
#include "windows/timeline/RendererToolboxPanel.h"
#include "windows/timeline/_2DFootageToolboxPanel.h"
#include "windows/shell/ToolboxWindow.h"

#include "framework/widgets/Text.h"
#include "windows/shell/Localization.h"
#include "windows/shell/RootWindow.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::Div;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr int32_t kTextToolbox = 8;
constexpr uint32_t kAppend = 0xFFFFFFFFu;

} // namespace

const TypeTag ToolboxWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

ToolboxWindow::ToolboxWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project_)
    : Area(kTitleBar | kHelpButton), project(project_)
{
    content = Qel::MakeCounted<Div>(Div::kVerticalScroll);
    if (Zorbel::Windows::Controls::AreaFrame* bar = GetTitleBar())
        if (Zorbel::Windows::Controls::Text* title = bar->GetTitle())
            title->SetText(Localization::GetUiText(kTextToolbox));
    // A set width, not one fitted to the panels: the title bar's text fills its row, so a fitted
    // width would depend on itself wherever texts have no width yet (before the glyphs are
    // measured), and the frame would then take the whole row from the work area.
    SetSizeSpec(0, {Unit::kTextLines, kWidthInLines});
    SetSizeSpec(1, {Unit::kShare, kHeightShare});
    SetLookFlags(GetLookFlags() | kBackground);
    footagePanel = Qel::MakeCounted<_2DFootageToolbox>(this, project);
    rendererPanel = Qel::MakeCounted<RendererToolbox>(this, project);
    if (content) {
        // The scrolling content takes the body's whole height; the panels stack inside it.
        content->SetSizeSpec(1, {Unit::kFill, 0.0f});
        Zorbel::Windows::IWindow* client = content->GetClientWindow();
        if (footagePanel)
            client->InsertChild(kAppend, footagePanel);
        if (rendererPanel)
            client->InsertChild(kAppend, rendererPanel);
        GetClientWindow()->InsertChild(kAppend, content);
    }
}

ToolboxWindow::~ToolboxWindow()
{
    footagePanel.Reset();
    rendererPanel.Reset();
    content.Reset();
    project.Reset();
}

const TypeTag* ToolboxWindow::GetTypeId() const { return &kTypeTag; }

bool ToolboxWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

void ToolboxWindow::OnHelp()
{
    if (RootWindow* root = Zorbel::Windows::WindowCast<RootWindow>(GetRoot()))
        root->ShowFunctionHelp(kHelpTopic);
}

} // namespace Ostrel::Windows
