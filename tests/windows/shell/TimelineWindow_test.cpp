// The timeline window without a display: its tab strip following the project's current
// composite and the composites' names, the columns moving into the last page, the lists linked
// in expansion and scrolling, and a destroyed timeline leaving no listener behind.
#include "support/TimelineTesting.h"

#include "framework/widgets/ScrollBar.h"
#include "framework/widgets/TabControl.h"
#include "windows/timeline/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/InputScript.h"

namespace {

using namespace TestSupport;
using Ostrel::Projects::Composite;
using Ostrel::Projects::CompositePtr;
using Ostrel::Projects::IComposite;
using Ostrel::Projects::Project;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::RootWindow;
using Zorbel::Windows::Controls::TabControl;

// The tab titles, "|" between them.
std::string TabTitles(TabControl* tabs)
{
    std::string out;
    for (uint32_t i = 0; i < tabs->GetPageCount(); ++i) {
        Zorbel::Windows::Controls::Text* label = tabs->GetTab(i) ? tabs->GetTab(i)->GetLabel() : nullptr;
        out += (i ? "|" : "") + (label ? Utf8(label->GetText().View()) : std::string("?"));
    }
    return out;
}

// Composite-changed notices: the thread and the sender of each.
struct CompositeNotices {
    std::vector<std::pair<std::thread::id, const void*>> entries;
    void OnChanged(Project&, const CompositePtr&, const void* sender)
    {
        entries.emplace_back(std::this_thread::get_id(), sender);
    }
};

using TimelineWindowTest = TimelineTest;

TEST_F(TimelineWindowTest, WithoutACurrentCompositeOneNoCompositeTabAndNoColumns)
{
    TimelineRig rig;
    std::string titles;
    bool columnsShown = true;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.project = Qel::MakeCounted<Project>(Project::WithoutComposite{});
        rig.Attach(root);
        script.Frames(1).Do([&] {
            Zorbel::Windows::Controls::Text* title = rig.timeline->GetTitleBar()->GetTitle();
            titles = (title ? Utf8(title->GetText().View()) : std::string("?")) + ": " +
                     TabTitles(rig.timeline->GetTabs());
            columnsShown = rig.timeline->GetLayerColumn()->GetParent() || rig.timeline->GetFrameColumn()->GetParent() ||
                           rig.timeline->GetPropertyColumn()->GetParent();
        });
    });
    EXPECT_EQ(titles, "Timeline: No composite");
    EXPECT_FALSE(columnsShown);
}

TEST_F(TimelineWindowTest, TabsFollowTheCurrentCompositeAndItsName)
{
    TimelineRig rig;
    CompositeNotices notices;
    std::map<std::string, std::string> seen;
    std::map<std::string, bool> columnsInLastPage;
    const int sender = 0;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        rig.AddLayer("a");
        const CompositePtr other = Qel::MakeCounted<Composite>(rig.project.Get());
        other->ApplyName(u"Other");
        rig.project->GetComposites().Insert(other, Project::CompositeArray::kEnd, nullptr);
        const Qel::IntrusivePtr<Ostrel::Projects::ILayer> b = other->AddNew2DLayer(nullptr, nullptr, nullptr);
        b->ApplyName(u"b");
        rig.project->OnCompositeChanged.Connect(&notices, &CompositeNotices::OnChanged);
        rig.Attach(root);
        const auto note = [&](const std::string& step) {
            return [&, step] {
                TabControl* tabs = rig.timeline->GetTabs();
                seen[step] = TabTitles(tabs) + " rows " + rig.LayerLabels() + " frames " + rig.FrameRows();
                IWindow* page = tabs->GetPage(tabs->GetPageCount() - 1);
                columnsInLastPage[step] = rig.timeline->GetLayerColumn()->GetParent() == page &&
                                          rig.timeline->GetPropertyColumn()->GetParent() == page &&
                                          rig.timeline->GetFrameColumn()->GetParent() == page;
            };
        };
        script.Frames(1).Do(note("start"));
        script.Do([&, other] { rig.project->SetCurrentComposite(other, nullptr); }).Frames(1).Do(note("other"));
        script.Do([&, other] { other->SetName(u"Renamed", &sender); }).Do(note("renamed"));
        script.Do([&, other] { other->SetName(u"", &sender); }).Do(note("unnamed"));
        script.Do([&] { rig.composite->SetName(u"Elsewhere", &sender); }).Do(note("elsewhere"));
        script.Do([&] { rig.project->SetCurrentComposite(rig.composite, nullptr); }).Frames(1).Do(note("back"));
    });
    EXPECT_EQ(seen["start"], "Scene rows a frames a");
    EXPECT_EQ(seen["other"], "Other rows b frames b");
    EXPECT_EQ(seen["renamed"], "Renamed rows b frames b");
    EXPECT_EQ(seen["unnamed"], "(Composite) rows b frames b");
    EXPECT_EQ(seen["elsewhere"], "(Composite) rows b frames b") << "a composite without a tab changes no tab";
    EXPECT_EQ(seen["back"], "Elsewhere rows a frames a");
    for (const auto& [step, inLast] : columnsInLastPage)
        EXPECT_TRUE(inLast) << step;
    ASSERT_EQ(notices.entries.size(), 3u) << "each rename announced once";
    for (const auto& [thread, from] : notices.entries) {
        EXPECT_EQ(thread, std::this_thread::get_id());
        EXPECT_EQ(from, &sender);
    }
}

TEST_F(TimelineWindowTest, ExpandingALayerRowExpandsItsFrameRowAndScrollingMovesEveryColumn)
{
    TimelineRig rig;
    std::map<std::string, std::string> seen;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        const auto parent = rig.AddLayer("p");
        rig.AddLayer("c", parent.Get());
        for (int i = 0; i < 60; ++i)
            rig.AddLayer("l" + std::to_string(i));
        rig.Attach(root);
        const auto expanded = [&] {
            auto* layerRow = Zorbel::Windows::WindowCast<Zorbel::Windows::Controls::TreeFolder>(rig.LayerRow(0));
            auto* frameRow = rig.Frames()->FindRow(rig.composite->GetLayers().Snapshot()[0].Get());
            return std::to_string(layerRow && layerRow->IsExpanded()) +
                   std::to_string(frameRow && frameRow->IsExpanded());
        };
        script.Frames(1).Do([&, expanded] { seen["before"] = expanded(); });
        // A double click on the row's label toggles the row.
        script.PointAt(rig.LayerTarget(0)).DoubleClick().Frames(1).Do([&, expanded] { seen["double"] = expanded(); });
        script.PointAt(rig.LayerTarget(0)).DoubleClick().Frames(1).Do([&, expanded] { seen["again"] = expanded(); });
        script.Do([&] {
            Zorbel::Windows::Controls::ScrollBar* bar = rig.Frames()->GetVerticalBar();
            bar->SetValue(0.3f);
            seen["frame scrolled"] = std::to_string(rig.Layers()->GetScrollOffset()) + " " +
                                     std::to_string(rig.timeline->GetPropertyList()->GetScrollOffset());
            rig.Layers()->ScrollTo(0.15f);
            seen["layers scrolled"] = std::to_string(rig.Frames()->GetScrollOffset());
        });
    });
    EXPECT_EQ(seen["before"], "00");
    EXPECT_EQ(seen["double"], "11");
    EXPECT_EQ(seen["again"], "00");
    EXPECT_EQ(seen["frame scrolled"].substr(0, 4), "0.30") << seen["frame scrolled"];
    EXPECT_EQ(seen["layers scrolled"].substr(0, 4), "0.15");
}

TEST_F(TimelineWindowTest, LayerRowsLineUpWithFrameRowsAndTheColumnsKeepTheirWidths)
{
    TimelineRig rig;
    std::vector<std::string> offsets;
    std::string widths, hover, gridWidth;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        for (const char* name : {"a", "b", "c"})
            rig.AddLayer(name);
        rig.Attach(root);
        script.Frames(2).Do([&] {
            for (uint32_t i = 0; i < 3; ++i) {
                auto* layerRow = Zorbel::Windows::WindowCast<Zorbel::Windows::Controls::TreeFolder>(rig.LayerRow(i));
                auto* frameRow = rig.Frames()->FindRow(rig.composite->GetLayers().Snapshot()[i].Get());
                const float dy = layerRow->GetHeader()->GetPosition(1) - frameRow->GetHeader()->GetPosition(1);
                const float dh = layerRow->GetHeader()->GetSize(1) - frameRow->GetHeader()->GetSize(1);
                offsets.push_back(std::to_string(std::lround(dy * 1e4)) + "/" + std::to_string(std::lround(dh * 1e4)) +
                                  (frameRow->HasStyle(Zorbel::Windows::Style::kVisible) ? " shown" : " hidden"));
            }
            IWindow* page = rig.timeline->GetLayerColumn()->GetParent();
            const float share = rig.timeline->GetLayerColumn()->GetSize(0) / page->GetSize(0);
            widths = std::to_string(std::lround(share * 100)) + "% " +
                     std::to_string(std::lround(rig.timeline->GetPropertyColumn()->GetSize(0) * 1000));
            // No keys: the grid is two visible widths wide.
            const float visible = rig.Frames()->GetViewport()->GetSize(0);
            auto* first = rig.Frames()->FindRow(rig.composite->GetLayers().Snapshot()[0].Get());
            gridWidth = std::to_string(std::lround(first->GetHeader()->GetSize(0) / visible * 100));
        });
        script.PointAt([&] { return rig.LayerTarget(1); }).Frames(2).Do([&] {
            const auto cell = rig.Frames()->GetHoverCell();
            hover = std::to_string(int32_t(cell.frame)) + "," + std::to_string(cell.row);
        });
    });
    EXPECT_EQ(offsets, (std::vector<std::string>{"0/0 shown", "0/0 shown", "0/0 shown"}));
    EXPECT_EQ(widths, "20% 396") << "a fifth of the width; 16.5 text lines";
    EXPECT_EQ(gridWidth, "200");
    EXPECT_EQ(hover, "-1,1") << "a hovered layer row highlights the frame row";
}

// Everything the timeline and its rows listen to, counted.
uint32_t Listeners(Project& project, IComposite& composite)
{
    return project.OnCurrentCompositeChanged.Count() + project.OnCompositeChanged.Count() +
           project.OnLayerChanged.Count() + project.OnFootageChanged.Count() + composite.OnLayerAdded.Count() +
           composite.OnLayerRemoved.Count() + composite.OnLayerMoved.Count();
}

TEST_F(TimelineWindowTest, AReplacedTimelineLeavesNoListenerEvenWhileTheClipboardHoldsItsRows)
{
    TimelineRig rig;
    uint32_t before = 0, attached = 0, after = 0;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        rig.AddLayer("a");
        rig.AddLayer("b");
        before = Listeners(*rig.project, *rig.composite);
        rig.Attach(root);
        script.Frames(1).PointAt(rig.LayerTarget(1)).Click().Frames(1);
        script.Do([&] {
            attached = Listeners(*rig.project, *rig.composite);
            rig.Layers()->Copy();
            // As the main window does after a load: the old timeline leaves and is released.
            rig.timeline->RemoveFromParent();
            rig.timeline.Reset();
        });
        // The root lets windows that left go at its next layout.
        script.Frames(1).Do([&] { after = Listeners(*rig.project, *rig.composite); });
    });
    EXPECT_EQ(before, 0u);
    EXPECT_GT(attached, before) << "the timeline and its rows listened";
    EXPECT_EQ(after, before);
}

} // namespace
