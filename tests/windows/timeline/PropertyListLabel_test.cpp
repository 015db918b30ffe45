// The property column's header driven through the scripted input driver: the 2D / 3D switch
// of its popup (a step of its own even when the view does not change, taken back by undo, the
// rows following), the cells rebuilt only when the view or the profile changes, and the popup's
// item that reads the same in both languages.
#include "support/TimelineTesting.h"

#include "framework/widgets/PopupList.h"
#include "support/ModelTesting.h"
#include "windows/shell/Localization.h"
#include "windows/timeline/PropertyList.h"
#include "windows/timeline/PropertyListLabel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/InputScript.h"

namespace {

using namespace TestSupport;
using Ostrel::Projects::LayerPtr;
using Ostrel::Projects::Project;
using Ostrel::Projects::ProjectProperty;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::RootWindow;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::Controls::PopupList;
using PropertyListLabel = Ostrel::Windows::TimelineWindow::PropertyListLabel;
namespace P = Ostrel::Projects;

std::string TextOf(IWindow* window)
{
    if (auto* text = WindowCast<Zorbel::Windows::Controls::Text>(window))
        return Utf8(text->GetText().View());
    for (uint32_t i = 0; window && i < window->ChildCount(); ++i)
        if (std::string s = TextOf(window->ChildAt(i)); !s.empty())
            return s;
    return "";
}

// The row of a popup whose text is `label`.
IWindow* RowLabelled(PopupList* popup, const std::string& label)
{
    for (uint32_t i = 0; popup && i < popup->CountRows(); ++i)
        if (TextOf(popup->RowAt(i)) == label)
            return popup->RowAt(i);
    return nullptr;
}

PopupList* Submenu(PropertyListLabel* label)
{
    PopupList* popup = label->GetPopup();
    return popup && popup->CountRows() ? Zorbel::Windows::Controls::GetSubmenu(popup->RowAt(0)) : nullptr;
}

struct SettingsNotices {
    std::vector<std::pair<const void*, std::thread::id>> entries;
    void On(Project&, const void* sender) { entries.emplace_back(sender, std::this_thread::get_id()); }
};

using PropertyListLabelTest = TimelineTest;

// Right click on the header, rest on "トランスフォーム", click the item.
void ChooseView(InputScript& script, TimelineRig& rig, const std::string& item)
{
    PropertyListLabel* label = rig.timeline->GetPropertyListLabel();
    // Right clicks less than 20 frames apart would make a double click.
    script.Frames(22).PointAt(label).Click(1).Frames(2);
    script.PointAt([label] { return label->GetPopup() ? label->GetPopup()->RowAt(0) : nullptr; }).Frames(30);
    script.PointAt([label, item] { return RowLabelled(Submenu(label), item); }).Click().Frames(3);
}

TEST_F(PropertyListLabelTest, TransformViewSwitchIsAStepOfItsOwn)
{
    TimelineRig rig;
    SettingsNotices notices;
    LayerPtr layer;
    PropertyListLabel* label = nullptr;
    uint32_t builds = 0;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        ProjectProperty record = rig.project->GetProperty();
        record.projectProfile = P::kProjectProfileNormal;
        rig.project->StorePropertyUnrecorded(record);
        layer = rig.AddLayer("a");
        layer->PutNewFrameAt(0, nullptr);
        rig.Attach(root);
        rig.ForgetHistory();
        rig.project->PropertyChanged.Connect(&notices, &SettingsNotices::On);
        label = rig.timeline->GetPropertyListLabel();
        script.Frames(1).Do([&] {
            builds = label->GetBuildCount();
            EXPECT_EQ(label->GetHeaderRow()->ChildCount(), 8u) << "Normal profile, 2D view";
            // A setting that decides no column leaves the cells alone.
            ProjectProperty other = rig.project->GetProperty();
            other.windowsParam.export_showExportPage = 1;
            rig.project->SetProperty(other, nullptr);
            EXPECT_EQ(label->GetBuildCount(), builds);
            rig.ForgetHistory();
            notices.entries.clear();
        });
        ChooseView(script, rig, "3D");
        script.Do([&] {
            EXPECT_EQ(rig.UndoSteps(), 1u);
            EXPECT_TRUE(rig.project->GetProperty().windowsParam.propertyList_isTransform3D);
            EXPECT_TRUE(label->IsTransform3DShown());
            EXPECT_EQ(label->GetBuildCount(), builds + 1);
            EXPECT_EQ(label->GetHeaderRow()->ChildCount(), 9u);
            EXPECT_EQ(rig.timeline->GetPropertyList()->FindRow(layer.Get())->GetCellCount(), 9u) << "the rows follow";
            ASSERT_EQ(notices.entries.size(), 1u);
            EXPECT_EQ(notices.entries[0].first, static_cast<const void*>(label));
            EXPECT_EQ(notices.entries[0].second, std::this_thread::get_id());
        });
        // The view is 3D already: still a step, the cells stay.
        ChooseView(script, rig, "3D");
        script.Do([&] {
            EXPECT_EQ(rig.UndoSteps(), 2u);
            EXPECT_EQ(label->GetBuildCount(), builds + 1);
            EXPECT_EQ(notices.entries.size(), 2u);
            PressUndo(rig.project->GetCommandHistory());
            EXPECT_TRUE(label->IsTransform3DShown());
            PressUndo(rig.project->GetCommandHistory());
            EXPECT_FALSE(label->IsTransform3DShown()) << "undo switches the header back";
            EXPECT_EQ(label->GetHeaderRow()->ChildCount(), 8u);
            EXPECT_EQ(label->GetBuildCount(), builds + 2);
            ASSERT_EQ(notices.entries.size(), 4u);
            EXPECT_EQ(notices.entries[3].first, nullptr);
            EXPECT_EQ(notices.entries[3].second, std::this_thread::get_id());
            rig.project->PropertyChanged.DisconnectObject(&notices);
            // The Simple profile: "Visible", "Symbol" and "Opacity" only, in the rows too.
            ProjectProperty simple = rig.project->GetProperty();
            simple.projectProfile = P::kProjectProfileSimple;
            rig.project->SetProperty(simple, nullptr);
            EXPECT_EQ(label->GetBuildCount(), builds + 3);
            EXPECT_EQ(label->GetHeaderRow()->ChildCount(), 3u);
            EXPECT_EQ(rig.timeline->GetPropertyList()->FindRow(layer.Get())->GetCellCount(), 3u);
        });
    });
}

TEST_F(PropertyListLabelTest, TransformItemReadsTheSameInBothLanguages)
{
    const uint32_t saved = Ostrel::Localization::CurrentLanguage;
    for (const uint32_t language : {0u, 1u}) {
        Ostrel::Localization::CurrentLanguage = language;
        TimelineRig rig;
        std::string item;
        std::vector<std::string> choices;
        PropertyListLabel* label = nullptr;
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            rig.MakeProject();
            rig.Attach(root);
            label = rig.timeline->GetPropertyListLabel();
            script.Frames(1).PointAt(label).Click(1).Frames(2).Do([&] {
                ASSERT_NE(label->GetPopup(), nullptr);
                item = TextOf(label->GetPopup()->RowAt(0));
                PopupList* submenu = Submenu(label);
                for (uint32_t i = 0; submenu && i < submenu->CountRows(); ++i)
                    choices.push_back(TextOf(submenu->RowAt(i)));
            });
        });
        EXPECT_EQ(item, "\xE3\x83\x88\xE3\x83\xA9\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xBC\xE3\x83\xA0")
            << "language " << language;
        EXPECT_EQ(choices, (std::vector<std::string>{"2D", "3D"}));
    }
    Ostrel::Localization::CurrentLanguage = saved;
}

} // namespace
