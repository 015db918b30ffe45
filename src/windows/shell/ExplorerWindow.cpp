#include "windows/shell/ExplorerWindow.h"

#include "framework/widgets/Text.h"
#include "windows/explorer/CompositeList.h"
#include "windows/explorer/CompositePropertyPanel.h"
#include "windows/explorer/FootageList.h"
#include "windows/explorer/FootagePropertyPanel.h"
#include "windows/shell/Localization.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr int32_t kTextTitle = 13;     // "Explorer"
constexpr int32_t kTextFootage = 14;   // "Footage"
constexpr int32_t kTextComposite = 79; // "Composite"

} // namespace

const TypeTag ExplorerWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

ExplorerWindow::ExplorerWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project)
    : Area(kTitleBar), project_(project)
{
    SetStyleBits(Zorbel::Windows::Style::kRowBreak, true);
    SetLookFlags(GetLookFlags() | kBackground);
    SetSizeSpec(0, {Unit::kShare, 0.22f});
    SetSizeSpec(1, {Unit::kFill, 0.0f});
    if (Zorbel::Windows::Controls::AreaFrame* bar = GetTitleBar())
        if (Zorbel::Windows::Controls::Text* title = bar->GetTitle())
            title->SetText(Localization::GetUiText(kTextTitle));

    compositeList = Qel::MakeCounted<CompositeList>(project_);
    compositeProperty = Qel::MakeCounted<CompositeProperty>(project_);
    footageList = Qel::MakeCounted<FootageList>(project_);
    footageProperty = Qel::MakeCounted<FootageProperty>(project_);

    tabControl = Qel::MakeCounted<Zorbel::Windows::Controls::TabControl>();
    if (!tabControl)
        return;
    tabControl->SetSizeSpec(0, {Unit::kShare, 1.0f});
    tabControl->SetSizeSpec(1, {Unit::kShare, 1.0f});
    Zorbel::Windows::IWindow* footagePage = tabControl->AddPage(Localization::GetUiText(kTextFootage), {});
    Zorbel::Windows::IWindow* compositePage = tabControl->AddPage(Localization::GetUiText(kTextComposite), {});
    if (footagePage && footageList)
        footagePage->GetClientWindow()->InsertChild(kAppend, footageList);
    if (compositePage && compositeList)
        compositePage->GetClientWindow()->InsertChild(kAppend, compositeList);
    GetClientWindow()->InsertChild(kAppend, tabControl);
}

ExplorerWindow::~ExplorerWindow()
{
    // The clipboard may keep the footage list past the explorer (a copied row): it stops
    // following the project now, before the next explorer's list starts.
    if (footageList)
        footageList->LeaveProject();
    tabControl.Reset();
    footageProperty.Reset();
    footageList.Reset();
    compositeProperty.Reset();
    compositeList.Reset();
}

const TypeTag* ExplorerWindow::GetTypeId() const { return &kTypeTag; }

bool ExplorerWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

void ExplorerWindow::AttachPanel(Zorbel::Windows::IWindow* panel, uint32_t tab)
{
    if (!panel || panel->GetParent() || !tabControl || tabControl->GetPageCount() <= tab)
        return;
    if (Zorbel::Windows::IWindow* page = tabControl->GetPage(tab))
        page->GetClientWindow()->InsertChild(kAppend, Zorbel::Windows::WindowPtr(panel));
}

void ExplorerWindow::ShowCompositeProperty(const Ostrel::Projects::CompositePtr& composite)
{
    if (!compositeProperty)
        return;
    AttachPanel(compositeProperty.Get(), kCompositeTab);
    if (!compositeProperty->ShowComposite(composite))
        compositeProperty->RemoveFromParent();
}

void ExplorerWindow::ShowFootageProperty(const Ostrel::Projects::FootagePtr& footage)
{
    if (!footageProperty)
        return;
    AttachPanel(footageProperty.Get(), kFootageTab);
    if (!footageProperty->ShowFootage(footage))
        footageProperty->RemoveFromParent();
}

void ExplorerWindow::ShowLayerProperty(const Qel::IntrusivePtr<Ostrel::Projects::_2DFootage::Layer>& layer)
{
    if (!footageProperty)
        return;
    AttachPanel(footageProperty.Get(), kFootageTab);
    if (!footageProperty->ShowLayer(layer))
        footageProperty->RemoveFromParent();
}

} // namespace Ostrel::Windows
