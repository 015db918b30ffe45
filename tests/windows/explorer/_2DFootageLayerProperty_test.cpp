// The depth layer's page, driven headless by the scripted input driver over a footage and its
// first layer: the groups a missing picture or a Prim layer disables, the lattice settings as the
// depth map stores or refuses them, the anchor buttons against the picture's rectangle, Facing
// front, the mask's clear button, the groups' expanded states as project steps that survive a
// save and a load, and notices from elsewhere shown while the page's own are not.
#include "support/PropertyPageTesting.h"
#include "support/StandInDialogs.h"

#include "projects/depth/DepthMap.h"
#include "projects/footage2d/MaskImage.h"

#include <cmath>

namespace {

using namespace TestSupport;
using Ostrel::Projects::ProjectProperty;
using Ostrel::Projects::UnProjectionPlane;
using LayerPage = Ostrel::Windows::ExplorerWindow::FootageProperty::_2DFootageLayerProperty;
using Layer = Ostrel::Projects::_2DFootage::Layer;

struct LayerPageTest : PropertyPageTest {
    Qel::IntrusivePtr<_2DFootage> footage;
    Qel::IntrusivePtr<Layer> layer;
    Ptr<LayerPage> page;

    void SetUp() override
    {
        footage = AddFootage();
        ASSERT_TRUE(footage && footage->GetLayers().GetCount() == 1);
        layer = footage->GetLayers().Snapshot()[0];
    }
    void TearDown() override
    {
        page.Reset();
        PropertyPageTest::TearDown();
    }
    void RunPage(const std::function<void()>& build)
    {
        Run(
            [&] {
                page = Qel::MakeCounted<LayerPage>(layer);
                return Zorbel::Windows::WindowPtr(page.Get());
            },
            build);
    }
    Qel::IntrusivePtr<UnProjectionPlane> Plane() const { return layer->GetUnProjectionPlane(); }
    Qel::IntrusivePtr<_2DFootage::DepthMap> DepthMap() const { return layer->GetDepthMap(); }
};

TEST_F(LayerPageTest, WithoutAPictureTheGroupsAreDisabledAndTheAnchorsChangeNothing)
{
    RunPage([&] {
        script.Do([&] {
            EXPECT_FALSE(IsEnabled(page->maskGroup.Get()));
            EXPECT_FALSE(IsEnabled(page->planeGroup.Get()));
            EXPECT_FALSE(IsEnabled(page->depthMapGroup.Get()));
            EXPECT_TRUE(IsEnabled(page->depthType.Get())) << "Basic stays usable";
            const UnProjectionPlane::Property before = Plane()->GetProperty();
            // The buttons take no click while disabled: their handlers are called as a click would.
            for (auto& button : page->anchorButtons)
                EXPECT_FALSE(page->OnAnchorPushed(*button));
            EXPECT_FALSE(page->OnReturnToDefault(*page->returnToDefault));
            EXPECT_TRUE(Plane()->GetProperty() == before);
            EXPECT_EQ(History().GetUndoCount(), 0u);
        });
    });
}

TEST_F(LayerPageTest, APrimLayerKeepsItsDepthMapGroupDisabled)
{
    SetPicture(*footage, PlainPng(16, 12));
    NoticeLog notices;
    layer->PropertyChanged.Connect(&notices, &NoticeLog::OnChanged<Layer>);
    RunPage([&] {
        script.Do([&] {
            EXPECT_TRUE(IsEnabled(page->maskGroup.Get()));
            EXPECT_TRUE(IsEnabled(page->planeGroup.Get()));
            EXPECT_TRUE(IsEnabled(page->depthMapGroup.Get()));
            EXPECT_EQ(CaptionOf(page->depthType->combo.Get()), "Map");
        });
        Choose(script, page->depthType->combo.Get(), Ostrel::Projects::kDepthTypePrim);
        script.Do([&] {
            EXPECT_EQ(layer->GetProperty().depthType, Ostrel::Projects::kDepthTypePrim);
            EXPECT_EQ(History().GetUndoCount(), 1u);
            ASSERT_EQ(notices.entries.size(), 1u);
            EXPECT_EQ(notices.entries[0].sender, page.Get());
            EXPECT_EQ(notices.entries[0].thread, std::this_thread::get_id());
            EXPECT_FALSE(IsEnabled(page->depthMapGroup.Get()));
            // Changes of the depth map and of the picture from elsewhere leave it disabled.
            auto record = DepthMap()->GetProperty();
            record.depthMapInterp = Ostrel::Projects::kDepthMapInterpCubicSpline;
            DepthMap()->SetProperty(record, nullptr);
            footage->GetDrawImage()->SetFileName(View(Utf16(Put(PlainPng(8, 8)))), nullptr);
        });
        script.Frames(2).Do([&] {
            EXPECT_EQ(CaptionOf(page->interpolation->combo.Get()), "CubicSpline") << "the change arrived";
            EXPECT_FALSE(IsEnabled(page->depthMapGroup.Get()));
        });
        Choose(script, page->depthType->combo.Get(), Ostrel::Projects::kDepthTypeMap);
        script.Do([&] { EXPECT_TRUE(IsEnabled(page->depthMapGroup.Get())); });
    });
    layer->PropertyChanged.DisconnectObject(&notices);
}

struct ResolutionCase {
    const char* typed;
    bool pow;
    int32_t stored;
};

TEST_F(LayerPageTest, TheResolutionShowsWhatTheDepthMapStores)
{
    SetPicture(*footage, PlainPng(16, 12));
    const ResolutionCase cases[] = {{"0", false, 1}, {"1000", false, 512}, {"100", false, 100}, {"100", true, 128}};
    RunPage([&] {
        script.Do([&] {
            ASSERT_TRUE(Process(*footage));
            ASSERT_TRUE(DepthMap()->IsLatticeCurrent());
        });
        bool pow = true;
        for (const ResolutionCase& c : cases) {
            if (pow != c.pow) {
                Toggle(page->resolutionPow.Get());
                pow = c.pow;
            }
            TypeInto(page->resolution->edit.Get(), c.typed);
            script.Do([&] {
                EXPECT_EQ(DepthMap()->GetProperty().resolution, c.stored) << c.typed << (c.pow ? " with" : " without") << " the lock";
                EXPECT_EQ(ValueOf(page->resolution->edit), c.stored) << c.typed;
                EXPECT_EQ(DepthMap()->GetProperty().isResolutionPow, c.pow);
                ASSERT_TRUE(Process(*footage));
            });
        }
        // Turning the lock off keeps the value; on again raises it.
        script.Do([&] { EXPECT_EQ(TextOf(page->resolution->edit.Get()), "128"); });
    });
}

// Each field of the offset row stores its own axis: x typed alone, then y typed alone.
TEST_F(LayerPageTest, TheOffsetFieldsStoreTheirOwnAxes)
{
    SetPicture(*footage, PlainPng(16, 12));
    struct Case {
        int field;
        const char* typed;
        Qel::Vector2<int32_t> stored;
    };
    static const Case cases[] = {{0, "3", {3, 0}}, {1, "5", {3, 5}}, {0, "-2", {-2, 5}}};
    RunPage([&] {
        script.Do([&] {
            ASSERT_TRUE(Process(*footage));
            ASSERT_TRUE(DepthMap()->IsLatticeCurrent());
        });
        for (const Case& c : cases) {
            TypeInto(page->offset->edits[c.field].Get(), c.typed);
            script.Do([&] {
                const Qel::Vector2<int32_t> offset = DepthMap()->GetProperty().offset;
                EXPECT_EQ(offset.x, c.stored.x) << c.typed << " into field " << c.field;
                EXPECT_EQ(offset.y, c.stored.y) << c.typed << " into field " << c.field;
                EXPECT_EQ(ValueOf(page->offset->edits[0]), c.stored.x);
                EXPECT_EQ(ValueOf(page->offset->edits[1]), c.stored.y);
                ASSERT_TRUE(Process(*footage));
            });
        }
    });
}

// Counts the edits that reached the rows, so that a refused edit is told from a lost one.
struct EditCount {
    int n = 0;
    bool OnEdit(Ostrel::Windows::Controls::CustomEdit&) { return ++n, false; }
    bool OnEdit2(Ostrel::Windows::Controls::CustomEdit2&) { return ++n, false; }
    bool OnCheck(Ostrel::Windows::Controls::CustomCheck&, bool) { return ++n, false; }
};

TEST_F(LayerPageTest, ChangesRefusedWhileTheLatticeIsNotCurrentShowTheStoredValues)
{
    SetPicture(*footage, PlainPng(16, 12));
    EditCount edits;
    RunPage([&] {
        script.Do([&] {
            ASSERT_FALSE(DepthMap()->IsLatticeCurrent()) << "never rebuilt";
            page->resolution->OnChanged.Connect(&edits, &EditCount::OnEdit);
            page->offset->OnChanged.Connect(&edits, &EditCount::OnEdit2);
            page->resolutionPow->OnChanged.Connect(&edits, &EditCount::OnCheck);
        });
        TypeInto(page->resolution->edit.Get(), "64");
        TypeInto(page->offset->edits[0].Get(), "5");
        Toggle(page->resolutionPow.Get());
        script.Do([&] {
            EXPECT_EQ(edits.n, 3) << "the three edits arrived";
            EXPECT_EQ(DepthMap()->GetProperty().resolution, 256);
            EXPECT_EQ(TextOf(page->resolution->edit.Get()), "256");
            EXPECT_EQ(TextOf(page->offset->edits[0].Get()), "0");
            EXPECT_TRUE(DepthMap()->GetProperty().isResolutionPow);
            EXPECT_TRUE(page->resolutionPow->check->IsChecked()) << "the refused switch shows the stored one";
            EXPECT_EQ(History().GetUndoCount(), 0u);
        });
    });
}

TEST_F(LayerPageTest, TheAnchorButtonsFollowThePicturesRectangle)
{
    // 40 x 30 picture, opaque inside (6, 4, 20, 10).
    SetPicture(*footage, FramedPng(40, 30, 6, 4, 20, 10));
    double depth = 0.0;
    uint32_t steps = 0;
    RunPage([&] {
        script.Do([&] {
            ASSERT_TRUE(Process(*footage));
            const Qel::Rect rect = footage->GetDrawImage()->GetImageRect();
            EXPECT_EQ(rect, (Qel::Rect{6, 4, 20, 10}));
        });
        script.Do([&] { depth = Plane()->GetProperty().translation.z; });
        struct Expected {
            uint32_t button;
            double x, y;
        };
        static const Expected pushes[] = {{4, 16, 9}, {0, 6, 4}, {8, 26, 14}, {5, 26, 9}};
        for (const Expected& e : pushes) {
            script.PointAt(page->anchorButtons[e.button].Get()).Click().Frames(2);
            script.Do([&, e] {
                const UnProjectionPlane::Property p = Plane()->GetProperty();
                EXPECT_EQ(p.anchorPoint.x, e.x) << "button " << e.button;
                EXPECT_EQ(p.anchorPoint.y, e.y) << "button " << e.button;
                EXPECT_TRUE(p.isValidAnchorPoint);
                EXPECT_DOUBLE_EQ(p.translation.z, depth) << "the depth stays";
                EXPECT_EQ(ValueOf(page->translation->edits[0]), e.x);
                EXPECT_EQ(ValueOf(page->translation->edits[1]), e.y);
                EXPECT_EQ(History().GetUndoCount(), ++steps);
            });
        }
        // Return to default: the picture's centre, not the rectangle's.
        script.PointAt(page->returnToDefault.Get()).Click().Frames(2);
        script.Do([&] {
            EXPECT_EQ(Plane()->GetProperty().anchorPoint.x, 20.0);
            EXPECT_EQ(Plane()->GetProperty().anchorPoint.y, 15.0);
            EXPECT_EQ(TextOf(page->translation->edits[0].Get()), "20.0");
        });
    });
}

TEST_F(LayerPageTest, FacingFrontZeroesTheRotationAndFixesTheAnchor)
{
    SetPicture(*footage, PlainPng(16, 12));
    uint32_t steps = 0;
    RunPage([&] {
        script.Do([&] {
            EXPECT_TRUE(page->facingFront->check->IsChecked()) << "a new plane faces the camera";
            EXPECT_FALSE(IsEnabled(page->rotation->edits[0].Get()));
            // Turned from elsewhere: the page shows it and frees the fields.
            Plane()->ChangeRotation(10.0, -20.0, nullptr);
        });
        script.Frames(1).Do([&] {
            EXPECT_FALSE(page->facingFront->check->IsChecked());
            EXPECT_EQ(TextOf(page->rotation->edits[0].Get()), "10.0");
            EXPECT_EQ(TextOf(page->rotation->edits[1].Get()), "-20.0");
            for (const auto& edit : {page->translation->edits[0], page->translation->edits[1], page->rotation->edits[0],
                                     page->rotation->edits[1]})
                EXPECT_TRUE(IsEnabled(edit.Get()));
        });
        Toggle(page->facingFront.Get());
        script.Do([&] {
            const UnProjectionPlane::Property p = Plane()->GetProperty();
            EXPECT_EQ(p.rotation.x, 0.0);
            EXPECT_EQ(p.rotation.y, 0.0);
            EXPECT_EQ(p.direction.z, -1.0);
            EXPECT_EQ(TextOf(page->rotation->edits[0].Get()), "0.0");
            for (const auto& edit : {page->translation->edits[0], page->translation->edits[1], page->rotation->edits[0],
                                     page->rotation->edits[1]})
                EXPECT_FALSE(IsEnabled(edit.Get()));
            EXPECT_TRUE(IsEnabled(page->translation->edits[2].Get())) << "the depth stays editable";
            steps = History().GetUndoCount();
        });
        Toggle(page->facingFront.Get());
        script.Do([&] {
            EXPECT_FALSE(page->facingFront->check->IsChecked()) << "the click arrived";
            EXPECT_EQ(History().GetUndoCount(), steps) << "turning it off changes nothing in the model";
            EXPECT_EQ(Plane()->GetProperty().rotation.x, 0.0);
            EXPECT_TRUE(IsEnabled(page->rotation->edits[0].Get()));
            EXPECT_TRUE(IsEnabled(page->translation->edits[0].Get()));
        });
    });
}

// The page's own rotation edit is not echoed back to it: it shows Facing front itself, as a
// refresh would.
TEST_F(LayerPageTest, AnglesTypedBackToZeroFaceFront)
{
    struct Typed {
        uint32_t field;
        const char* text;
        bool facing;
    };
    static const Typed steps[] = {{0, "0", false}, {1, "0", true}};
    SetPicture(*footage, PlainPng(16, 12));
    RunPage([&] {
        script.Do([&] { Plane()->ChangeRotation(10.0, -20.0, nullptr); });
        script.Frames(1).Do([&] {
            ASSERT_FALSE(page->facingFront->check->IsChecked()) << "the turn arrived";
            History().Clear();
        });
        uint32_t recorded = 0;
        for (const Typed& t : steps) {
            TypeInto(page->rotation->edits[t.field].Get(), t.text);
            script.Do([&, t, n = ++recorded] {
                EXPECT_EQ(History().GetUndoCount(), n) << "field " << t.field << " arrived";
                const UnProjectionPlane::Property p = Plane()->GetProperty();
                EXPECT_EQ(p.direction.x == 0.0 && p.direction.y == 0.0 && p.direction.z == -1.0, t.facing);
                EXPECT_EQ(page->facingFront->check->IsChecked(), t.facing) << "field " << t.field;
                for (const auto& edit : {page->translation->edits[0], page->translation->edits[1],
                                         page->rotation->edits[0], page->rotation->edits[1]})
                    EXPECT_EQ(IsEnabled(edit.Get()), !t.facing) << "field " << t.field;
            });
        }
    });
}

TEST_F(LayerPageTest, ClearingTheMaskRecordsAStepEvenWithoutOne)
{
    SetPicture(*footage, PlainPng(16, 12));
    NoticeLog notices;
    const auto mask = layer->GetMaskImage();
    ASSERT_TRUE(mask);
    mask->FileNameChanged.Connect(&notices, &NoticeLog::OnChanged<_2DFootage::MaskImage>);
    RunPage([&] {
        script.PointAt(page->maskClear.Get()).Click().Frames(2);
        script.Do([&] {
            EXPECT_EQ(History().GetUndoCount(), 1u);
            EXPECT_EQ(mask->GetFileName().Length(), 0u);
            ASSERT_EQ(notices.entries.size(), 1u);
            EXPECT_EQ(notices.entries[0].sender, page.Get());
            EXPECT_EQ(notices.entries[0].thread, std::this_thread::get_id());
            // A mask named elsewhere shows; clearing it empties the field and the name.
            mask->SetFileName(View(Utf16(Put(PlainPng(4, 4)))), nullptr);
        });
        script.Frames(1).Do([&] { EXPECT_FALSE(TextOf(page->maskFile.Get()).empty()); });
        script.PointAt(page->maskClear.Get()).Click().Frames(2);
        script.Do([&] {
            EXPECT_TRUE(TextOf(page->maskFile.Get()).empty());
            EXPECT_EQ(mask->GetFileName().Length(), 0u);
            EXPECT_EQ(History().GetUndoCount(), 3u);
        });
    });
    mask->FileNameChanged.DisconnectObject(&notices);
}

TEST_F(LayerPageTest, TheMaskPickerAsksForPicturesInAnyCaseAndAppliesTheChoiceAsOneStep)
{
    SetPicture(*footage, PlainPng(16, 12));
    const std::string chosen = Put(PlainPng(4, 4), ".PNG");
    StandInDialogs dialogs;
    dialogs.AddAnswering("zenity", {chosen + "\n", 0});
    RunPage([&] {
        script.PointAt(page->maskPick.Get()).Click().Frames(2);
        script.Do([&] {
            ASSERT_EQ(Zorbel::GetOpenDialogQueue().Count(), 1u) << "the click arrived";
            ServeOpenDialog();
            const auto calls = dialogs.Calls("zenity");
            ASSERT_EQ(calls.size(), 1u);
            ExpectImageFilter(calls[0]);
            EXPECT_EQ(Utf8(layer->GetMaskImage()->GetFileName().View()), chosen);
            EXPECT_EQ(TextOf(page->maskFile.Get()), chosen);
            EXPECT_EQ(History().GetUndoCount(), 1u);
        });
    });
    Zorbel::ReleaseFileDialogQueues();
}

// A mask file that cannot be read is named like any other (one step each); the footage still
// rebuilds and the page keeps its groups usable.
TEST_F(LayerPageTest, AnUnreadableOrCorruptMaskIsNamedAndTheFootageStillRebuilds)
{
    SetPicture(*footage, PlainPng(16, 12));
    std::vector<uint8_t> cut = PlainPng(16, 12);
    cut.resize(cut.size() / 2);
    const std::string files[] = {Put(cut), folder.File("missing.png")};
    StandInDialogs dialogs;
    dialogs.AddAnswering("zenity", std::vector<StandInDialogs::Answer>{{files[0] + "\n", 0}, {files[1] + "\n", 0}});
    RunPage([&] {
        for (uint32_t i = 0; i < 2; ++i) {
            script.PointAt(page->maskPick.Get()).Click().Frames(2);
            script.Do([&, i] {
                ASSERT_EQ(Zorbel::GetOpenDialogQueue().Count(), 1u) << "the click arrived";
                ServeOpenDialog();
                EXPECT_EQ(Utf8(layer->GetMaskImage()->GetFileName().View()), files[i]);
                EXPECT_EQ(History().GetUndoCount(), i + 1);
                ASSERT_TRUE(Process(*footage)) << files[i];
                EXPECT_TRUE(IsEnabled(page->maskGroup.Get()));
                EXPECT_TRUE(IsEnabled(page->depthMapGroup.Get()));
            });
        }
    });
    Zorbel::ReleaseFileDialogQueues();
}

TEST_F(LayerPageTest, EditsAreShownOnceAndUndoRefreshesThePage)
{
    SetPicture(*footage, PlainPng(16, 12));
    NoticeLog notices;
    RunPage([&] {
        script.Do([&] { Plane()->PropertyChanged.Connect(&notices, &NoticeLog::OnChanged<UnProjectionPlane>); });
        TypeInto(page->translation->edits[2].Get(), "3000");
        script.Do([&] {
            EXPECT_DOUBLE_EQ(Plane()->GetProperty().translation.z, 3000.0);
            ASSERT_EQ(notices.entries.size(), 1u);
            EXPECT_EQ(notices.entries[0].sender, page.Get());
            EXPECT_EQ(notices.entries[0].thread, std::this_thread::get_id());
            EXPECT_EQ(TextOf(page->translation->edits[2].Get()), "3000") << "as typed: not shown again";
            ASSERT_TRUE(PressUndo(History()));
        });
        script.Frames(1).Do([&] {
            ASSERT_EQ(notices.entries.size(), 2u);
            EXPECT_EQ(notices.entries[1].sender, nullptr);
            EXPECT_EQ(notices.entries[1].thread, std::this_thread::get_id());
            EXPECT_EQ(TextOf(page->translation->edits[2].Get()), "2318.0") << "undo refreshed the page";
            Plane()->PropertyChanged.DisconnectObject(&notices);
        });
    });
}

TEST_F(LayerPageTest, GroupTogglesAreProjectStepsThatSurviveSaveAndLoad)
{
    SetPicture(*footage, PlainPng(16, 12));
    const std::string path = folder.File("groups.ostprj");
    RunPage([&] {
        ToggleGroup(page->planeGroup.Get());
        ToggleGroup(page->anchorGroup.Get());
        ToggleGroup(page->depthMapGroup.Get());
        script.Do([&] {
            const ProjectProperty::WindowsParam w = project->GetProperty().windowsParam;
            EXPECT_FALSE(w._2DFootage_isShowUnProjectionPlaneArea);
            EXPECT_FALSE(w._2DFootage_isShowUnProjectionPlaneAdjustAnchorArea);
            EXPECT_FALSE(w._2DFootage_isShowDepthMapArea);
            EXPECT_EQ(History().GetUndoCount(), 3u);
            EXPECT_TRUE(History().IsModified());
            ASSERT_TRUE(PressUndo(History()));
        });
        script.Frames(1).Do([&] {
            EXPECT_TRUE(page->depthMapGroup->IsExpanded()) << "undo expanded it again";
            EXPECT_FALSE(page->anchorGroup->IsExpanded());
            ASSERT_TRUE(project->SaveFile(View(Utf16(path))));
            // A loaded project's page opens with the saved states.
            const Qel::IntrusivePtr<Project> loaded = Qel::MakeCounted<Project>();
            ASSERT_TRUE(loaded->LoadFile(View(Utf16(path))));
            const auto footages = loaded->GetFootages().Snapshot();
            ASSERT_EQ(footages.Count(), 1u);
            auto* loadedFootage = _2DFootage::CastFrom(footages[0].Get());
            ASSERT_TRUE(loadedFootage);
            const auto loadedPage = Qel::MakeCounted<LayerPage>(loadedFootage->GetLayers().Snapshot()[0]);
            EXPECT_FALSE(loadedPage->planeGroup->IsExpanded());
            EXPECT_FALSE(loadedPage->anchorGroup->IsExpanded());
            EXPECT_TRUE(loadedPage->depthMapGroup->IsExpanded());
        });
    });
}

} // namespace
