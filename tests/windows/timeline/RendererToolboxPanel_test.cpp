// The renderer switches clicked headless by the scripted input driver: what a new project shows,
// that each switch is one undo step and only the reducer switch makes the footages rebuild their
// reduced meshes, that undo and redo move the checks with the record, and that a saved and
// loaded project shows the alpha switches at their defaults.
#include "support/ToolboxTesting.h"

#include "projects/footage2d/Reducer.h"
#include "projects/model/FootageKinds.h"
#include "support/TempFolder.h"
#include "support/Utf16Text.h"

#include <thread>

namespace {

using namespace Ostrel::Projects;
using Ostrel::Windows::Controls::CustomCheck;
using Qel::IntrusivePtr;
using TestSupport::PressRedo;
using TestSupport::PressUndo;

struct RendererSwitches : TestSupport::ToolboxTest {
    std::vector<CustomCheck*> Rows() const
    {
        const auto* p = RendererPanel();
        return {p->zTestCheck.Get(), p->alphaTestCheck.Get(), p->alphaBlendCheck.Get(), p->reducerCheck.Get()};
    }
    std::vector<bool> Checked() const
    {
        std::vector<bool> out;
        for (CustomCheck* row : Rows())
            out.push_back(row->check->IsChecked());
        return out;
    }
    static std::vector<bool> Stored(const RendererToolboxProperty& r)
    {
        return {r.isEnableZTest, r.isEnableAlphaTest, r.isEnableAlphaBlend, r.isEnableReducer};
    }
    void Click(CustomCheck* row) { script.PointAt(row->check.Get()).Click().Frames(2); }

    TestSupport::NoticeLog notices;
    void ListenToRecord()
    {
        renderer->PropertyChanged.Connect(&notices, &TestSupport::NoticeLog::OnChanged<RendererToolbox>);
    }
};

TEST_F(RendererSwitches, ANewProjectShowsZTestAndAlphaBlendOn)
{
    Run([&] {
        script.Do([&] {
            EXPECT_EQ(Checked(), (std::vector<bool>{true, false, true, false}));
            std::vector<std::string> labels;
            for (CustomCheck* row : Rows())
                labels.push_back(TestSupport::Narrow(row->label->GetText()));
            EXPECT_EQ(labels, (std::vector<std::string>{"Z test", "Alpha test", "Alpha blend", "Reducer"}));
            EXPECT_EQ(TestSupport::TitleOf(RendererPanel()->group.Get()), "Renderer");
        });
    });
}

// Each switch, clicked on and off again: two steps, the record and the check following.
TEST_F(RendererSwitches, EachSwitchIsOneStepAndTheRecordFollowsIt)
{
    ListenToRecord();
    Run([&] {
        for (size_t i = 0; i < 4; ++i) {
            Click(Rows()[i]);
            script.Do([&, i] {
                std::vector<bool> expected = {true, false, true, false};
                expected[i] = !expected[i];
                EXPECT_EQ(Checked(), expected) << "switch " << i;
                EXPECT_EQ(Stored(renderer->GetProperty()), expected) << "switch " << i;
                EXPECT_EQ(History().GetUndoCount(), 2 * i + 1) << "switch " << i;
            });
            Click(Rows()[i]);
            script.Do([&, i] {
                EXPECT_EQ(Stored(renderer->GetProperty()), (std::vector<bool>{true, false, true, false}));
                EXPECT_EQ(History().GetUndoCount(), 2 * i + 2) << "switch " << i;
            });
        }
    });
    ASSERT_EQ(notices.entries.size(), 8u);
    for (const auto& entry : notices.entries) {
        EXPECT_EQ(entry.sender, RendererPanel());
        EXPECT_EQ(entry.thread, std::this_thread::get_id());
    }
}

struct ReducerRefresh : RendererSwitches {
    std::vector<IntrusivePtr<_2DFootage>> footages;
    void SetUp() override
    {
        RendererSwitches::SetUp();
        for (int i = 0; i < 2; ++i)
            footages.push_back(project->AddFootageToActiveComposite(nullptr, nullptr, nullptr));
        project->AddFootageSet(nullptr, nullptr);
        Invalidations();
        History().Clear();
    }
    // Whether each reducer was invalidated since the last call (its dirty bit, taken here).
    std::vector<int> Invalidations()
    {
        std::vector<int> out;
        for (const IntrusivePtr<_2DFootage>& footage : footages) {
            const IntrusivePtr<_2DFootage::Reducer> reducer = footage->GetReducer();
            Qel::Threading::ScopedLock lock(reducer->GetMutex());
            out.push_back((reducer->dirtyFlags & 1) != 0 ? 1 : 0);
            reducer->dirtyFlags = 0;
        }
        return out;
    }
};

TEST_F(ReducerRefresh, OnlyTheReducerSwitchRebuildsEveryFootage)
{
    Run([&] {
        Click(RendererPanel()->zTestCheck.Get());
        script.Do([&] {
            EXPECT_FALSE(renderer->GetProperty().isEnableZTest) << "the click arrived";
            EXPECT_EQ(History().GetUndoCount(), 1u);
            EXPECT_EQ(Invalidations(), (std::vector<int>{0, 0}));
        });
        Click(RendererPanel()->reducerCheck.Get());
        script.Do([&] {
            EXPECT_TRUE(renderer->GetProperty().isEnableReducer);
            EXPECT_EQ(History().GetUndoCount(), 2u);
            EXPECT_EQ(Invalidations(), (std::vector<int>{1, 1}));
            EXPECT_EQ(renderer->GetPendingFlags(), 0u) << "the refresh has run";
        });
        script.Frames(3).Do([&] { EXPECT_EQ(Invalidations(), (std::vector<int>{0, 0})) << "once only"; });
    });
}

// The panel follows the record's notices that it did not cause: undo and redo move the check.
TEST_F(RendererSwitches, UndoAndRedoOfASwitchMoveItsCheck)
{
    ListenToRecord();
    Run([&] {
        Click(RendererPanel()->alphaTestCheck.Get());
        script.Do([&] {
            EXPECT_TRUE(RendererPanel()->alphaTestCheck->check->IsChecked());
            ASSERT_TRUE(PressUndo(History()));
        });
        script.Frames(1).Do([&] {
            EXPECT_FALSE(renderer->GetProperty().isEnableAlphaTest);
            EXPECT_FALSE(RendererPanel()->alphaTestCheck->check->IsChecked());
            ASSERT_TRUE(PressRedo(History()));
        });
        script.Frames(1).Do([&] {
            EXPECT_TRUE(renderer->GetProperty().isEnableAlphaTest);
            EXPECT_TRUE(RendererPanel()->alphaTestCheck->check->IsChecked());
        });
    });
    ASSERT_EQ(notices.entries.size(), 3u);
    EXPECT_EQ(notices.entries[0].sender, RendererPanel());
    EXPECT_EQ(notices.entries[1].sender, nullptr);
    EXPECT_EQ(notices.entries[2].sender, nullptr);
    for (const auto& entry : notices.entries)
        EXPECT_EQ(entry.thread, std::this_thread::get_id());
}

// Only the depth test and the reducer are saved: a loaded project, shown by a new toolbox window
// as the main window builds one after a load, has the alpha switches at their defaults.
TEST_F(RendererSwitches, AfterSaveAndLoadTheAlphaSwitchesAreAtTheirDefaults)
{
    TestSupport::TempFolder folder;
    const std::u16string path = TestSupport::Utf16(folder.File("switches.ostprj"));
    Run([&] {
        for (CustomCheck* row : Rows())
            Click(row);
        script.Do([&] {
            ASSERT_EQ(Stored(renderer->GetProperty()), (std::vector<bool>{false, true, false, true}));
            ASSERT_TRUE(project->SaveFile(TestSupport::View(path)));
            ASSERT_TRUE(project->LoadFile(TestSupport::View(path)));
            EXPECT_EQ(Stored(project->GetToolbox()->GetRendererToolbox()->GetProperty()),
                      (std::vector<bool>{false, false, true, true}));
            window->RemoveFromParent();
            window = Qel::MakeCounted<ToolboxWindow>(project);
            holder->InsertChild(0xFFFFFFFFu, window);
        });
        script.Frames(1).Do([&] { EXPECT_EQ(Checked(), (std::vector<bool>{false, false, true, true})); });
    });
}

} // namespace
