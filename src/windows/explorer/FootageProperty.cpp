#include "windows/explorer/FootageProperty.h"

#include "framework/widgets/Text.h"
#include "projects/model/FootageKinds.h"
#include "windows/explorer/_2DFootageLayerProperty.h"
#include "windows/explorer/_2DFootageProperty.h"
#include "windows/shell/Localization.h"
#include "windows/shell/RootWindow.h"

namespace Ostrel::Windows {

using Ostrel::Projects::FootagePtr;
using Ostrel::Projects::Project;
using Ostrel::Projects::_2DFootage;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::WindowPtr;
using Zorbel::Windows::Controls::Area;
using Zorbel::Windows::Controls::Div;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr int32_t kTextTitle = 115; // "Footage property"
// The panel takes half of the tab's height.
constexpr float kHeightShare = 0.5f;

} // namespace

const TypeTag ExplorerWindow::FootageProperty::kTypeTag = {&Area::kTypeTag};

ExplorerWindow::FootageProperty::FootageProperty(const Qel::IntrusivePtr<Project>& shown)
    : Area(kTitleBar | kCloseButton | kHelpButton), project(shown)
{
    SetStyleBits(Zorbel::Windows::Style::kRowBreak, true);
    SetSizeSpec(1, {Unit::kShare, kHeightShare});
    if (Zorbel::Windows::Controls::AreaFrame* bar = GetTitleBar())
        if (Zorbel::Windows::Controls::Text* title = bar->GetTitle())
            title->SetText(Localization::GetUiText(kTextTitle));
}

ExplorerWindow::FootageProperty::~FootageProperty()
{
    Clear();
    project.Reset();
}

const TypeTag* ExplorerWindow::FootageProperty::GetTypeId() const { return &kTypeTag; }

bool ExplorerWindow::FootageProperty::IsKindOf(const TypeTag* tag) const
{
    return tag == &kTypeTag || Area::IsKindOf(tag);
}

Zorbel::Windows::IWindow* ExplorerWindow::FootageProperty::GetPage() { return GetClientWindow()->ChildAt(0); }

void ExplorerWindow::FootageProperty::Unsubscribe()
{
    if (project)
        project->OnFootageRemoved.DisconnectObject(this);
    if (layer)
        if (_2DFootage* owner = _2DFootage::CastFrom(footage.Get()))
            owner->layerErasedEvent.DisconnectObject(this);
}

void ExplorerWindow::FootageProperty::Clear()
{
    Unsubscribe();
    layer.Reset();
    footage.Reset();
    GetClientWindow()->RemoveAllChildren(0);
}

void ExplorerWindow::FootageProperty::ShowPage(const WindowPtr& page)
{
    if (page)
        GetClientWindow()->InsertChild(kAppend, page);
}

bool ExplorerWindow::FootageProperty::ShowFootage(const FootagePtr& shown)
{
    if (shown && shown == footage && !layer)
        return true;
    Clear();
    if (!shown)
        return false;
    WindowPtr page;
    switch (shown->GetKind()) {
    case Ostrel::Projects::IFootage::k2D:
        if (_2DFootage* footage2d = _2DFootage::CastFrom(shown.Get()))
            page = Qel::MakeCounted<_2DFootageProperty>(Qel::IntrusivePtr<_2DFootage>(footage2d));
        break;
    case Ostrel::Projects::IFootage::k3D:
        page = Qel::MakeCounted<_3DFootageProperty>(shown);
        break;
    case Ostrel::Projects::IFootage::kMovie:
        page = Qel::MakeCounted<MovieFootageProperty>(shown);
        break;
    case Ostrel::Projects::IFootage::kSound:
        page = Qel::MakeCounted<SoundFootageProperty>(shown);
        break;
    default:
        // Folders and unknown kinds have no page.
        return false;
    }
    if (!page)
        return false;
    ShowPage(page);
    footage = shown;
    if (project)
        project->OnFootageRemoved.Connect(this, &FootageProperty::OnFootageRemoved);
    return true;
}

bool ExplorerWindow::FootageProperty::ShowLayer(const LayerPtr& shown)
{
    if (shown && shown == layer)
        return true;
    Clear();
    if (!shown)
        return false;
    const auto page = Qel::MakeCounted<_2DFootageLayerProperty>(shown);
    if (!page)
        return false;
    ShowPage(page);
    layer = shown;
    if (const Qel::IntrusivePtr<_2DFootage> owner = shown->GetOwner()) {
        footage = FootagePtr(owner.Get());
        owner->layerErasedEvent.Connect(this, &FootageProperty::OnLayerRemoved);
    }
    if (project)
        project->OnFootageRemoved.Connect(this, &FootageProperty::OnFootageRemoved);
    return true;
}

void ExplorerWindow::FootageProperty::OnFootageRemoved(Project&, const FootagePtr& removed, const void*)
{
    if (!removed || removed != footage)
        return;
    // Keeps this panel alive until it has left its parent.
    const WindowPtr self(this);
    Clear();
    RemoveFromParent();
}

void ExplorerWindow::FootageProperty::OnLayerRemoved(_2DFootage&, const LayerPtr& removed, const void*)
{
    if (!removed || removed != layer)
        return;
    const WindowPtr self(this);
    Clear();
    RemoveFromParent();
}

void ExplorerWindow::FootageProperty::OnDetached()
{
    Area::OnDetached();
    Clear();
}

void ExplorerWindow::FootageProperty::OnHelp()
{
    RootWindow* root = Zorbel::Windows::WindowCast<RootWindow>(GetRoot());
    if (!root)
        return;
    if (layer)
        root->ShowFunctionHelp(kLayerHelpTopic);
    else if (footage)
        root->ShowFunctionHelp(kFootageHelpTopic);
}

ExplorerWindow::FootageProperty::PlaceholderPage::PlaceholderPage(const FootagePtr& shown) : Div(2u), footage(shown)
{
    SetSizeSpec(0, {Unit::kShare, 1.0f});
    SetSizeSpec(1, {Unit::kShare, 1.0f});
}

ExplorerWindow::FootageProperty::PlaceholderPage::~PlaceholderPage() { footage.Reset(); }

} // namespace Ostrel::Windows
