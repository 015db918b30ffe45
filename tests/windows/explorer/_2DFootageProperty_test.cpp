// The 2D footage's page, driven headless by the scripted input driver: the camera rows following
// the project until a typed value differs from the row's default, degenerate cameras refused, the
// rows in absolute pixels while the record holds offsets, the reducer's settings as the field
// ranges and the power-of-two switch leave them, undo of every edit, the picture picker with a
// corrupt file, and the groups' expanded states as project steps.
#include "support/PropertyPageTesting.h"
#include "support/StandInDialogs.h"

#include "projects/footage2d/Reducer.h"

namespace {

using namespace TestSupport;
using Ostrel::Projects::ProjectProperty;
using FootagePage = Ostrel::Windows::ExplorerWindow::FootageProperty::_2DFootageProperty;
using Camera = Ostrel::Projects::_2DFootageProperty::UnProjectionParam;
using ReducerProperty = Ostrel::Projects::_2DFootageProperty::ReducerProperty;
using Ostrel::Windows::Controls::CustomEditN;

struct FootagePageTest : PropertyPageTest {
    Qel::IntrusivePtr<_2DFootage> footage;
    Ptr<FootagePage> page;

    void SetUp() override { footage = AddFootage(); }
    void TearDown() override
    {
        page.Reset();
        PropertyPageTest::TearDown();
    }
    void RunPage(const std::function<void()>& build)
    {
        Run(
            [&] {
                page = Qel::MakeCounted<FootagePage>(footage);
                return Zorbel::Windows::WindowPtr(page.Get());
            },
            build);
    }
    // What a camera row shows, field by field.
    static std::vector<double> Shown(const Ptr<CustomEditN>& row)
    {
        std::vector<double> values;
        for (const auto& field : row->fields)
            values.push_back(ValueOf(field));
        return values;
    }
    static bool AnyChangedColour(const Ptr<CustomEditN>& row)
    {
        for (const auto& field : row->fields)
            if (IsChangedColour(field))
                return true;
        return false;
    }
    std::vector<Ptr<CustomEditN>> CameraRows() const
    {
        return {page->screenSize, page->fov, page->banishingPoint, page->anchorPoint, page->position};
    }
};

TEST_F(FootagePageTest, AFollowingFootageShowsTheProjectsCameraUnchanged)
{
    SetPicture(*footage, PlainPng(40, 30));
    RunPage([&] {
        script.Do([&] {
            EXPECT_EQ(Shown(page->screenSize), (std::vector<double>{1920, 1080}));
            EXPECT_EQ(Shown(page->fov), (std::vector<double>{45}));
            EXPECT_EQ(Shown(page->banishingPoint), (std::vector<double>{960, 540}));
            EXPECT_EQ(Shown(page->anchorPoint), (std::vector<double>{20, 15})) << "the picture's centre";
            EXPECT_EQ(Shown(page->position), (std::vector<double>{960, 540}));
            for (const auto& row : CameraRows())
                EXPECT_FALSE(AnyChangedColour(row));
            EXPECT_TRUE(IsEnabled(page->unprojectionGroup.Get()));
            EXPECT_EQ(TextOf(page->fov->fields[0].Get()), "45.0");
            EXPECT_EQ(History().GetUndoCount(), 0u);
            // The rows' labels share one column, so their fields start together.
            for (const auto& row : CameraRows())
                EXPECT_NEAR(row->fields[0]->GetPosition(0), page->screenSize->fields[0]->GetPosition(0), 1e-5f);
            EXPECT_GT(page->fov->label->GetSize(0), 0.1f) << "the labels were measured";
        });
    });
}

TEST_F(FootagePageTest, ALockedScreenShowsItsOwnCentreInTheChangedColour)
{
    SetPicture(*footage, PlainPng(40, 30));
    RunPage([&] {
        script.Do([&] {
            Camera c = footage->GetProperty();
            c.isEnableScreenSize = c.isEnableBanishingPoint = true;
            c.screenSize = {1280, 720};
            c.banishingPoint = {0.0, 0.0};
            footage->SetProperty(c, nullptr, true);
        });
        script.Frames(1).Do([&] {
            EXPECT_EQ(Shown(page->screenSize), (std::vector<double>{1280, 720}));
            EXPECT_EQ(Shown(page->banishingPoint), (std::vector<double>{640, 360}));
            EXPECT_TRUE(IsChangedColour(page->banishingPoint->fields[0]));
            EXPECT_TRUE(IsChangedColour(page->banishingPoint->fields[1]));
            EXPECT_TRUE(AnyChangedColour(page->screenSize));
            EXPECT_FALSE(AnyChangedColour(page->fov));
        });
    });
}

TEST_F(FootagePageTest, AFovOfItsOwnLocksAndTheProjectsFovUnlocks)
{
    SetPicture(*footage, PlainPng(40, 30));
    NoticeLog notices;
    footage->PropertyChanged.Connect(&notices, &NoticeLog::OnChanged<_2DFootage>);
    RunPage([&] {
        TypeInto(page->fov->fields[0].Get(), "60");
        script.Do([&] {
            EXPECT_TRUE(footage->GetProperty().isEnableFov);
            EXPECT_EQ(footage->GetProperty().fov, 60.0);
            EXPECT_TRUE(IsChangedColour(page->fov->fields[0]));
            EXPECT_EQ(History().GetUndoCount(), 1u);
            ASSERT_EQ(notices.entries.size(), 1u);
            EXPECT_EQ(notices.entries[0].sender, page.Get());
            EXPECT_EQ(notices.entries[0].thread, std::this_thread::get_id());
        });
        TypeInto(page->fov->fields[0].Get(), "45");
        script.Do([&] {
            EXPECT_FALSE(footage->GetProperty().isEnableFov) << "follows the project again";
            EXPECT_EQ(footage->GetProperty().fov, 45.0);
            EXPECT_FALSE(IsChangedColour(page->fov->fields[0]));
            EXPECT_EQ(History().GetUndoCount(), 2u);
            ASSERT_TRUE(PressUndo(History()));
        });
        script.Frames(1).Do([&] {
            EXPECT_TRUE(footage->GetProperty().isEnableFov);
            EXPECT_EQ(TextOf(page->fov->fields[0].Get()), "60.0") << "undo refreshed the page";
            ASSERT_EQ(notices.entries.size(), 3u);
            EXPECT_EQ(notices.entries[2].sender, nullptr);
            EXPECT_EQ(notices.entries[2].thread, std::this_thread::get_id());
        });
    });
    footage->PropertyChanged.DisconnectObject(&notices);
}

struct RefusedCase {
    int row; // 0 screen size, 1 FOV
    uint32_t field;
    const char* typed;
};

struct EnterCount {
    int n = 0;
    bool OnRow(CustomEditN&) { return ++n, false; }
};

TEST_F(FootagePageTest, DegenerateCamerasAreRefusedAndShowTheStoredValue)
{
    SetPicture(*footage, PlainPng(40, 30));
    static const RefusedCase cases[] = {{0, 0, "0"}, {0, 1, "16385"}, {0, 0, "-3"}, {1, 0, "0"},
                                        {1, 0, "180"}, {1, 0, "-10"}, {1, 0, "200"}};
    EnterCount enters;
    const Camera before = footage->GetProperty();
    RunPage([&] {
        script.Do([&] {
            page->screenSize->OnChanged.Connect(&enters, &EnterCount::OnRow);
            page->fov->OnChanged.Connect(&enters, &EnterCount::OnRow);
        });
        int i = 0;
        for (const RefusedCase& c : cases) {
            const Ptr<CustomEditN>& row = c.row == 0 ? page->screenSize : page->fov;
            TypeInto(row->fields[c.field].Get(), c.typed);
            script.Do([&, i] {
                EXPECT_EQ(enters.n, i + 1) << c.typed << ": the Enter arrived";
                EXPECT_TRUE(footage->GetProperty() == before) << c.typed;
                EXPECT_EQ(History().GetUndoCount(), 0u) << c.typed;
                EXPECT_EQ(Shown(page->screenSize), (std::vector<double>{1920, 1080})) << c.typed;
                EXPECT_EQ(TextOf(page->fov->fields[0].Get()), "45.0") << c.typed;
            });
            ++i;
        }
        // The limits themselves are taken.
        TypeInto(page->screenSize->fields[0].Get(), "16384");
        TypeInto(page->fov->fields[0].Get(), "179");
        script.Do([&] {
            EXPECT_EQ(footage->GetProperty().screenSize.x, 16384u);
            EXPECT_EQ(footage->GetProperty().fov, 179.0);
            EXPECT_EQ(History().GetUndoCount(), 2u);
        });
    });
}

TEST_F(FootagePageTest, ThePointsAreShownFromTheCornersAndStoredFromTheCentres)
{
    SetPicture(*footage, PlainPng(40, 30));
    RunPage([&] {
        TypeInto(page->banishingPoint->fields[0].Get(), "1000");
        TypeInto(page->anchorPoint->fields[0].Get(), "25");
        TypeInto(page->position->fields[1].Get(), "500");
        script.Do([&] {
            const Camera c = footage->GetProperty();
            EXPECT_TRUE(c.isEnableBanishingPoint && c.isEnableAnchorPoint && c.isEnablePosition);
            EXPECT_EQ(c.banishingPoint.x, 40.0);
            EXPECT_EQ(c.anchorPoint.x, 5.0);
            EXPECT_EQ(c.anchorPoint.y, 0.0);
            EXPECT_EQ(c.position.y, -40.0);
            EXPECT_EQ(History().GetUndoCount(), 3u);
            // A picture of another size keeps the anchor's offset from its centre.
            footage->GetDrawImage()->SetFileName(View(Utf16(Put(PlainPng(100, 60)))), nullptr);
        });
        script.Frames(1).Do([&] {
            EXPECT_EQ(Shown(page->anchorPoint), (std::vector<double>{55, 30}));
            EXPECT_EQ(footage->GetProperty().anchorPoint.x, 5.0);
            EXPECT_FALSE(AnyChangedColour(page->anchorPoint)) << "its defaults are the shown values";
        });
        // Typing the shown values back unlocks the anchor, which returns to the picture's centre.
        TypeInto(page->anchorPoint->fields[1].Get(), "30");
        script.Do([&] {
            EXPECT_FALSE(footage->GetProperty().isEnableAnchorPoint);
            EXPECT_EQ(footage->GetProperty().anchorPoint.x, 0.0);
            EXPECT_EQ(Shown(page->anchorPoint), (std::vector<double>{50, 30}));
        });
    });
}

// A footage whose screen is its own shows its following points from that screen's corner, as the
// edits read them back: typing into one field of a point leaves the other field's value in place.
TEST_F(FootagePageTest, APointTypedUnderAScreenOfItsOwnKeepsItsOtherField)
{
    struct PointRow {
        const char* what;
        Ptr<CustomEditN> FootagePage::*row;
        Qel::Vector2<double> Camera::*stored;
        bool Camera::*lock;
    };
    static const PointRow rows[] = {
        {"banishing point", &FootagePage::banishingPoint, &Camera::banishingPoint, &Camera::isEnableBanishingPoint},
        {"position", &FootagePage::position, &Camera::position, &Camera::isEnablePosition},
    };
    SetPicture(*footage, PlainPng(40, 30));
    RunPage([&] {
        TypeInto(page->screenSize->fields[0].Get(), "1280");
        TypeInto(page->screenSize->fields[1].Get(), "720");
        script.Do([&] {
            EXPECT_EQ(footage->GetProperty().screenSize, (Qel::Vector2<uint32_t>{1280, 720})) << "both sides arrived";
            for (const PointRow& r : rows)
                EXPECT_EQ(Shown((*page).*r.row), (std::vector<double>{640, 360})) << r.what << ": the own screen's centre";
        });
        for (const PointRow& r : rows) {
            TypeInto(((*page).*r.row)->fields[0].Get(), "700");
            script.Do([&, r] {
                const Camera c = footage->GetProperty();
                EXPECT_TRUE(c.*r.lock) << r.what;
                EXPECT_EQ((c.*r.stored).x, 60.0) << r.what;
                EXPECT_EQ((c.*r.stored).y, 0.0) << r.what << ": the untouched field stays";
                EXPECT_EQ(Shown((*page).*r.row), (std::vector<double>{700, 360})) << r.what;
            });
        }
        script.Do([&] { EXPECT_EQ(History().GetUndoCount(), 4u); });
    });
}

TEST_F(FootagePageTest, TheReducerFieldsStoreWhatTheirRangesAndTheSwitchLeave)
{
    RunPage([&] {
        script.Do([&] {
            EXPECT_FALSE(IsEnabled(page->unprojectionGroup.Get())) << "no picture";
            EXPECT_TRUE(IsEnabled(page->reducerGroup.Get()));
            EXPECT_TRUE(IsEnabled(page->imageGroup.Get()));
            EXPECT_TRUE(page->reducerEnable->check->IsChecked());
            EXPECT_EQ(TextOf(page->reducerResolution->fields[0].Get()), "32");
            EXPECT_FALSE(IsChangedColour(page->textureScale->fields[0])) << "1.5 is its default";
            EXPECT_FALSE(IsChangedColour(page->reducerResolution->fields[0])) << "no colour of its own";
        });
        static const std::pair<const char*, double> scales[] = {{"10", 4.0}, {"0.1", 0.5}, {"2.25", 2.25}};
        for (const auto& [typed, stored] : scales) {
            TypeInto(page->textureScale->fields[0].Get(), typed);
            script.Do([&, stored = stored, typed = typed] {
                EXPECT_EQ(footage->GetReducer()->GetProperty().textureScale, stored) << typed;
                EXPECT_EQ(ValueOf(page->textureScale->fields[0]), stored) << typed;
            });
        }
        script.Do([&] { EXPECT_TRUE(IsChangedColour(page->textureScale->fields[0])) << "2.25 differs from 1.5"; });
        Toggle(page->reducerResolutionPow.Get());
        TypeInto(page->reducerResolution->fields[0].Get(), "100");
        script.Do([&] {
            EXPECT_FALSE(footage->GetReducer()->GetProperty().isResolutionPow);
            EXPECT_EQ(footage->GetReducer()->GetProperty().resolution, 100u);
        });
        Toggle(page->reducerResolutionPow.Get());
        script.Do([&] {
            EXPECT_TRUE(footage->GetReducer()->GetProperty().isResolutionPow);
            EXPECT_EQ(footage->GetReducer()->GetProperty().resolution, 128u);
            EXPECT_EQ(TextOf(page->reducerResolution->fields[0].Get()), "128");
        });
        Toggle(page->reducerResolutionPow.Get());
        TypeInto(page->reducerResolution->fields[0].Get(), "1000");
        script.Do([&] {
            EXPECT_EQ(footage->GetReducer()->GetProperty().resolution, 512u) << "the field's range";
            EXPECT_EQ(History().GetUndoCount(), 8u) << "one step per edit";
            EXPECT_TRUE(History().IsModified());
        });
    });
}

// Each switch of the reducer group writes its own setting and no other.
TEST_F(FootagePageTest, EachReducerSwitchWritesOnlyItsOwnSetting)
{
    struct Case {
        const char* name;
        Ostrel::Windows::Controls::CustomCheckPtr FootagePage::*row;
        bool ReducerProperty::*field;
    };
    static const Case cases[] = {
        {"Enable", &FootagePage::reducerEnable, &ReducerProperty::isEnable},
        {"Priority original primitive", &FootagePage::reducerPriority, &ReducerProperty::isPriorityOriginalPrimitive},
    };
    RunPage([&] {
        for (const Case& c : cases) {
            script.Do([&] { ASSERT_TRUE(footage->GetReducer()->GetProperty() == ReducerProperty()) << c.name; });
            Toggle((page.Get()->*c.row).Get());
            script.Do([&] {
                ReducerProperty expected;
                expected.*c.field = !(expected.*c.field);
                EXPECT_TRUE(footage->GetReducer()->GetProperty() == expected) << c.name;
                EXPECT_EQ((page.Get()->*c.row)->check->IsChecked(), expected.*c.field) << c.name;
                ASSERT_TRUE(PressUndo(History())) << c.name;
            });
            script.Frames(1);
        }
    });
}

TEST_F(FootagePageTest, ReducerChangesAreUndoneButNotSaved)
{
    const std::string path = folder.File("reducer.ostprj");
    NoticeLog notices;
    footage->GetReducer()->PropertyChanged.Connect(&notices, &NoticeLog::OnChanged<_2DFootage::Reducer>);
    RunPage([&] {
        Toggle(page->reducerEnable.Get());
        TypeInto(page->reducerOffset->fields[1].Get(), "7");
        script.Do([&] {
            const ReducerProperty r = footage->GetReducer()->GetProperty();
            EXPECT_FALSE(r.isEnable);
            EXPECT_EQ(r.offset.y, 7);
            ASSERT_EQ(notices.entries.size(), 2u);
            for (const auto& n : notices.entries) {
                EXPECT_EQ(n.sender, page.Get());
                EXPECT_EQ(n.thread, std::this_thread::get_id());
            }
            ASSERT_TRUE(PressUndo(History()));
            ASSERT_TRUE(PressUndo(History()));
        });
        script.Frames(1).Do([&] {
            EXPECT_TRUE(footage->GetReducer()->GetProperty() == ReducerProperty());
            EXPECT_TRUE(page->reducerEnable->check->IsChecked()) << "undo refreshed the page";
            EXPECT_EQ(TextOf(page->reducerOffset->fields[1].Get()), "0");
            ASSERT_EQ(notices.entries.size(), 4u);
            EXPECT_EQ(notices.entries[3].sender, nullptr);
            EXPECT_EQ(notices.entries[3].thread, std::this_thread::get_id());
            ASSERT_TRUE(PressRedo(History()));
        });
        script.Frames(1).Do([&] {
            EXPECT_FALSE(page->reducerEnable->check->IsChecked());
            ASSERT_TRUE(project->SaveFile(View(Utf16(path))));
            const Qel::IntrusivePtr<Project> loaded = Qel::MakeCounted<Project>();
            ASSERT_TRUE(loaded->LoadFile(View(Utf16(path))));
            const auto footages = loaded->GetFootages().Snapshot();
            ASSERT_EQ(footages.Count(), 1u);
            const Qel::IntrusivePtr<_2DFootage> reopened(_2DFootage::CastFrom(footages[0].Get()));
            ASSERT_TRUE(reopened);
            const auto reopenedPage = Qel::MakeCounted<FootagePage>(reopened);
            EXPECT_TRUE(reopenedPage->reducerEnable->check->IsChecked()) << "the defaults again";
            EXPECT_EQ(TextOf(reopenedPage->reducerOffset->fields[1].Get()), "0");
        });
    });
    footage->GetReducer()->PropertyChanged.DisconnectObject(&notices);
}

TEST_F(FootagePageTest, ACorruptPictureLeavesTheFootageWithoutOneAndAGoodOneIsOneStep)
{
    std::vector<uint8_t> corrupt = PlainPng(40, 30);
    corrupt.resize(corrupt.size() / 2);
    const std::string bad = Put(corrupt);
    const std::string unreadable = folder.File("missing.png");
    const std::string good = Put(PlainPng(40, 30), ".PNG");
    StandInDialogs dialogs;
    dialogs.AddAnswering("zenity", std::vector<StandInDialogs::Answer>{{bad + "\n", 0}, {unreadable + "\n", 0}, {good + "\n", 0}});
    RunPage([&] {
        for (int i = 0; i < 3; ++i) {
            script.PointAt(page->imagePick.Get()).Click().Frames(2);
            script.Do([&, i] {
                ASSERT_EQ(Zorbel::GetOpenDialogQueue().Count(), 1u) << "the click arrived";
                ServeOpenDialog();
                EXPECT_EQ(History().GetUndoCount(), uint32_t(i + 1));
                const bool readable = i == 2;
                EXPECT_EQ(bool(footage->GetDrawImage()->GetImage()), readable);
                EXPECT_EQ(IsEnabled(page->unprojectionGroup.Get()), readable);
                EXPECT_TRUE(IsEnabled(page->reducerGroup.Get()));
                EXPECT_EQ(TextOf(page->imageFile.Get()), i == 0 ? bad : i == 1 ? unreadable : good);
            });
        }
        script.Do([&] {
            const auto calls = dialogs.Calls("zenity");
            ASSERT_EQ(calls.size(), 3u);
            ExpectImageFilter(calls[0]);
            EXPECT_EQ(Shown(page->anchorPoint), (std::vector<double>{20, 15})) << "the new picture's centre";
        });
    });
    Zorbel::ReleaseFileDialogQueues();
}

TEST_F(FootagePageTest, GroupTogglesAreProjectSteps)
{
    // A disabled group does not toggle: the Unprojection group needs a picture.
    SetPicture(*footage, PlainPng(40, 30));
    RunPage([&] {
        ToggleGroup(page->unprojectionGroup.Get());
        ToggleGroup(page->reducerGroup.Get());
        script.Do([&] {
            const ProjectProperty::WindowsParam w = project->GetProperty().windowsParam;
            EXPECT_FALSE(w._2DFootage_isShowUnProjectionArea);
            EXPECT_FALSE(w._2DFootage_isShowReducerArea);
            EXPECT_EQ(History().GetUndoCount(), 2u);
            EXPECT_TRUE(History().IsModified());
            ASSERT_TRUE(PressUndo(History()));
        });
        script.Frames(1).Do([&] {
            EXPECT_TRUE(page->reducerGroup->IsExpanded()) << "undo expanded it again";
            EXPECT_FALSE(page->unprojectionGroup->IsExpanded());
            // A loaded project's page opens with the saved states.
            const std::string path = folder.File("groups.ostprj");
            ASSERT_TRUE(project->SaveFile(View(Utf16(path))));
            const Qel::IntrusivePtr<Project> loaded = Qel::MakeCounted<Project>();
            ASSERT_TRUE(loaded->LoadFile(View(Utf16(path))));
            const auto footages = loaded->GetFootages().Snapshot();
            ASSERT_EQ(footages.Count(), 1u);
            const auto reopenedPage =
                Qel::MakeCounted<FootagePage>(Qel::IntrusivePtr<_2DFootage>(_2DFootage::CastFrom(footages[0].Get())));
            EXPECT_FALSE(reopenedPage->unprojectionGroup->IsExpanded());
            EXPECT_TRUE(reopenedPage->reducerGroup->IsExpanded());
        });
    });
}

} // namespace
