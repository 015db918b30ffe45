// The explorer's frame: its title, the Footage and Composite tabs holding their lists, and the
// property panels joining the end of their tab while the selection shows something and leaving
// it when it shows nothing (a composite folder, no footage).
#include "support/MainWindowTesting.h"

#include "framework/widgets/TabControl.h"
#include "framework/widgets/Text.h"
#include "projects/footage2d/Layer.h"
#include "projects/model/Composite.h"
#include "windows/explorer/CompositeList.h"
#include "windows/explorer/CompositePropertyPanel.h"
#include "windows/explorer/FootageList.h"
#include "windows/explorer/FootagePropertyPanel.h"
#include "windows/shell/ExplorerWindow.h"
#include "windows/shell/Localization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace TestSupport;
using Ostrel::Projects::Project;
using Ostrel::Windows::ExplorerWindow;
using Zorbel::Windows::IWindow;

std::u16string TextOf(Qel::ConstString<char16_t> text) { return std::u16string(text.Text(), text.Length()); }

std::u16string UiText(int32_t id)
{
    const Qel::String<char16_t> s = Ostrel::Localization::GetUiText(id);
    return TextOf(s.AsConstString());
}

std::vector<IWindow*> PageContent(ExplorerWindow& explorer, uint32_t tab)
{
    std::vector<IWindow*> children;
    IWindow* page = explorer.tabControl->GetPage(tab)->GetClientWindow();
    for (uint32_t i = 0; i < page->ChildCount(); ++i)
        children.push_back(page->ChildAt(i));
    return children;
}

TEST(ExplorerWindow, TabsHoldTheListsAndThePanelsFollowTheSelection)
{
    MainThreadServices services;
    const Qel::IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
    const Qel::IntrusivePtr<ExplorerWindow, Qel::Threading::UnsafePolicy> explorer =
        Qel::MakeCounted<ExplorerWindow>(project);
    ASSERT_TRUE(explorer && explorer->tabControl);
    ExplorerWindow& e = *explorer;
    EXPECT_EQ(TextOf(e.GetTitleBar()->GetTitle()->GetText()), UiText(13));
    ASSERT_EQ(e.tabControl->GetPageCount(), 2u);
    EXPECT_EQ(TextOf(e.tabControl->GetTab(0)->GetLabel()->GetText()), UiText(14));
    EXPECT_EQ(TextOf(e.tabControl->GetTab(1)->GetLabel()->GetText()), UiText(79));
    EXPECT_EQ(PageContent(e, ExplorerWindow::kFootageTab), (std::vector<IWindow*>{e.footageList.Get()}));
    EXPECT_EQ(PageContent(e, ExplorerWindow::kCompositeTab), (std::vector<IWindow*>{e.compositeList.Get()}));

    // Composite tab: a composite attaches the panel under the list, a folder takes it out again.
    const Ostrel::Projects::CompositePtr composite = project->GetCurrentComposite();
    ASSERT_TRUE(composite);
    const Ostrel::Projects::CompositePtr folder = Qel::MakeCounted<Ostrel::Projects::CompositeSet>(project.Get());
    const std::vector<IWindow*> withPanel = {e.compositeList.Get(), e.compositeProperty.Get()};
    const std::vector<IWindow*> listOnly = {e.compositeList.Get()};
    e.ShowCompositeProperty(composite);
    EXPECT_EQ(PageContent(e, ExplorerWindow::kCompositeTab), withPanel);
    e.ShowCompositeProperty(composite);
    EXPECT_EQ(PageContent(e, ExplorerWindow::kCompositeTab), withPanel) << "attached once";
    e.ShowCompositeProperty(folder);
    EXPECT_EQ(PageContent(e, ExplorerWindow::kCompositeTab), listOnly);
    e.ShowCompositeProperty(composite);
    EXPECT_EQ(PageContent(e, ExplorerWindow::kCompositeTab), withPanel);
    EXPECT_EQ(PageContent(e, ExplorerWindow::kFootageTab), (std::vector<IWindow*>{e.footageList.Get()}));

    // Footage tab: a footage and a layer show the panel; no footage takes it out.
    const auto footage = project->AddFootageToActiveComposite(nullptr, nullptr, nullptr);
    ASSERT_TRUE(footage);
    const auto layers = footage->GetLayers().Snapshot();
    ASSERT_FALSE(layers.IsEmpty());
    const std::vector<IWindow*> footageWithPanel = {e.footageList.Get(), e.footageProperty.Get()};
    e.ShowFootageProperty(Ostrel::Projects::FootagePtr(footage.Get()));
    EXPECT_EQ(PageContent(e, ExplorerWindow::kFootageTab), footageWithPanel);
    e.ShowFootageProperty(Ostrel::Projects::FootagePtr());
    EXPECT_EQ(PageContent(e, ExplorerWindow::kFootageTab), (std::vector<IWindow*>{e.footageList.Get()}));
    e.ShowLayerProperty(layers[0]);
    EXPECT_EQ(PageContent(e, ExplorerWindow::kFootageTab), footageWithPanel);
    EXPECT_EQ(e.footageProperty->layer.Get(), layers[0].Get());
}

} // namespace
