// The explorer's footage list following the model: rows of nested folders, 2D footages with
// their layer rows and the other kinds in array order; footages and layers added, erased, moved
// and renamed in the model, by undo and redo included; the layer rows' check boxes; and the left
// click that selects the composite's and the footage's current layer and shows properties.
#include "support/ExplorerListTesting.h"

#include "support/ProjectFiles.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::ClickTarget;
using TestSupport::ExplorerListTest;
using TestSupport::FootageArray;
using TestSupport::FootageList;
using TestSupport::LayerRow;
using TestSupport::Shape;
using TestSupport::View;
using TestSupport::Utf16;
using Zorbel::Windows::RootWindow;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::Controls::TreeElement;
using Zorbel::Windows::Controls::TreeFolder;

IntrusivePtr<_2DFootage> As2D(const FootagePtr& footage) { return IntrusivePtr<_2DFootage>(_2DFootage::CastFrom(footage.Get())); }

struct FootageListTest : ExplorerListTest {
    Ptr<FootageList> list;

    void TearDown() override
    {
        list.Reset();
        ExplorerListTest::TearDown();
    }
    TreeElement* RowOf(const FootagePtr& footage) { return list->FindFootageRow(footage.Get()); }
    LayerRow* RowOf(const _2DFootage::LayerPtr& layer) { return list->FindLayerRow(layer.Get()); }
};

// A folder "A" holding a 2D footage "F" (two layers) and a folder "B" holding a 3D footage "T";
// then a movie "M" and a sound "S" at the top level.
struct NestedProject {
    FootagePtr a, f, b, t, m, s;
    explicit NestedProject(Project& project)
    {
        a = TestSupport::AddFootage<FootageSet>(project, "A");
        f = TestSupport::AddFootage<_2DFootage>(project, "F", a.Get());
        b = TestSupport::AddFootage<FootageSet>(project, "B", a.Get());
        t = TestSupport::AddFootage<_3DFootage>(project, "T", b.Get());
        m = TestSupport::AddFootage<MovieFootage>(project, "M");
        s = TestSupport::AddFootage<SoundFootage>(project, "S");
        As2D(f)->AddLayer()->SetName(u"second");
        As2D(f)->GetLayers().At(0)->SetName(u"first");
    }
};

TEST_F(FootageListTest, NestedFoldersShowEachFolderBeforeItsContentsInArrayOrder)
{
    NestedProject p(*project);
    // A layer switched off shows an empty box.
    const auto second = As2D(p.f)->GetLayers().At(1);
    auto record = second->GetProperty();
    record.isEnable = false;
    second->SetProperty(record, nullptr);
    script.Run([&](RootWindow& root) { list = MakeList<FootageList>(root); });
    EXPECT_EQ(Shape(list.Get()), "A[F[first+ second-] B[T]] M S");
    // Every row is bound both ways: its key holds the object, which points back at it.
    for (const FootagePtr& footage : {p.a, p.f, p.b, p.t, p.m, p.s}) {
        TreeElement* row = RowOf(footage);
        ASSERT_TRUE(row) << TestSupport::Utf8(footage->GetDisplayName().View());
        EXPECT_EQ(row->bindKey.key, FootageList::kFootageRow);
        EXPECT_EQ(footage->GetViewLink(), row);
        EXPECT_EQ(row->kind, reinterpret_cast<uintptr_t>(footage->GetTypeId()));
    }
    for (const auto& layer : As2D(p.f)->GetLayers().Snapshot()) {
        LayerRow* row = RowOf(layer);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->bindKey.key, FootageList::kLayerRow);
        EXPECT_EQ(layer->GetTreeItem(), row);
    }
    EXPECT_EQ(list->CountListenedFootages(), 1u);
}

TEST_F(FootageListTest, AnUnnamedFootageAndLayerShowTheModelsFallbackNames)
{
    const FootagePtr f = TestSupport::AddFootage<_2DFootage>(*project, nullptr);
    script.Run([&](RootWindow& root) { list = MakeList<FootageList>(root); });
    EXPECT_EQ(Shape(list.Get()), TestSupport::Utf8(f->GetDisplayName().View()) + "[(Layer)+]");
}

// Each step changes the model in a way the list did not cause; the rows follow, and the model
// keeps exactly what the step made (nothing erased or duplicated on the way).
TEST_F(FootageListTest, RowsFollowAddsErasesMovesAndRenamesByUndoAndRedo)
{
    NestedProject p(*project);
    script.Run([&](RootWindow& root) { list = MakeList<FootageList>(root); });
    ASSERT_EQ(Shape(list.Get()), "A[F[first+ second+] B[T]] M S");
    History().Clear();
    const std::string start = FootageArray(*project);

    struct Step {
        const char* what;
        std::function<void()> change;
        const char* shape;
    };
    _2DFootage::LayerPtr third;
    FootagePtr g;
    const std::vector<Step> steps = {
        {"a footage added", [&] { g = TestSupport::AddFootage<_2DFootage>(*project, nullptr); },
         "A[F[first+ second+] B[T]] M S (Footage)[(Layer)+]"},
        {"a footage renamed", [&] { g->SetName(u"G"); }, "A[F[first+ second+] B[T]] M S G[(Layer)+]"},
        {"a layer added", [&] { third = As2D(p.f)->AddLayer(); },
         "A[F[first+ second+ (Layer)+] B[T]] M S G[(Layer)+]"},
        {"a layer renamed", [&] { third->SetName(u"third"); }, "A[F[first+ second+ third+] B[T]] M S G[(Layer)+]"},
        {"a layer moved first", [&] { As2D(p.f)->MoveLayer(third, As2D(p.f)->GetLayers().At(0), nullptr); },
         "A[F[third+ first+ second+] B[T]] M S G[(Layer)+]"},
        {"a layer erased", [&] { As2D(p.f)->EraseLayer(As2D(p.f)->GetLayers().At(1), nullptr); },
         "A[F[third+ second+] B[T]] M S G[(Layer)+]"},
        {"a footage moved into a folder", [&] { project->MoveFootage(g.Get(), p.b.Get(), p.t.Get(), nullptr); },
         "A[F[third+ second+] B[G[(Layer)+] T]] M S"},
        {"a folder renamed", [&] { p.b->SetName(u"Bee"); }, "A[F[third+ second+] Bee[G[(Layer)+] T]] M S"},
        {"a movie footage renamed keeps its label", [&] { p.m->SetName(u"Em"); },
         "A[F[third+ second+] Bee[G[(Layer)+] T]] M S"},
        {"a folder erased with its contents", [&] { project->EraseFootage(p.b.Get(), nullptr); },
         "A[F[third+ second+]] M S"},
    };
    std::vector<std::string> after;
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(Shape(list.Get()), step.shape) << step.what;
        after.push_back(FootageArray(*project));
    }
    // Undo walks back through every shape, redo forward again; the model's array matches the
    // one each step left.
    for (size_t i = steps.size(); i-- > 0;) {
        ASSERT_TRUE(TestSupport::PressUndo(History())) << steps[i].what;
        const std::string expected = i == 0 ? "A[F[first+ second+] B[T]] M S" : steps[i - 1].shape;
        EXPECT_EQ(Shape(list.Get()), expected) << "undo of " << steps[i].what;
        EXPECT_EQ(FootageArray(*project), i == 0 ? start : after[i - 1]) << "undo of " << steps[i].what;
    }
    for (size_t i = 0; i < steps.size(); ++i) {
        ASSERT_TRUE(TestSupport::PressRedo(History())) << steps[i].what;
        EXPECT_EQ(Shape(list.Get()), steps[i].shape) << "redo of " << steps[i].what;
        EXPECT_EQ(FootageArray(*project), after[i]) << "redo of " << steps[i].what;
    }
}

TEST_F(FootageListTest, UncheckingALayerIsOneStepThatRebuildsTheFootageAndUndoTicksTheBoxAgain)
{
    const FootagePtr f = TestSupport::AddFootage<_2DFootage>(*project, "F");
    const _2DFootage::LayerPtr layer = As2D(f)->GetLayers().At(0);
    TestSupport::SenderLog notices;
    TestSupport::Listener<_2DFootage::Layer&, const void*> listener([&](_2DFootage::Layer&, const void* sender) { notices.Note(sender); });
    listener.ListenTo(layer->PropertyChanged);
    LayerRow* row = nullptr;
    bool dirtyAfterClick = false, dirtyAfterUndo = false;
    uint32_t stepsAfterClick = 0;
    script.Run([&](RootWindow& root) {
        list = MakeList<FootageList>(root);
        row = RowOf(layer);
        ASSERT_TRUE(row && row->GetCheck());
        static_cast<TreeFolder*>(RowOf(f))->Expand();
        History().Clear();
        layer->TakeDirty();
        script.Frames(1).PointAt(row->GetCheck()->GetBox()).Click().Frames(2).Do([&] {
            stepsAfterClick = History().GetUndoCount();
            dirtyAfterClick = layer->TakeDirty();
        });
        script.Do([&] {
            EXPECT_TRUE(TestSupport::PressUndo(History()));
            dirtyAfterUndo = layer->TakeDirty();
        });
    });
    EXPECT_EQ(stepsAfterClick, 1u);
    EXPECT_TRUE(dirtyAfterClick) << "the footage is rebuilt without the layer";
    EXPECT_TRUE(dirtyAfterUndo) << "and with it again";
    EXPECT_TRUE(layer->GetProperty().isEnable);
    EXPECT_TRUE(row->GetCheck()->IsChecked());
    ASSERT_EQ(notices.senders.size(), 2u);
    EXPECT_EQ(notices.senders[0], row) << "the click's change comes from the row";
    EXPECT_EQ(notices.senders[1], nullptr) << "undo has no sender";
    EXPECT_TRUE(notices.AllOn(mainThread));
}

// Two footages shown by two layers of the current composite; the composite's current layer is
// the second footage's.
struct ClickProject {
    FootagePtr f1, f2, folder;
    CompositePtr composite;
    explicit ClickProject(Project& project)
    {
        f1 = TestSupport::AddFootage<_2DFootage>(project, "F1");
        As2D(f1)->AddLayer()->SetName(u"L2");
        f2 = TestSupport::AddFootage<_2DFootage>(project, "F2");
        folder = TestSupport::AddFootage<FootageSet>(project, "D");
        composite = project.GetActiveComposite();
        composite->SetCurrentLayer(composite->GetLayers().At(1));
        As2D(f1)->SetCurrentLayer(As2D(f1)->GetLayers().At(0));
    }
};

TEST_F(FootageListTest, ALeftClickOnALayerRowMakesItCurrentAndRecordsNothing)
{
    ClickProject p(*project);
    const _2DFootage::LayerPtr clicked = As2D(p.f1)->GetLayers().At(1);
    TestSupport::SenderLog notices;
    TestSupport::Listener<_2DFootage&, const _2DFootage::LayerPtr&, const void*> listener(
        [&](_2DFootage&, const _2DFootage::LayerPtr& layer, const void* sender) {
            EXPECT_EQ(layer, clicked);
            notices.Note(sender);
        });
    listener.ListenTo(As2D(p.f1)->currentLayerEvent);
    History().Clear();
    script.Run([&](RootWindow& root) {
        list = MakeList<FootageList>(root);
        static_cast<TreeFolder*>(RowOf(p.f1))->Expand();
        script.Frames(2).PointAt(ClickTarget(RowOf(clicked))).Click().Frames(2);
    });
    EXPECT_EQ(p.composite->GetCurrentLayer(), p.composite->GetLayers().At(0)) << "the layer that shows F1";
    EXPECT_EQ(As2D(p.f1)->GetCurrentLayer(), clicked);
    EXPECT_EQ(History().GetUndoCount(), 0u);
    EXPECT_FALSE(History().IsModified());
    ASSERT_EQ(notices.senders.size(), 1u);
    EXPECT_EQ(notices.senders[0], nullptr);
    EXPECT_TRUE(notices.AllOn(mainThread));
}

TEST_F(FootageListTest, InTheExplorerAClickShowsTheFootagePanelAndAFolderHidesIt)
{
    ClickProject p(*project);
    Ptr<Ostrel::Windows::ExplorerWindow> explorer;
    std::vector<bool> shown;
    script.Run([&](RootWindow& root) {
        explorer = Qel::MakeCounted<Ostrel::Windows::ExplorerWindow>(project);
        MakeHolder(root)->InsertChild(0xFFFFFFFFu, explorer);
        list = explorer->footageList;
        ASSERT_TRUE(list);
        // The panel joins the tab's page under the list while it shows something.
        const auto note = [&] { shown.push_back(TestSupport::PageChildren(*explorer, Ostrel::Windows::ExplorerWindow::kFootageTab) == 2); };
        script.Frames(2).Do(note);
        script.PointAt(ClickTarget(RowOf(p.f2))).Click().Frames(2).Do(note);
        script.PointAt([&] { return ClickTarget(RowOf(p.folder)); }).Click().Frames(2).Do(note);
        script.PointAt([&] { return ClickTarget(RowOf(p.f1)); }).Click().Frames(2).Do(note);
    });
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false, true}));
    list.Reset();
    explorer.Reset();
}

// A damaged file's links: a 2D footage under a 3D footage, and a footage whose folder comes after
// it in the array. Neither gets a place, so the row made for it is not kept, and neither the
// footage nor its layers may point at it: a rename (which relabels the footage's row), a new
// layer and an erase reach nothing freed.
TEST_F(FootageListTest, AFootageWhoseParentHasNoFolderRowKeepsNoPointerToARow)
{
    const FootagePtr t = TestSupport::AddFootage<_3DFootage>(*project, "T");
    std::vector<FootagePtr> strays;
    const auto addStrays = [&] {
        strays.push_back(TestSupport::AddFootage<_2DFootage>(*project, "under T", t.Get()));
        const FootagePtr late(Qel::MakeCounted<FootageSet>(project.Get(), nullptr).Get());
        strays.push_back(TestSupport::AddFootage<_2DFootage>(*project, "before its folder", late.Get()));
        project->GetFootages().Insert(late, Project::FootageArray::kEnd, nullptr);
        late->SetName(u"Late");
    };
    // Before the list is built (its first pass), then while it follows the added events.
    addStrays();
    script.Run([&](RootWindow& root) { list = MakeList<FootageList>(root); });
    addStrays();
    ASSERT_EQ(strays.size(), 4u);
    for (const FootagePtr& stray : strays) {
        const std::string what = TestSupport::Utf8(stray->GetDisplayName().View());
        ASSERT_EQ(stray->GetViewLink(), nullptr) << what;
        for (const _2DFootage::LayerPtr& layer : As2D(stray)->GetLayers().Snapshot())
            ASSERT_EQ(layer->GetTreeItem(), nullptr) << what;
        stray->SetName(u"renamed");
        const _2DFootage::LayerPtr added = As2D(stray)->AddLayer();
        ASSERT_TRUE(added) << what;
        EXPECT_EQ(added->GetTreeItem(), nullptr) << what;
        EXPECT_EQ(RowOf(stray), nullptr) << what;
    }
    EXPECT_EQ(Shape(list.Get()), "T Late Late");
    project->EraseFootage(strays[0].Get(), nullptr);
    EXPECT_EQ(Shape(list.Get()), "T Late Late");
}

TEST_F(FootageListTest, APastedLayerRowsBoxFollowsUndoAndRedoOfTheLayersSwitch)
{
    const FootagePtr f1 = TestSupport::AddFootage<_2DFootage>(*project, "F1");
    const FootagePtr f2 = TestSupport::AddFootage<_2DFootage>(*project, "F2");
    _2DFootage::LayerPtr copy;
    script.Run([&](RootWindow& root) {
        list = MakeList<FootageList>(root);
        static_cast<TreeFolder*>(RowOf(f2))->Expand();
        list->Select(RowOf(As2D(f1)->GetLayers().At(0)));
        list->Copy();
        list->Select(RowOf(f2));
        ASSERT_TRUE(list->Paste());
    });
    ASSERT_EQ(As2D(f2)->GetLayers().GetCount(), 2u);
    copy = As2D(f2)->GetLayers().At(1);
    LayerRow* row = RowOf(copy);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->GetLayer(), copy.Get()) << "bound like a built row";
    History().Clear();
    auto record = copy->GetProperty();
    record.isEnable = false;
    copy->SetProperty(record, nullptr);
    EXPECT_FALSE(row->GetCheck()->IsChecked());
    ASSERT_TRUE(TestSupport::PressUndo(History()));
    EXPECT_TRUE(row->GetCheck()->IsChecked());
    ASSERT_TRUE(TestSupport::PressRedo(History()));
    EXPECT_FALSE(row->GetCheck()->IsChecked());
}

} // namespace
