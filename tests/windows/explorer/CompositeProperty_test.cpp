// The composite's page and its panel, driven headless by the scripted input driver: the camera
// following the project until a typed value differs from its default, the distance and clip
// planes that follow, the banishing point shown from the screen's corner, degenerate cameras
// refused, the clear colour apart from the locks, the Projection group's state as a project step
// that survives a save and a load, and the panel keeping, dropping and leaving with its composite.
#include "support/PropertyPageTesting.h"

#include "projects/model/Composite.h"

namespace {

using namespace TestSupport;
using Ostrel::Projects::Composite;
using Ostrel::Projects::CompositeSet;
using Ostrel::Projects::ProjectProperty;
using Panel = Ostrel::Windows::ExplorerWindow::CompositeProperty;
using Page = Panel::_CompositeProperty;
using Record = Ostrel::Projects::CompositeProperty;
using Ostrel::Windows::Controls::CustomEditN;

struct CompositePageTest : PropertyPageTest {
    Qel::IntrusivePtr<Composite> composite;
    Ptr<Panel> panel;

    void SetUp() override
    {
        composite = Qel::IntrusivePtr<Composite>(Composite::Cast(project->GetCurrentComposite().Get()));
        ASSERT_TRUE(composite);
    }
    void TearDown() override
    {
        panel.Reset();
        PropertyPageTest::TearDown();
    }
    // The panel in the holder, showing the project's composite.
    void RunPanel(const std::function<void()>& build)
    {
        Run(
            [&] {
                panel = Qel::MakeCounted<Panel>(project);
                EXPECT_TRUE(panel->ShowComposite(Ostrel::Projects::CompositePtr(composite.Get())));
                return Zorbel::Windows::WindowPtr(panel.Get());
            },
            build);
    }
    Page& P() { return *panel->GetPage(); }
    Record::ProjectionParam Camera() const { return composite->GetProperty().projectionParam; }
    static std::vector<double> Shown(const Ptr<CustomEditN>& row)
    {
        std::vector<double> values;
        for (const auto& field : row->fields)
            values.push_back(ValueOf(field));
        return values;
    }
    // Every camera field as shown: w, h, fov, distance, point x, point y, znear, zfar.
    std::vector<double> AllShown()
    {
        std::vector<double> out;
        for (const auto& row : {P().screenSize, P().fov, P().distance, P().banishingPoint, P().znear, P().zfar})
            for (double v : Shown(row))
                out.push_back(v);
        return out;
    }
    // Which rows draw a field in the changed colour, in the same order (one per row).
    std::vector<bool> Changed()
    {
        std::vector<bool> out;
        for (const auto& row : {P().screenSize, P().fov, P().distance, P().banishingPoint, P().znear, P().zfar}) {
            bool any = false;
            for (const auto& field : row->fields)
                any = any || IsChangedColour(field);
            out.push_back(any);
        }
        return out;
    }
};

const std::vector<double> kNewCamera = {1920, 1080, 45, 2318, 960, 540, 231.8, 231800};
const std::vector<bool> kNoneChanged = {false, false, false, false, false, false};

struct EditCase {
    const char* what;
    int row; // 0 screen, 1 fov, 2 distance, 3 point, 4 znear, 5 zfar
    uint32_t field;
    const char* typed;
    std::vector<double> shown;
    std::vector<bool> changed;
};

// Typed one after the other into one composite. A field's default is what the composite would
// show if nothing were its own: with its screen locked, the point shown from its own centre and
// the planes following its own distance differ from those defaults although they follow.
const EditCase kEdits[] = {
    {"the point 1000 is stored as 40", 3, 0, "1000", {1920, 1080, 45, 2318, 1000, 540, 231.8, 231800},
     {false, false, false, true, false, false}},
    {"the centre again", 3, 0, "960", kNewCamera, kNoneChanged},
    {"FOV alone keeps the project's distance", 1, 0, "60", {1920, 1080, 60, 2318, 960, 540, 231.8, 231800},
     {false, true, false, false, false, false}},
    {"the screen locked too: the distance from its own size and FOV", 0, 0, "1280",
     {1280, 1080, 60, 1109, 640, 540, 110.9, 110900}, {true, true, false, true, false, false}},
    {"a distance of its own: the planes follow", 2, 0, "3000", {1280, 1080, 60, 3000, 640, 540, 300, 300000},
     {true, true, true, true, true, true}},
    {"a Z near of its own stays", 4, 0, "10", {1280, 1080, 60, 3000, 640, 540, 10, 300000},
     {true, true, true, true, true, true}},
    {"the distance back to its default unlocks it", 2, 0, "1109", {1280, 1080, 60, 1109, 640, 540, 10, 110900},
     {true, true, false, true, true, false}},
};

TEST_F(CompositePageTest, EachEditLocksWhatDiffersAndTheRestFollows)
{
    NoticeLog notices;
    composite->PropertyChanged.Connect(&notices, &NoticeLog::OnChanged<Composite>);
    RunPanel([&] {
        script.Do([&] {
            EXPECT_EQ(AllShown(), kNewCamera);
            EXPECT_EQ(Changed(), kNoneChanged);
            EXPECT_EQ(TextOf(P().banishingPoint->fields[0].Get()), "960.0");
            EXPECT_EQ(TextOf(P().banishingPoint->fields[1].Get()), "540.0");
            // The labels padded to 11 columns put their fields in one column ("Banishing
            // distance" and "Banishing point" are longer).
            for (const auto& row : {P().znear, P().zfar})
                EXPECT_NEAR(row->fields[0]->GetPosition(0), P().fov->fields[0]->GetPosition(0), 1e-5f);
            EXPECT_NEAR(P().clearColor->edits[0]->GetPosition(0), P().fov->fields[0]->GetPosition(0), 1e-5f);
        });
        for (const EditCase& c : kEdits) {
            const Ptr<CustomEditN> rows[] = {P().screenSize, P().fov, P().distance, P().banishingPoint, P().znear, P().zfar};
            TypeInto(rows[c.row]->fields[c.field].Get(), c.typed);
            script.Do([&] {
                const std::vector<double> shown = AllShown();
                ASSERT_EQ(shown.size(), c.shown.size());
                for (size_t i = 0; i < shown.size(); ++i)
                    EXPECT_NEAR(shown[i], c.shown[i], 1e-9) << c.what << ": field " << i;
                EXPECT_EQ(Changed(), c.changed) << c.what;
                ASSERT_FALSE(notices.entries.empty());
                EXPECT_EQ(notices.entries.back().sender, &P()) << c.what;
                EXPECT_EQ(notices.entries.back().thread, std::this_thread::get_id());
            });
        }
        script.Do([&] {
            const Record::ProjectionParam c = Camera();
            EXPECT_EQ(History().GetUndoCount(), std::size(kEdits)) << "one step each";
            EXPECT_TRUE(c.isEnableScreenSize && c.isEnableFov && c.isEnableZNear);
            EXPECT_FALSE(c.isEnableDistance || c.isEnableBanishingPoint || c.isEnableZFar);
            EXPECT_EQ(c.banishingPoint.x, 0.0);
            // The first step stored the point relative to the centre.
            ASSERT_EQ(notices.entries.size(), std::size(kEdits));
        });
    });
    composite->PropertyChanged.DisconnectObject(&notices);
}

TEST_F(CompositePageTest, ThePointIsStoredFromTheCentre)
{
    RunPanel([&] {
        TypeInto(P().banishingPoint->fields[0].Get(), "1000");
        script.Do([&] {
            EXPECT_EQ(Camera().banishingPoint.x, 40.0);
            EXPECT_TRUE(Camera().isEnableBanishingPoint);
        });
    });
}

TEST_F(CompositePageTest, TheClearColourNeverChangesALock)
{
    RunPanel([&] {
        TypeInto(P().fov->fields[0].Get(), "50");
        script.Do([&] { EXPECT_TRUE(Camera().isEnableFov); });
        TypeInto(P().clearColor->edits[0].Get(), "0.5");
        TypeInto(P().clearColor->edits[2].Get(), "2");
        script.Do([&] {
            const Record r = composite->GetProperty();
            EXPECT_EQ(r.backgroundColor[0], 0.5);
            EXPECT_EQ(r.backgroundColor[2], 2.0) << "as typed";
            EXPECT_TRUE(r.projectionParam.isEnableFov);
            EXPECT_EQ(r.projectionParam.fov, 50.0);
            EXPECT_FALSE(r.projectionParam.isEnableDistance || r.projectionParam.isEnableScreenSize);
            EXPECT_EQ(History().GetUndoCount(), 3u);
        });
    });
}

struct RefusedCase {
    int row;
    uint32_t field;
    const char* typed;
};

struct EnterCount {
    int n = 0;
    bool OnRow(CustomEditN&) { return ++n, false; }
};

TEST_F(CompositePageTest, DegenerateCamerasAreRefusedAndShowTheStoredValues)
{
    static const RefusedCase cases[] = {{0, 0, "0"},  {0, 1, "16385"}, {1, 0, "0"},   {1, 0, "180"},
                                        {1, 0, "-1"}, {4, 0, "0"},     {4, 0, "-5"},  {4, 0, "231800"},
                                        {5, 0, "0"},  {5, 0, "231.8"}, {5, 0, "100"},
                                        // A distance of its own sets the planes that follow it.
                                        {2, 0, "0"},  {2, 0, "-10"}};
    EnterCount enters;
    const Record before = composite->GetProperty();
    RunPanel([&] {
        script.Do([&] {
            for (const auto& row : {P().screenSize, P().fov, P().distance, P().znear, P().zfar})
                row->OnChanged.Connect(&enters, &EnterCount::OnRow);
        });
        int i = 0;
        for (const RefusedCase& c : cases) {
            TypeInto((c.row == 0   ? P().screenSize
                      : c.row == 1 ? P().fov
                      : c.row == 2 ? P().distance
                      : c.row == 4 ? P().znear
                                   : P().zfar)
                         ->fields[c.field]
                         .Get(),
                     c.typed);
            script.Do([&, i] {
                EXPECT_EQ(enters.n, i + 1) << c.typed << ": the Enter arrived";
                EXPECT_TRUE(composite->GetProperty() == before) << c.typed;
                EXPECT_EQ(History().GetUndoCount(), 0u) << c.typed;
                EXPECT_EQ(AllShown(), kNewCamera) << c.typed;
            });
            ++i;
        }
    });
}

TEST_F(CompositePageTest, UndoRefreshesThePageAndTheGroupStateSurvivesSaveAndLoad)
{
    const std::string path = folder.File("projection.ostprj");
    NoticeLog notices;
    composite->PropertyChanged.Connect(&notices, &NoticeLog::OnChanged<Composite>);
    RunPanel([&] {
        TypeInto(P().fov->fields[0].Get(), "60");
        script.Do([&] { ASSERT_TRUE(PressUndo(History())); });
        script.Frames(1).Do([&] {
            EXPECT_EQ(AllShown(), kNewCamera) << "undo refreshed the page";
            ASSERT_EQ(notices.entries.size(), 2u);
            EXPECT_EQ(notices.entries[1].sender, nullptr);
            EXPECT_EQ(notices.entries[1].thread, std::this_thread::get_id());
            History().Clear();
        });
        ToggleGroup(P().projectionGroup.Get());
        script.Do([&] {
            EXPECT_FALSE(project->GetProperty().windowsParam.composite_isShowProjectionArea);
            EXPECT_EQ(History().GetUndoCount(), 1u);
            EXPECT_TRUE(History().IsModified());
            ASSERT_TRUE(PressUndo(History()));
        });
        script.Frames(1).Do([&] {
            EXPECT_TRUE(P().projectionGroup->IsExpanded()) << "undo expanded it again";
            ASSERT_TRUE(PressRedo(History()));
        });
        script.Frames(1).Do([&] {
            EXPECT_FALSE(P().projectionGroup->IsExpanded());
            ASSERT_TRUE(project->SaveFile(View(Utf16(path))));
            const Qel::IntrusivePtr<Project> loaded = Qel::MakeCounted<Project>();
            ASSERT_TRUE(loaded->LoadFile(View(Utf16(path))));
            const auto composites = loaded->GetComposites().Snapshot();
            ASSERT_EQ(composites.Count(), 1u);
            const Qel::IntrusivePtr<Composite> first(Composite::Cast(composites[0].Get()));
            ASSERT_TRUE(first);
            const auto page = Qel::MakeCounted<Page>(first);
            EXPECT_FALSE(page->projectionGroup->IsExpanded());
        });
    });
    composite->PropertyChanged.DisconnectObject(&notices);
}

TEST_F(CompositePageTest, ThePanelKeepsItsPageDropsFoldersAndLeavesWithItsComposite)
{
    const Qel::IntrusivePtr<CompositeSet> folderNode = Qel::MakeCounted<CompositeSet>(project.Get());
    RunPanel([&] {
        script.Do([&] {
            Page* first = panel->GetPage();
            ASSERT_TRUE(first);
            EXPECT_TRUE(panel->ShowComposite(Ostrel::Projects::CompositePtr(composite.Get())));
            EXPECT_EQ(panel->GetPage(), first) << "the same page";
            EXPECT_FALSE(panel->ShowComposite(Ostrel::Projects::CompositePtr(folderNode.Get())));
            EXPECT_EQ(panel->GetClientWindow()->ChildCount(), 0u);
            EXPECT_FALSE(panel->ShowComposite(Ostrel::Projects::CompositePtr()));
            EXPECT_TRUE(panel->ShowComposite(Ostrel::Projects::CompositePtr(composite.Get())));
            EXPECT_NE(panel->GetPage(), nullptr);
            EXPECT_EQ(panel->GetParent(), holder);
            project->EraseComposite(composite.Get(), nullptr);
        });
        script.Frames(1).Do([&] {
            EXPECT_EQ(panel->GetParent(), nullptr) << "erasing the composite took the panel away";
            EXPECT_FALSE(panel->composite);
            EXPECT_EQ(panel->GetClientWindow()->ChildCount(), 0u);
            ASSERT_TRUE(PressUndo(History()));
        });
        script.Frames(1).Do([&] {
            EXPECT_EQ(project->GetComposites().GetCount(), 1u) << "the undo arrived";
            EXPECT_EQ(panel->GetParent(), nullptr) << "undo does not bring it back";
        });
    });
}

} // namespace
