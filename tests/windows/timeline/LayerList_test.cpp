// The timeline's layer list driven through the scripted input driver: new 2D layers from the
// popups, the placement rule of the two project profiles, drops from other lists, the undo steps
// of erase, cut, copy, paste and drags, erasing child layers with their parent, right clicks,
// renaming in place, and rows following model changes made elsewhere.
#include "support/TimelineTesting.h"

#include "support/ModelTesting.h"

#include "framework/widgets/PopupList.h"
#include "framework/widgets/Tree.h"
#include "framework/widgets/TreeClipboardData.h"

#include <gtest/gtest.h>

#include <map>

#include "support/InputScript.h"

namespace {

using namespace TestSupport;
using Ostrel::Projects::IComposite;
using Ostrel::Projects::ILayer;
using Ostrel::Projects::LayerPtr;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::RootWindow;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::Controls::PopupList;
using Zorbel::Windows::Controls::Tree;
using Zorbel::Windows::Controls::TreeFolder;
using LayerList = Ostrel::Windows::TimelineWindow::LayerList;
namespace K = Zorbel::Keys;

constexpr uint8_t kDelete = 0x2E, kEnd = 0x23, kBack = 0x08, kEnter = 0x0D, kEscape = 0x1B;

// The popup's row that opens the submenu.
IWindow* SubmenuRow(PopupList* popup)
{
    for (uint32_t i = 0; popup && i < popup->CountRows(); ++i)
        if (Zorbel::Windows::Controls::GetSubmenu(popup->RowAt(i)))
            return popup->RowAt(i);
    return nullptr;
}

// The popup's row whose first cell carries key.
IWindow* ItemRow(PopupList* popup, uint32_t key)
{
    for (uint32_t i = 0; popup && i < popup->CountRows(); ++i) {
        Zorbel::Windows::Controls::ListCell* cell = popup->RowAt(i)->GetCell(0);
        if (cell && cell->bindKey.key == key)
            return popup->RowAt(i);
    }
    return nullptr;
}

// Layer-added notices: the thread and the sender of each.
struct AddedNotices {
    std::vector<std::pair<std::thread::id, const void*>> entries;
    void OnAdded(IComposite&, const LayerPtr&, const void* sender)
    {
        entries.emplace_back(std::this_thread::get_id(), sender);
    }
};

using LayerListTest = TimelineTest;

TEST_F(LayerListTest, NewLayerGoesBeforeACollapsedRowIntoAnExpandedRowOrAtTheEnd)
{
    TimelineRig rig;
    AddedNotices added;
    std::map<std::string, std::string> seen;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        rig.AddLayer("a");
        const LayerPtr b = rig.AddLayer("b");
        rig.AddLayer("c", b.Get());
        rig.Attach(root);
        rig.ForgetHistory();
        rig.composite->OnLayerAdded.Connect(&added, &AddedNotices::OnAdded);
        LayerList* list = rig.Layers();
        const float emptyX = list->GetPosition(0) + list->GetSize(0) / 2, emptyY = list->GetPosition(1) + 0.02f;
        const auto choose2D = [&] {
            script.PointAt([&] { return SubmenuRow(rig.Layers()->GetPopup()); }).Frames(2);
            script.PointAt([&] {
                      PopupList* sub = Zorbel::Windows::Controls::GetSubmenu(SubmenuRow(rig.Layers()->GetPopup()));
                      return ItemRow(sub, LayerList::kNew2D);
                  })
                .Click()
                .Frames(2);
        };
        const auto note = [&](const std::string& step) {
            return [&, step] {
                const bool open = rig.Layers()->GetPopup() && rig.Layers()->GetPopup()->GetParent();
                seen[step] = rig.LayerNames() + " | " + rig.LayerLabels() + " | " + rig.FrameRows() + " | " +
                             std::to_string(rig.UndoSteps()) + " open " + std::to_string(open);
            };
        };
        // On the collapsed row "a".
        script.Frames(1).PointAt([&] { return rig.LayerTarget(0); }).Click(1).Frames(1);
        choose2D();
        script.Do(note("collapsed"));
        // On "b", expanded by a double click.
        script.PointAt([&] { return rig.LayerTarget(2); }).DoubleClick().Frames(1);
        script.PointAt([&] { return rig.LayerTarget(2); }).Click(1).Frames(1);
        choose2D();
        script.Do(note("expanded"));
        // On the empty space below the rows.
        // (Two right clicks less than 20 frames apart would be a double click.)
        script.Frames(22).PointAt(emptyX, emptyY).Click(1).Frames(1);
        choose2D();
        script.Do(note("empty"));
    });
    EXPECT_EQ(seen["collapsed"], "_ a b b/c | (Layer) a b[c] | _ a b[c] | 1 open 0");
    EXPECT_EQ(seen["expanded"], "_ a b b/c b/_ | (Layer) a b[c (Layer)] | _ a b[c _] | 2 open 0");
    EXPECT_EQ(seen["empty"], "_ a b b/c b/_ _ | (Layer) a b[c (Layer)] (Layer) | _ a b[c _] _ | 3 open 0");
    ASSERT_EQ(added.entries.size(), 3u);
    for (const auto& [thread, sender] : added.entries) {
        EXPECT_EQ(thread, std::this_thread::get_id());
        EXPECT_EQ(sender, nullptr) << "a new layer from the popup is added without a sender";
    }
}

TEST_F(LayerListTest, TheSimpleProfileRefusesNestingTheOtherAllowsIt)
{
    struct Case {
        uint32_t profile;
        const char* names;
        const char* labels;
    };
    const Case cases[] = {
        {Ostrel::Projects::kProjectProfileSimple, "c a b", "c a b"},
        {Ostrel::Projects::kProjectProfileNormal, "a b a/c", "a[c] b"},
    };
    for (const Case& c : cases) {
        TimelineRig rig;
        std::string seen;
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            rig.MakeProject();
            Ostrel::Projects::ProjectProperty record = rig.project->GetProperty();
            record.projectProfile = c.profile;
            rig.project->SetProperty(record, nullptr);
            rig.AddLayer("a");
            rig.AddLayer("b");
            rig.AddLayer("c");
            rig.Attach(root);
            rig.ForgetHistory();
            // Drag "c" onto "a".
            script.Frames(1).PointAt(rig.LayerTarget(2)).Press().Frames(1).PointAt(rig.LayerTarget(0)).Frames(1);
            script.Release().Frames(2).Do([&] {
                seen = rig.LayerNames() + " | " + rig.LayerLabels() + " | " + std::to_string(rig.UndoSteps());
            });
        });
        EXPECT_EQ(seen, std::string(c.names) + " | " + c.labels + " | 1") << "profile " << c.profile;
    }
}

TEST_F(LayerListTest, RowsDraggedFromAnotherListAreRefused)
{
    TimelineRig rig;
    Zorbel::Windows::Controls::TreePtr other;
    std::string seen, afterPaste;
    bool acceptsOther = true, acceptsFrames = true, otherPressed = false, copiedThere = false;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        const LayerPtr a = rig.AddLayer("a");
        rig.AddLayer("b");
        rig.Attach(root);
        rig.ForgetHistory();
        // A list of another window whose row stands for a layer, as the explorer's rows stand
        // for footages.
        other = Qel::MakeCounted<Tree>(Tree::kDragOut | Tree::kCopyKey | Tree::kCutKey | Tree::kMultiSelect);
        other->SetPositionSpec(0, {Zorbel::Windows::Unit::kAt, -0.5f});
        other->SetPositionSpec(1, {Zorbel::Windows::Unit::kAt, 0.65f});
        other->SetSizeSpec(0, {Zorbel::Windows::Unit::kAbsolute, 0.4f});
        other->SetSizeSpec(1, {Zorbel::Windows::Unit::kAbsolute, 0.3f});
        const Qel::IntrusivePtr<TreeFolder, Qel::Threading::UnsafePolicy> row = Qel::MakeCounted<TreeFolder>();
        row->SetLabel(u"foreign");
        row->bindKey = Zorbel::Windows::BindKey(1);
        row->bindKey.SetValue(Zorbel::Windows::AnyValue::_IntPtr<ILayer>(a.Get()));
        row->kind = reinterpret_cast<uintptr_t>(a->GetTypeId());
        other->AddChild(0xFFFFFFFFu, Zorbel::Windows::WindowPtr(row.Get()));
        root.InsertChild(0xFFFFFFFFu, Zorbel::Windows::WindowPtr(other.Get()));
        root.Layout();
        script.Frames(1).PointAt(row->GetLabelWindow().Get()).Press().Frames(1).Do([&] {
            otherPressed = other->GetCurrent() != nullptr;
        });
        // Moved within its own list first, as a user's drag starts.
        script.PointAt(-0.2f, 0.7f).Frames(1).PointAt(rig.LayerTarget(0)).Frames(1).Release().Frames(2).Do([&] {
            acceptsOther = rig.Layers()->AcceptsDrop(other.Get());
            acceptsFrames = rig.Layers()->AcceptsDrop(rig.Frames());
            seen = rig.LayerNames() + " | " + rig.LayerLabels() + " | " + std::to_string(rig.UndoSteps());
        });
        // Rows copied in the other list are not pasted either.
        script.Frames(22).PointAt(row->GetLabelWindow().Get()).Click().Chord({K::kLeftControl}, 'C').Frames(22);
        script.PointAt(rig.LayerTarget(1)).Click().Chord({K::kLeftControl}, 'V').Frames(1).Do([&] {
            const auto data = Zorbel::GetClipboardData();
            copiedThere = data && data->IsKindOf(&Zorbel::Windows::Controls::TreeClipboardData::kTypeTag);
            afterPaste = rig.LayerNames() + " | " + rig.LayerLabels() + " | " + std::to_string(rig.UndoSteps());
        });
    });
    EXPECT_TRUE(otherPressed) << "the drag started on the other list";
    EXPECT_TRUE(copiedThere) << "the other list's copy arrived";
    EXPECT_EQ(afterPaste, "a b | a b | 0");
    EXPECT_FALSE(acceptsOther);
    EXPECT_FALSE(acceptsFrames);
    EXPECT_EQ(seen, "a b | a b | 0");
}

TEST_F(LayerListTest, EraseCutCopyPasteAreOneStepEachAndEveryDraggedRowIsAStep)
{
    TimelineRig rig;
    std::map<std::string, std::string> seen;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        Ostrel::Projects::ProjectProperty record = rig.project->GetProperty();
        record.projectProfile = Ostrel::Projects::kProjectProfileNormal;
        rig.project->SetProperty(record, nullptr);
        rig.AddLayer("a");
        const LayerPtr b = rig.AddLayer("b");
        rig.AddLayer("c", b.Get());
        rig.AddLayer("d");
        rig.Attach(root);
        rig.ForgetHistory();
        const auto note = [&](const std::string& step) {
            return [&, step] {
                seen[step] = rig.LayerNames() + " | " + rig.LayerLabels() + " | " + rig.FrameRows() + " | " +
                             std::to_string(rig.UndoSteps());
            };
        };
        const auto row = [&](uint32_t n) { return [&, n] { return rig.LayerTarget(n); }; };
        // Two clicks less than 20 frames apart make a double click, which toggles a row: the
        // clicks here keep further apart.
        const auto select = [&](uint32_t first, uint32_t second) {
            script.Frames(22).PointAt(row(first)).Click().Frames(22);
            script.KeyDown(K::kLeftControl).PointAt(row(second)).Click().KeyUp(K::kLeftControl).Frames(22);
        };
        // Erase "a" and "b" (with its child "c") by the Delete key: one step; undo brings all back.
        select(0, 1);
        script.Key(kDelete).Frames(1).Do(note("erase"));
        script.Do([&] { PressUndo(rig.project->GetCommandHistory()); }).Frames(1).Do(note("undo erase"));
        // Copy "a" and "b" and paste them before "d": one step, "b"'s child copied with it.
        select(0, 1);
        script.Chord({K::kLeftControl}, 'C').Frames(22).PointAt(row(2)).Click().Chord({K::kLeftControl}, 'V');
        script.Frames(1).Do(note("copy"));
        // Cut "d" and paste it before the first row: the same layer moves, one step.
        script.Frames(22).PointAt(row(4)).Click().Chord({K::kLeftControl}, 'X').Frames(22).PointAt(row(0)).Click();
        script.Chord({K::kLeftControl}, 'V').Frames(1).Do(note("cut"));
        // Drag the two selected rows "d" and "a" into the last row: one step per row. A Shift range
        // leaves an anchor, so the press that starts the drag keeps the selection.
        script.Frames(22).PointAt(row(0)).Click().Frames(22);
        script.KeyDown(K::kLeftShift).PointAt(row(1)).Click().KeyUp(K::kLeftShift).Frames(22);
        script.PointAt(row(1)).Press().Frames(1).PointAt(row(4)).Frames(1).Release().Frames(2).Do(note("drag"));
    });
    EXPECT_EQ(seen["erase"], "d | d | d | 1");
    EXPECT_EQ(seen["undo erase"], "a b b/c d | a b[c] d | a b[c] d | 0");
    // The model puts a copied child after the copies (its parent's copy has no child yet).
    EXPECT_EQ(seen["copy"], "a b b/c a b d b/c | a b[c] a b[c] d | a b[c] a b[c] d | 1");
    EXPECT_EQ(seen["cut"], "d a b b/c a b b/c | d a b[c] a b[c] | d a b[c] a b[c] | 2");
    const std::string& drag = seen["drag"];
    EXPECT_EQ(drag.substr(drag.find('|') + 2), "b[c] a b[c d a] | b[c] a b[c d a] | 4") << drag;
}

// The names of a composite's layers in array order, "parent/child" for nested ones.
std::string NamesOf(IComposite& composite)
{
    std::string out;
    for (const LayerPtr& layer : composite.GetLayers().Snapshot()) {
        if (!out.empty())
            out += " ";
        if (ILayer* parent = layer->GetParent())
            out += TimelineRig::NameOf(parent) + "/";
        out += TimelineRig::NameOf(layer.Get());
    }
    return out;
}

// Layers cut or copied in one composite and pasted with Ctrl+V in another: a copy duplicates
// them, a cut moves them, each paste one undo step; a cut layer that went from its composite in
// the meantime pastes nothing and leaves no row behind. "Scene" holds a, b and b's child c,
// "Other" holds x; b is cut or copied in "Scene", then "Other" is shown and x's row is current.
TEST_F(LayerListTest, LayersCutOrCopiedInOneCompositePasteIntoAnother)
{
    struct Case {
        const char* name;
        char key; // 'C' copy, 'X' cut
        bool backToScene; // paste in "Scene" again after "Other" was shown
        bool eraseMeanwhile;
        const char* scene; // "Scene"'s layers after the paste
        const char* other; // "Other"'s layers after the paste
        const char* rows;  // the layer list's rows after the paste
        int steps;         // undo steps the paste added
        const char* sceneAfterUndo;
        const char* otherAfterUndo;
    };
    const Case cases[] = {
        // The model puts a copied child after the copies (its parent's copy has no child yet).
        {"copy", 'C', false, false, "a b b/c", "b x b/c", "b[c] x", 1, "a b b/c", "x"},
        {"cut", 'X', false, false, "a", "b x b/c", "b[c] x", 1, "a b b/c", "x"},
        // Shown again, "Scene"'s rows take their marks back: the same layer moves.
        {"cut, pasted back home", 'X', true, false, "b a b/c", "x", "b[c] a", 1, "a b b/c", "x"},
        {"cut layer erased meanwhile", 'X', false, true, "a", "x", "x", 0, "a", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineRig rig;
        std::string scene, other, rows, frameRows, sceneUndone, otherUndone, marked;
        uint32_t steps = 99, before = 0;
        LayerPtr b;
        Ostrel::Projects::CompositePtr first, second;
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            rig.MakeProject();
            Ostrel::Projects::ProjectProperty record = rig.project->GetProperty();
            record.projectProfile = Ostrel::Projects::kProjectProfileNormal;
            rig.project->SetProperty(record, nullptr);
            rig.AddLayer("a");
            b = rig.AddLayer("b");
            rig.AddLayer("c", b.Get());
            second = Qel::MakeCounted<Ostrel::Projects::Composite>(rig.project.Get());
            ASSERT_TRUE(rig.project->GetComposites().Insert(second, 0xFFFFFFFFu, nullptr));
            first = rig.composite;
            if (const LayerPtr x = second->AddNew2DLayer(nullptr, nullptr, nullptr))
                x->ApplyName(View(Utf16("x")));
            rig.Attach(root);
            rig.ForgetHistory();
            const auto row = [&](uint32_t n) { return [&, n] { return rig.LayerTarget(n); }; };
            script.Frames(1).PointAt(row(1)).Click().Frames(22).Chord({K::kLeftControl}, uint8_t(c.key)).Frames(1);
            script.Do([&] {
                marked = rig.LayerLabels() + " " + std::to_string(Zorbel::GetClipboardData() != nullptr);
                rig.project->SetCurrentComposite(second, nullptr);
                if (c.eraseMeanwhile)
                    first->EraseLayerTree(b.Get(), nullptr);
            });
            script.Frames(2);
            if (c.backToScene)
                script.Do([&] { rig.project->SetCurrentComposite(first, nullptr); }).Frames(2);
            script.Do([&] { before = rig.UndoSteps(); });
            script.PointAt(row(0)).Click().Frames(22).Chord({K::kLeftControl}, 'V').Frames(2).Do([&] {
                scene = NamesOf(*first);
                other = NamesOf(*second);
                rows = rig.LayerLabels();
                frameRows = rig.FrameRows();
                steps = rig.UndoSteps() - before;
                if (steps > 0)
                    PressUndo(rig.project->GetCommandHistory());
                sceneUndone = NamesOf(*first);
                otherUndone = NamesOf(*second);
            });
        });
        EXPECT_EQ(marked, "a b[c] 1") << "the cut or copy reached the list";
        EXPECT_EQ(scene, c.scene);
        EXPECT_EQ(other, c.other);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(frameRows, c.rows) << "the frame grid follows";
        EXPECT_EQ(steps, uint32_t(c.steps));
        EXPECT_EQ(sceneUndone, c.sceneAfterUndo);
        EXPECT_EQ(otherUndone, c.otherAfterUndo);
    }
}

TEST_F(LayerListTest, ARightClickChangesNeitherSelectionNorCurrentLayer)
{
    TimelineRig rig;
    std::string current, selected;
    bool popupOpened = false;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        rig.AddLayer("a");
        rig.AddLayer("b");
        rig.Attach(root);
        script.Frames(1).PointAt(rig.LayerTarget(0)).Click().Frames(1);
        script.PointAt(rig.LayerTarget(1)).Click(1).Frames(1).Do([&] {
            popupOpened = rig.Layers()->GetPopup() && rig.Layers()->GetPopup()->GetParent();
            const LayerPtr layer = rig.composite->GetCurrentLayer();
            current = layer ? TimelineRig::NameOf(layer.Get()) : "-";
            for (uint32_t i = 0; i < 2; ++i)
                selected += rig.LayerRow(i)->IsSelected() ? "1" : "0";
        });
        script.Key(kEscape).Frames(1);
    });
    EXPECT_TRUE(popupOpened) << "the right click arrived";
    EXPECT_EQ(current, "a");
    EXPECT_EQ(selected, "10");
}

TEST_F(LayerListTest, RenamingToEmptyShowsTheUnnamedDisplayNameAsOneStep)
{
    TimelineRig rig;
    std::string seen;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        rig.AddLayer("a");
        rig.AddLayer("b");
        rig.Attach(root);
        rig.ForgetHistory();
        script.Frames(1).PointAt(rig.LayerTarget(0)).Click(1).Frames(1);
        script.PointAt([&] { return ItemRow(rig.Layers()->GetPopup(), LayerList::kRename); }).Click().Frames(2);
        script.Key(kEnd).Key(kBack).Key(kEnter).Frames(2).Do([&] {
            seen = rig.LayerNames() + " | " + rig.LayerLabels() + " | " + std::to_string(rig.UndoSteps());
        });
    });
    EXPECT_EQ(seen, "_ b | (Layer) b | 1");
}

TEST_F(LayerListTest, RowsFollowUndoRedoAndAnotherWindowWithoutTouchingTheModel)
{
    TimelineRig rig;
    std::map<std::string, std::string> seen;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        const LayerPtr a = rig.AddLayer("a");
        const LayerPtr b = rig.AddLayer("b");
        rig.Attach(root);
        rig.ForgetHistory();
        const auto note = [&](const std::string& step) {
            return [&, step] {
                seen[step] = rig.LayerLabels() + " | " + rig.FrameRows() + " | " + std::to_string(rig.UndoSteps());
            };
        };
        script.Frames(1).Do([&, a, b] {
            // Another window: b moves below a, then a new child of b appears.
            rig.composite->MoveLayer(b.Get(), a.Get(), nullptr, nullptr);
            const LayerPtr c = rig.composite->AddNew2DLayer(b.Get(), nullptr, nullptr);
            c->ApplyName(u"c");
        });
        script.Do(note("elsewhere"));
        script.Do([&] { PressUndo(rig.project->GetCommandHistory()); }).Do(note("undo add"));
        script.Do([&] { PressUndo(rig.project->GetCommandHistory()); }).Do(note("undo move"));
        script.Do([&] { PressRedo(rig.project->GetCommandHistory()); }).Do(note("redo move"));
        script.Do([&, a] { rig.composite->EraseLayerTree(a.Get(), nullptr); }).Do(note("erase elsewhere"));
    });
    EXPECT_EQ(seen["elsewhere"], "a[b[c]] | a[b[c]] | 2");
    EXPECT_EQ(seen["undo add"], "a[b] | a[b] | 1");
    EXPECT_EQ(seen["undo move"], "a b | a b | 0");
    EXPECT_EQ(seen["redo move"], "a[b] | a[b] | 1");
    EXPECT_EQ(seen["erase elsewhere"], " |  | 2");
}

TEST_F(LayerListTest, AParentStandingAfterItsChildInTheArrayKeepsTheChildsRow)
{
    TimelineRig rig;
    std::string seen;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        rig.MakeProject();
        const LayerPtr p = rig.AddLayer("p");
        rig.AddLayer("c", p.Get());
        rig.AddLayer("x");
        // The parent alone moves to the end: its child now stands before it.
        rig.composite->MoveLayer(p.Get(), nullptr, nullptr, nullptr);
        rig.Attach(root);
        script.Frames(1).Do([&] { seen = rig.LayerNames() + " | " + rig.LayerLabels() + " | " + rig.FrameRows(); });
    });
    EXPECT_EQ(seen, "p/c x p | x p[c] | x p[c]");
}

} // namespace
