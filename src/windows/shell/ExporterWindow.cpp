#include "windows/shell/ExporterWindow.h"

#include "framework/widgets/Text.h"
#include "windows/explorer/ModelExportPage.h"
#include "windows/explorer/MovieExportPage.h"
#include "windows/shell/Localization.h"
#include "windows/shell/RootWindow.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr int32_t kTextTitle = 7; // "Export setting"

// Appends a new page of type Page, made with window, to the tab's page; the page or null.
template <typename Page>
Page* AppendPage(Zorbel::Windows::IWindow* tabPage, ExporterWindow* window)
{
    if (!tabPage)
        return nullptr;
    const Qel::IntrusivePtr<Page, Qel::Threading::UnsafePolicy> page = Qel::MakeCounted<Page>(window);
    return page && tabPage->GetClientWindow()->InsertChild(kAppend, page) ? page.Get() : nullptr;
}

} // namespace

const TypeTag ExporterWindow::kTypeTag = {&Zorbel::Windows::Controls::Area::kTypeTag};

ExporterWindow::ExporterWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project)
    : Area(kTitleBar | kCloseButton | kMovable | kHelpButton), project_(project)
{
    SetStyleBits(Zorbel::Windows::Style::kOutOfFlow | Zorbel::Windows::Style::kFocusable, true);
    SetStateBits(Zorbel::Windows::State::kPopupLayer, true);
    SetLookFlags(GetLookFlags() | kBackground);
    SetPositionSpec(0, {Unit::kCentred, 0.0f});
    SetPositionSpec(1, {Unit::kCentred, 0.0f});
    SetSizeSpec(0, {Unit::kLines, 20.0f});
    SetSizeSpec(1, {Unit::kLines, 26.5f});
    if (Zorbel::Windows::Controls::AreaFrame* bar = GetTitleBar())
        if (Zorbel::Windows::Controls::Text* title = bar->GetTitle())
            title->SetText(Localization::GetUiText(kTextTitle));

    tabControl = Qel::MakeCounted<Zorbel::Windows::Controls::TabControl>();
    if (!tabControl)
        return;
    tabControl->SetSizeSpec(0, {Unit::kShare, 1.0f});
    tabControl->SetSizeSpec(1, {Unit::kShare, 1.0f});
    simpleMoviePage_ = AppendPage<SimpleMoviePage>(
        tabControl->AddPage(Localization::GetExportPageText(Ostrel::Projects::kExportPageSimpleMovie), {}), this);
    modelPage_ = AppendPage<ModelPage>(
        tabControl->AddPage(Localization::GetExportPageText(Ostrel::Projects::kExportPageModel), {}), this);
    GetClientWindow()->InsertChild(kAppend, tabControl);
}

ExporterWindow::~ExporterWindow() { tabControl.Reset(); }

const TypeTag* ExporterWindow::GetTypeId() const { return &kTypeTag; }

bool ExporterWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Area::IsKindOf(tag); }

void ExporterWindow::OnHelp()
{
    RootWindow* main = Zorbel::Windows::WindowCast<RootWindow>(GetRoot());
    if (!main || !tabControl)
        return;
    switch (tabControl->GetSelected()) {
    case Ostrel::Projects::kExportPageSimpleMovie:
        main->ShowFunctionHelp(kMovieHelpTopic);
        break;
    case Ostrel::Projects::kExportPageModel:
        main->ShowFunctionHelp(kModelHelpTopic);
        break;
    default:
        break;
    }
}

void ExporterWindow::StoreSelectedPage()
{
    if (!project_ || !tabControl)
        return;
    const uint32_t selected = tabControl->GetSelected();
    Ostrel::Projects::ProjectProperty record = project_->GetProperty();
    if (record.windowsParam.export_showExportPage == selected)
        return;
    record.windowsParam.export_showExportPage = selected;
    project_->StorePropertyUnrecorded(record);
}

} // namespace Ostrel::Windows
