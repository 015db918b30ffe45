// The footage list changing the model, driven headless by the scripted input driver: "Add
// footage" and "Add layer" from the popups, renaming in place (commit by clicking elsewhere, Esc,
// the same text), popup commands on the selection, erase, copy and paste, cut and paste, dragging
// a layer to another 2D footage, and the drops that the placement rule refuses.
#include "support/ExplorerListTesting.h"

#include "framework/widgets/PopupEdit.h"
#include "support/ProjectFiles.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::ClickTarget;
using TestSupport::ExplorerListTest;
using TestSupport::FootageArray;
using TestSupport::FootageList;
using TestSupport::LayerRow;
using TestSupport::PopupItems;
using TestSupport::Shape;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::RootWindow;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::Controls::List;
using Zorbel::Windows::Controls::TreeElement;
using Zorbel::Windows::Controls::TreeFolder;
using Items = std::vector<uint32_t>;

constexpr uint8_t kEscape = 0x1B, kEnd = 0x23;

IntrusivePtr<_2DFootage> As2D(const FootagePtr& footage) { return IntrusivePtr<_2DFootage>(_2DFootage::CastFrom(footage.Get())); }

// A folder "D", a 2D footage "F1" with layers "a" and "b", a 2D footage "F2" with layer "c", a
// 3D "T", a movie "M" and a sound "S", every folder row open. The history starts empty.
struct EditsTest : ExplorerListTest {
    Ptr<FootageList> list;
    FootagePtr d, f1, f2, t, m, s;

    void SetUp() override
    {
        ExplorerListTest::SetUp();
        d = TestSupport::AddFootage<FootageSet>(*project, "D");
        f1 = TestSupport::AddFootage<_2DFootage>(*project, "F1");
        As2D(f1)->GetLayers().At(0)->SetName(u"a");
        As2D(f1)->AddLayer()->SetName(u"b");
        f2 = TestSupport::AddFootage<_2DFootage>(*project, "F2");
        As2D(f2)->GetLayers().At(0)->SetName(u"c");
        t = TestSupport::AddFootage<_3DFootage>(*project, "T");
        m = TestSupport::AddFootage<MovieFootage>(*project, "M");
        s = TestSupport::AddFootage<SoundFootage>(*project, "S");
        History().Clear();
    }
    void TearDown() override
    {
        list.Reset();
        ExplorerListTest::TearDown();
    }
    // Builds the list with every folder row open; call inside Run.
    void Build(RootWindow& root)
    {
        // Modifier keys with the mouse would move the camera.
        Zorbel::GetFrameState().cameraNavigation = false;
        list = MakeList<FootageList>(root);
        for (const FootagePtr& footage : {d, f1, f2})
            static_cast<TreeFolder*>(Row(footage))->Expand();
        script.Frames(2);
    }
    TreeElement* Row(const FootagePtr& footage) { return list->FindFootageRow(footage.Get()); }
    LayerRow* Row(const _2DFootage::LayerPtr& layer) { return list->FindLayerRow(layer.Get()); }
    _2DFootage::LayerPtr LayerOf(const FootagePtr& footage, uint32_t i) { return As2D(footage)->GetLayers().At(i); }
    std::function<List*()> Popup()
    {
        return [this] { return list->GetPopup(); };
    }
    // The rename editor open on row, or null.
    static Zorbel::Windows::Controls::PopupEdit* EditorOn(TreeElement* row)
    {
        const Zorbel::Windows::WindowPtr label = row ? row->GetLabelWindow() : Zorbel::Windows::WindowPtr();
        for (uint32_t i = 0; label && i < label->ChildCount(); ++i)
            if (auto* edit = WindowCast<Zorbel::Windows::Controls::PopupEdit>(label->ChildAt(i)))
                return edit;
        return nullptr;
    }
    std::string Selection()
    {
        std::string out;
        for (TreeElement* row : list->GetRows())
            if (row->IsSelected())
                out += (out.empty() ? "" : " ") + TestSupport::RowLabel(row);
        return out + " cur " + (list->GetCurrent() ? TestSupport::RowLabel(list->GetCurrent()) : "-");
    }
};

TEST_F(EditsTest, AddFootageAddsAnUnnamed2DFootageWithALayerAndAKeyedLayerUndoneByOneCtrlZ)
{
    const CompositePtr composite = project->GetActiveComposite();
    const uint32_t compositeLayers = composite->GetLayers().GetCount();
    const std::string before = FootageArray(*project);
    TestSupport::SenderLog notices;
    FootagePtr added;
    TestSupport::Listener<Project&, const FootagePtr&, const void*> listener([&](Project&, const FootagePtr& f, const void* sender) {
        added = f;
        notices.Note(sender);
    });
    listener.ListenTo(project->OnFootageAdded);
    Items offered;
    script.Run([&](RootWindow& root) {
        Build(root);
        // Below the rows: the list's own background.
        script.PointAt(list->GetViewport()).Click(1).Frames(2).Do([&] { offered = PopupItems(list->GetPopup()); });
        ChooseItem(FootageList::kAddFootage, Popup());
    });
    EXPECT_EQ(offered, Items{FootageList::kAddFootage});
    ASSERT_TRUE(added);
    EXPECT_EQ(FootageArray(*project), before + " " + TestSupport::Utf8(added->GetDisplayName().View()) + "#1");
    EXPECT_TRUE(added->GetName().IsEmpty());
    ASSERT_EQ(composite->GetLayers().GetCount(), compositeLayers + 1);
    const LayerPtr shown = composite->GetLayers().At(compositeLayers);
    EXPECT_EQ(shown->GetBindFootage(), added);
    EXPECT_TRUE(shown->FindFrameAtTime(0)) << "a key at frame 0";
    EXPECT_EQ(Shape(Row(added)->GetClientWindow()), "(Layer)+");
    ASSERT_EQ(notices.senders.size(), 1u);
    EXPECT_EQ(notices.senders[0], nullptr);
    EXPECT_TRUE(notices.AllOn(mainThread));

    ASSERT_TRUE(TestSupport::PressUndo(History()));
    EXPECT_EQ(FootageArray(*project), before);
    EXPECT_EQ(composite->GetLayers().GetCount(), compositeLayers);
    EXPECT_EQ(Row(added), nullptr);
    EXPECT_EQ(History().GetUndoCount(), 0u);
}

// A right click opens the row's popup and leaves the selection and the current row alone; only
// 2D footage rows offer "Add layer", which adds one in one step.
TEST_F(EditsTest, PopupsOfferAddLayerOn2DFootageRowsOnlyAndARightClickKeepsTheSelection)
{
    const Items footageItems{FootageList::kRename, FootageList::kCut, FootageList::kCopy, FootageList::kPaste,
                             FootageList::kErase};
    const Items footage2DItems{FootageList::kRename, FootageList::kAddLayer, FootageList::kCut, FootageList::kCopy,
                               FootageList::kPaste, FootageList::kErase};
    struct Case {
        const char* what;
        std::function<TreeElement*()> row;
        Items items;
    };
    const std::vector<Case> cases = {
        {"folder", [&] { return Row(d); }, footageItems},
        {"2D footage", [&] { return Row(f2); }, footage2DItems},
        {"3D footage", [&] { return Row(t); }, footageItems},
        {"movie footage", [&] { return Row(m); }, footageItems},
        {"sound footage", [&] { return Row(s); }, footageItems},
        {"layer", [&] { return static_cast<TreeElement*>(Row(LayerOf(f1, 1))); }, footageItems},
    };
    std::vector<Items> offered;
    std::vector<std::string> selections;
    script.Run([&](RootWindow& root) {
        Build(root);
        script.PointAt(ClickTarget(Row(m))).Click().Frames(2);
        for (const Case& c : cases) {
            script.PointAt(ClickTarget(c.row())).Click(1).Frames(2).Do([&] {
                offered.push_back(PopupItems(list->GetPopup()));
                selections.push_back(Selection());
            });
            script.Key(kEscape).Frames(2);
        }
        // "Add layer" on F2's row.
        script.PointAt(ClickTarget(Row(f2))).Click(1).Frames(2);
        ChooseItem(FootageList::kAddLayer, Popup());
    });
    ASSERT_EQ(offered.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(offered[i], cases[i].items) << cases[i].what;
        EXPECT_EQ(selections[i], "M cur M") << cases[i].what;
    }
    EXPECT_EQ(As2D(f2)->GetLayers().GetCount(), 2u);
    EXPECT_EQ(Shape(Row(f2)->GetClientWindow()), "c+ (Layer)+");
    EXPECT_EQ(History().GetUndoCount(), 1u);
}

TEST_F(EditsTest, RenamingCommitsOnAClickElsewhereKeepsTheNameOnEscAndRecordsTheSameText)
{
    TestSupport::SenderLog notices;
    std::vector<std::string> labels;
    TestSupport::Listener<Project&, const FootagePtr&, const void*> listener(
        [&](Project&, const FootagePtr& f, const void* sender) {
            if (f == f2)
                notices.Note(sender);
        });
    listener.ListenTo(project->OnFootageChanged);
    std::vector<uint32_t> steps;
    bool editorOpened = false;
    script.Run([&](RootWindow& root) {
        Build(root);
        const auto note = [&] {
            steps.push_back(History().GetUndoCount());
            labels.push_back(TestSupport::RowLabel(Row(f2)) + "/" + TestSupport::RowLabel(Row(LayerOf(f1, 0))));
        };
        // The same text: still a step.
        ChooseFromPopup([&] { return Row(f2); }, FootageList::kRename, Popup());
        script.Do([&] { editorOpened = EditorOn(Row(f2)) != nullptr; });
        script.PointAt(ClickTarget(Row(m))).Click().Frames(3).Do(note);
        // Esc: nothing.
        ChooseFromPopup([&] { return Row(f2); }, FootageList::kRename, Popup());
        script.Type("zz").Frames(1).Key(kEscape).Frames(3).Do(note);
        // Typed text, committed by clicking elsewhere.
        ChooseFromPopup([&] { return Row(f2); }, FootageList::kRename, Popup());
        script.Key(kEnd).Type("x").Frames(1).PointAt(ClickTarget(Row(m))).Click().Frames(3).Do(note);
        // A layer's name.
        ChooseFromPopup([&]() -> TreeElement* { return Row(LayerOf(f1, 0)); }, FootageList::kRename, Popup());
        script.Key(kEnd).Type("y").Frames(1).PointAt(ClickTarget(Row(m))).Click().Frames(3).Do(note);
    });
    EXPECT_TRUE(editorOpened);
    EXPECT_EQ(steps, (std::vector<uint32_t>{1, 1, 2, 3}));
    EXPECT_EQ(labels, (std::vector<std::string>{"F2/a", "F2/a", "F2x/a", "F2x/ay"}));
    EXPECT_EQ(TestSupport::Utf8(f2->GetName().View()), "F2x");
    EXPECT_EQ(TestSupport::Utf8(LayerOf(f1, 0)->GetName().View()), "ay");
    ASSERT_EQ(notices.senders.size(), 2u) << "the same text and the typed one";
    EXPECT_EQ(notices.senders, (std::vector<const void*>{nullptr, nullptr}));
    EXPECT_TRUE(notices.AllOn(mainThread));
    // Undo relabels.
    ASSERT_TRUE(TestSupport::PressUndo(History()));
    ASSERT_TRUE(TestSupport::PressUndo(History()));
    EXPECT_EQ(TestSupport::RowLabel(Row(f2)) + "/" + TestSupport::RowLabel(Row(LayerOf(f1, 0))), "F2/a");
}

// An undo that takes the renamed footage or layer away while its editor is open: the editor
// goes with the row, and the typed name is not recorded on what is no longer in the project
// (a step on it would also clear the redo that brings it back).
TEST_F(EditsTest, AnEditorWhoseFootageOrLayerIsErasedMeanwhileRecordsNothing)
{
    struct Case {
        const char* what;
        std::function<TreeElement*()> row;
        std::function<void()> erase;
        std::function<std::string()> name;
    };
    const _2DFootage::LayerPtr layer = LayerOf(f1, 1);
    const std::vector<Case> cases = {
        {"footage", [&] { return Row(f2); }, [&] { project->EraseFootage(f2.Get(), nullptr); },
         [&] { return TestSupport::Utf8(f2->GetName().View()); }},
        {"layer", [&]() -> TreeElement* { return Row(layer); }, [&] { As2D(f1)->EraseLayer(layer, nullptr); },
         [&] { return TestSupport::Utf8(layer->GetName().View()); }},
    };
    std::vector<bool> opened;
    std::vector<uint32_t> steps;
    script.Run([&](RootWindow& root) {
        Build(root);
        for (const Case& c : cases) {
            ChooseFromPopup(c.row, FootageList::kRename, Popup());
            script.Do([&] { opened.push_back(EditorOn(c.row()) != nullptr); });
            script.Key(kEnd).Type("x").Frames(1).Do(c.erase).Frames(3);
            script.PointAt([&] { return ClickTarget(Row(m)); }).Click().Frames(3).Do([&] { steps.push_back(History().GetUndoCount()); });
        }
    });
    EXPECT_EQ(opened, (std::vector<bool>{true, true}));
    EXPECT_EQ(steps, (std::vector<uint32_t>{1, 2})) << "the erasures only";
    EXPECT_EQ(cases[0].name(), "F2");
    EXPECT_EQ(cases[1].name(), "b");
}

TEST_F(EditsTest, PopupCommandsActOnTheSelectionNotOnTheClickedRow)
{
    script.Run([&](RootWindow& root) {
        Build(root);
        script.PointAt(ClickTarget(Row(t))).Click().Frames(2);
        ChooseFromPopup([&] { return Row(m); }, FootageList::kErase, Popup());
    });
    EXPECT_EQ(FootageArray(*project), "D F1#2 F2#1 M S");
    EXPECT_EQ(Shape(list.Get()), "D F1[a+ b+] F2[c+] M S");
    EXPECT_EQ(History().GetUndoCount(), 1u);
}

TEST_F(EditsTest, ErasingAFolderRemovesItsContentsInOneStep)
{
    // F2 and T into D first.
    project->MoveFootage(f2.Get(), d.Get(), nullptr, nullptr);
    project->MoveFootage(t.Get(), d.Get(), nullptr, nullptr);
    History().Clear();
    script.Run([&](RootWindow& root) {
        Build(root);
        script.Do([&] {
            ASSERT_EQ(FootageArray(*project), "D F1#2 M S F2<D#1 T<D") << "a folder's first footage goes last";
            ASSERT_EQ(Shape(list.Get()), "D[F2[c+] T] F1[a+ b+] M S");
            list->Select(Row(d));
            list->Erase();
        });
    });
    EXPECT_EQ(FootageArray(*project), "F1#2 M S");
    EXPECT_EQ(Shape(list.Get()), "F1[a+ b+] M S");
    EXPECT_EQ(History().GetUndoCount(), 1u);
    EXPECT_EQ(list->CountListenedFootages(), 1u) << "F2's layer events are left";
    ASSERT_TRUE(TestSupport::PressUndo(History()));
    EXPECT_EQ(FootageArray(*project), "D F1#2 M S F2<D#1 T<D");
    EXPECT_EQ(Shape(list.Get()), "D[F2[c+] T] F1[a+ b+] M S");
}

TEST_F(EditsTest, CopyAndPasteOfA2DFootageAddsOneCopyWithEachLayerOnceInOneStep)
{
    script.Run([&](RootWindow& root) {
        Build(root);
        // Through the keys: Ctrl+C on F1, Ctrl+V on M (beside it at the top level).
        script.PointAt(ClickTarget(Row(f1))).Click().Frames(1).Chord({Zorbel::Keys::kLeftControl}, 'C').Frames(1);
        script.PointAt(ClickTarget(Row(m))).Click().Frames(1).Chord({Zorbel::Keys::kLeftControl}, 'V').Frames(2);
    });
    EXPECT_EQ(FootageArray(*project), "D F1#2 F2#1 T F1#2 M S");
    EXPECT_EQ(Shape(list.Get()), "D F1[a+ b+] F2[c+] T F1[a+ b+] M S");
    EXPECT_EQ(History().GetUndoCount(), 1u) << "the copy records nothing, the paste one step";
    const FootagePtr copy = project->GetFootages().At(4);
    EXPECT_NE(copy, f1);
    EXPECT_EQ(copy->GetViewLink(), Row(copy));
    for (const _2DFootage::LayerPtr& layer : As2D(copy)->GetLayers().Snapshot())
        EXPECT_EQ(layer->GetTreeItem(), Row(layer));
    ASSERT_TRUE(TestSupport::PressUndo(History()));
    EXPECT_EQ(FootageArray(*project), "D F1#2 F2#1 T M S");
    EXPECT_EQ(Shape(list.Get()), "D F1[a+ b+] F2[c+] T M S");
}

// Rows the model refuses to take leave nothing behind: the list shows what the model holds. The
// rows come from another explorer's list (one kept by the clipboard), whose rows the list's own
// placement rules do not check against its own.
TEST_F(EditsTest, PastedRowsTheModelRefusesLeaveNoRowAndNoStep)
{
    const FootagePtr e = TestSupport::AddFootage<FootageSet>(*project, "E", d.Get());
    History().Clear();
    struct Case {
        const char* what;
        FootagePtr copied;
        std::function<void()> beforePaste;
        std::function<TreeElement*()> target;
    };
    const std::vector<Case> cases = {
        // A folder copied into its own subfolder would copy itself without end.
        {"a folder into its own subfolder", d, [] {}, [&] { return Row(e); }},
        // A footage erased after the copy has nothing left to copy from.
        {"a footage erased after the copy", t, [&] { project->EraseFootage(t.Get(), nullptr); }, [&] { return Row(m); }},
    };
    std::vector<std::string> before, after, rowsBefore, rowsAfter;
    std::vector<uint32_t> steps;
    script.Run([&](RootWindow& root) {
        Build(root);
        static_cast<TreeFolder*>(Row(e))->Expand();
        for (const Case& c : cases) {
            script.Frames(1).Do([&] {
                {
                    const auto other = Qel::MakeCounted<Ostrel::Windows::ExplorerWindow>(project);
                    ASSERT_TRUE(other && other->footageList);
                    other->footageList->Select(other->footageList->FindFootageRow(c.copied.Get()));
                    other->footageList->Copy();
                }
                ASSERT_TRUE(Zorbel::GetClipboardData());
                c.beforePaste();
                History().Clear();
            });
            script.Frames(2).Do([&] {
                before.push_back(FootageArray(*project));
                rowsBefore.push_back(Shape(list.Get()));
                list->Select(c.target());
                list->Paste();
            });
            script.Frames(2).Do([&] {
                after.push_back(FootageArray(*project));
                rowsAfter.push_back(Shape(list.Get()));
                steps.push_back(History().GetUndoCount());
            });
        }
    });
    ASSERT_EQ(after.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(after[i], before[i]);
        EXPECT_EQ(rowsAfter[i], rowsBefore[i]);
        EXPECT_EQ(steps[i], 0u);
    }
}

TEST_F(EditsTest, CutAndPasteIntoAFolderMovesTheFootageInOneStep)
{
    IFootage* const original = f2.Get();
    script.Run([&](RootWindow& root) {
        Build(root);
        script.Do([&] {
            list->Select(Row(f2));
            list->Cut();
            list->Select(Row(d));
            EXPECT_TRUE(list->Paste());
        });
    });
    EXPECT_EQ(FootageArray(*project), "D F1#2 T M S F2<D#1") << "a folder's first footage goes last";
    EXPECT_EQ(Shape(list.Get()), "D[F2[c+]] F1[a+ b+] T M S");
    EXPECT_EQ(project->GetFootages().At(5).Get(), original) << "moved, not copied";
    EXPECT_EQ(History().GetUndoCount(), 1u);
    ASSERT_TRUE(TestSupport::PressUndo(History()));
    EXPECT_EQ(FootageArray(*project), "D F1#2 F2#1 T M S");
    EXPECT_EQ(Shape(list.Get()), "D F1[a+ b+] F2[c+] T M S");
}

TEST_F(EditsTest, DraggingALayerOntoAnother2DFootageMovesItInTwoStepsAndItsRowStaysBound)
{
    const _2DFootage::LayerPtr dragged = LayerOf(f1, 0);
    LayerRow* row = nullptr;
    script.Run([&](RootWindow& root) {
        Build(root);
        row = Row(dragged);
        script.PointAt(ClickTarget(row)).Press().Frames(1).PointAt(ClickTarget(Row(LayerOf(f1, 1)))).Frames(1);
        script.PointAt(ClickTarget(Row(f2))).Frames(1).Release().Frames(2);
    });
    EXPECT_EQ(FootageArray(*project), "D F1#1 F2#2 T M S");
    EXPECT_EQ(Shape(list.Get()), "D F1[b+] F2[c+ a+] T M S");
    EXPECT_EQ(History().GetUndoCount(), 2u) << "the copy's add and the source's erase";
    const _2DFootage::LayerPtr moved = LayerOf(f2, 1);
    EXPECT_EQ(row->GetLayer(), moved.Get()) << "the dragged row stands for the copy";
    EXPECT_EQ(moved->GetTreeItem(), row);
    EXPECT_EQ(dragged->GetTreeItem(), nullptr);
    // Bound like a built row: its box follows the copy.
    auto record = moved->GetProperty();
    record.isEnable = false;
    moved->SetProperty(record, nullptr);
    EXPECT_FALSE(row->GetCheck()->IsChecked());
}

// The explorer before this one had a row copied, so the clipboard keeps its footage list: that
// list no longer follows the project once its explorer is gone. Were it still listening (first,
// being the older listener), it would take the copy's layer from the dragged row and leave the
// source layer in place: a duplicate in the model.
TEST_F(EditsTest, AListKeptByTheClipboardPastItsExplorerLeavesALayerDragToTheNewList)
{
    const _2DFootage::LayerPtr dragged = LayerOf(f1, 0);
    const std::vector<uint32_t> baseline = {As2D(f1)->layerAddedEvent.Count(), dragged->PropertyChanged.Count()};
    std::vector<uint32_t> whileKept;
    LayerRow* row = nullptr;
    script.Run([&](RootWindow& root) {
        {
            const auto old = Qel::MakeCounted<Ostrel::Windows::ExplorerWindow>(project);
            ASSERT_TRUE(old && old->footageList);
            old->footageList->Select(old->footageList->FindFootageRow(t.Get()));
            old->footageList->Copy();
        }
        ASSERT_TRUE(Zorbel::GetClipboardData()) << "the payload keeps the old list";
        whileKept = {As2D(f1)->layerAddedEvent.Count(), dragged->PropertyChanged.Count()};
        Build(root);
        row = Row(dragged);
        script.PointAt(ClickTarget(row)).Press().Frames(1).PointAt(ClickTarget(Row(LayerOf(f1, 1)))).Frames(1);
        script.PointAt(ClickTarget(Row(f2))).Frames(1).Release().Frames(2);
    });
    EXPECT_EQ(whileKept, baseline) << "the old list left the footages and layers";
    EXPECT_EQ(FootageArray(*project), "D F1#1 F2#2 T M S");
    EXPECT_EQ(Shape(list.Get()), "D F1[b+] F2[c+ a+] T M S");
    EXPECT_EQ(History().GetUndoCount(), 2u);
    const _2DFootage::LayerPtr moved = LayerOf(f2, 1);
    EXPECT_EQ(row->GetLayer(), moved.Get());
    EXPECT_EQ(moved->GetTreeItem(), row);
    // Undo of both steps brings the layer back to F1 and takes the copy out of F2.
    ASSERT_TRUE(TestSupport::PressUndo(History()));
    ASSERT_TRUE(TestSupport::PressUndo(History()));
    EXPECT_EQ(FootageArray(*project), "D F1#2 F2#1 T M S");
    EXPECT_EQ(Shape(list.Get()), "D F1[a+ b+] F2[c+] T M S");
}

// Within one footage a dragged layer moves before the layer it is dropped on (one step); a
// footage dropped on a 2D footage row lands beside it at that row's level (one step).
TEST_F(EditsTest, DraggingReordersLayersAndPutsAFootageBesideA2DFootage)
{
    std::vector<std::string> shapes;
    script.Run([&](RootWindow& root) {
        Build(root);
        const auto note = [&] { shapes.push_back(Shape(list.Get()) + " / " + FootageArray(*project)); };
        script.PointAt(ClickTarget(Row(LayerOf(f1, 1)))).Press().Frames(1).PointAt(ClickTarget(Row(f1))).Frames(1);
        script.PointAt(ClickTarget(Row(LayerOf(f1, 0)))).Frames(1).Release().Frames(2).Do(note);
        script.Frames(20).PointAt(ClickTarget(Row(s))).Press().Frames(1).PointAt(ClickTarget(Row(m))).Frames(1);
        script.PointAt(ClickTarget(Row(f2))).Frames(1).Release().Frames(2).Do(note);
    });
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0], "D F1[b+ a+] F2[c+] T M S / D F1#2 F2#1 T M S");
    EXPECT_EQ(shapes[1], "D F1[b+ a+] S F2[c+] T M / D F1#2 S F2#1 T M");
    EXPECT_EQ(History().GetUndoCount(), 2u);
}

TEST_F(EditsTest, ErasingTheCurrentLayerMakesAnotherOneCurrent)
{
    As2D(f1)->SetCurrentLayer(LayerOf(f1, 0));
    const _2DFootage::LayerPtr other = LayerOf(f1, 1);
    script.Run([&](RootWindow& root) {
        Build(root);
        script.PointAt(ClickTarget(Row(LayerOf(f1, 0)))).Click().Frames(1).Key(0x2E).Frames(2);
    });
    EXPECT_EQ(As2D(f1)->GetLayers().GetCount(), 1u);
    EXPECT_EQ(As2D(f1)->GetCurrentLayer(), other);
    EXPECT_EQ(Shape(list.Get()), "D F1[b+] F2[c+] T M S");
    EXPECT_EQ(History().GetUndoCount(), 1u);
    ASSERT_TRUE(TestSupport::PressUndo(History()));
    EXPECT_EQ(Shape(list.Get()), "D F1[a+ b+] F2[c+] T M S");
}

// Each drop is refused: the model, the history and the rows stay as they were, though the drag
// reached the list.
TEST_F(EditsTest, DropsOfLayersOutside2DFootagesAndOfMixedRowsAreRefused)
{
    struct Case {
        const char* what;
        std::function<void()> drag;
    };
    const std::string model = FootageArray(*project);
    std::vector<std::string> dragging;
    const auto noteDrag = [&] {
        dragging.push_back(list->GetRoot() && list->GetRoot()->dragSource == list.Get() ? "dragging" : "idle");
    };
    const std::vector<Case> cases = {
        {"a layer onto the top level",
         [&] {
             script.PointAt(ClickTarget(Row(LayerOf(f1, 0)))).Press().Frames(1).PointAt(ClickTarget(Row(LayerOf(f1, 1))));
             script.Frames(1).PointAt(list->GetViewport()).Frames(1).Do(noteDrag).Release().Frames(2);
         }},
        {"a layer onto a folder",
         [&] {
             script.PointAt(ClickTarget(Row(LayerOf(f1, 0)))).Press().Frames(1).PointAt(ClickTarget(Row(LayerOf(f1, 1))));
             script.Frames(1).PointAt(ClickTarget(Row(d))).Frames(1).Do(noteDrag).Release().Frames(2);
         }},
        {"a footage and a layer together onto a 2D footage",
         [&] {
             script.PointAt(ClickTarget(Row(t))).Click().Frames(1);
             script.KeyDown(Zorbel::Keys::kLeftControl).PointAt(ClickTarget(Row(LayerOf(f1, 1)))).Click().Frames(1);
             script.Press().Frames(1).KeyUp(Zorbel::Keys::kLeftControl).PointAt(ClickTarget(Row(LayerOf(f1, 0)))).Frames(1);
             script.PointAt(ClickTarget(Row(f2))).Frames(1).Do(noteDrag).Release().Frames(2);
         }},
    };
    script.Run([&](RootWindow& root) {
        Build(root);
        for (const Case& c : cases) {
            c.drag();
            script.Frames(20);
        }
    });
    EXPECT_EQ(dragging, std::vector<std::string>(cases.size(), "dragging"));
    EXPECT_EQ(FootageArray(*project), model);
    EXPECT_EQ(Shape(list.Get()), "D F1[a+ b+] F2[c+] T M S");
    EXPECT_EQ(History().GetUndoCount(), 0u);
}

} // namespace
