// The explorer's composite list: rows of folders and composites in array order, the unnamed
// rows' labels, renaming through the popup with its undo, the double click that makes a
// composite current (and does nothing to a folder), rows following moves made by undo, and the
// composite panel shown by a left click inside the explorer.
#include "support/ExplorerListTesting.h"

#include "support/ProjectFiles.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::ClickTarget;
using TestSupport::CompositeList;
using TestSupport::ExplorerListTest;
using TestSupport::Shape;
using Zorbel::Windows::RootWindow;
using Zorbel::Windows::Controls::TreeElement;
using Zorbel::Windows::Controls::TreeFolder;

constexpr uint8_t kEndKey = 0x23, kBackspace = 0x08;

// The project's first composite "Main", a folder "Set" holding the composites "A" and "B", and a
// composite "C" at the top level. The history starts empty.
struct CompositeListTest : ExplorerListTest {
    Ptr<CompositeList> list;
    CompositePtr main, set, a, b, c;

    void SetUp() override
    {
        ExplorerListTest::SetUp();
        main = project->GetComposites().At(0);
        main->SetName(u"Main");
        set = Add<CompositeSet>(nullptr, u"Set");
        a = Add<Composite>(set.Get(), u"A");
        b = Add<Composite>(set.Get(), u"B");
        c = Add<Composite>(nullptr, u"C");
        History().Clear();
    }
    void TearDown() override
    {
        list.Reset();
        ExplorerListTest::TearDown();
    }
    template <typename Kind>
    CompositePtr Add(IComposite* parent, const char16_t* name)
    {
        const CompositePtr made(Qel::MakeCounted<Kind>(project.Get(), parent).Get());
        project->GetComposites().Insert(made, project->FindCompositeInsertIndex(parent, nullptr), nullptr);
        if (name)
            made->SetName(name);
        return made;
    }
    TreeElement* Row(const CompositePtr& composite) { return list->FindRow(composite.Get()); }
    void Build(RootWindow& root)
    {
        list = MakeList<CompositeList>(root);
        static_cast<TreeFolder*>(Row(set))->Expand();
        script.Frames(2);
    }
};

TEST_F(CompositeListTest, FoldersComeBeforeTheirContentsInArrayOrderAndRowsAreBound)
{
    script.Run([&](RootWindow& root) { Build(root); });
    EXPECT_EQ(Shape(list.Get()), "Main Set[A B] C");
    for (const CompositePtr& composite : {main, set, a, b, c}) {
        TreeElement* row = Row(composite);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->bindKey.key, CompositeList::kCompositeRow);
        EXPECT_EQ(composite->GetTreeNode(), row);
    }
}

TEST_F(CompositeListTest, UnnamedFolderAndCompositeRowsBothShowCompositeBeforeAndAfterARenameToEmptyText)
{
    const CompositePtr unnamedSet = Add<CompositeSet>(nullptr, nullptr);
    const CompositePtr unnamed = Add<Composite>(unnamedSet.Get(), nullptr);
    History().Clear();
    std::vector<std::string> shapes;
    script.Run([&](RootWindow& root) {
        Build(root);
        static_cast<TreeFolder*>(Row(unnamedSet))->Expand();
        script.Frames(2).Do([&] { shapes.push_back(Shape(list.Get())); });
        // The user empties the folder's and a composite's names.
        for (const CompositePtr& renamed : {set, c}) {
            script.PointAt([this, renamed]() -> Zorbel::Windows::IWindow* { return ClickTarget(Row(renamed)); }).Click(1).Frames(2);
            ChooseItem(CompositeList::kRename, [this] { return list->GetPopup(); });
            script.Key(kEndKey).Key(kBackspace).Key(kBackspace).Key(kBackspace).Frames(1);
            script.PointAt([this]() -> Zorbel::Windows::IWindow* { return ClickTarget(Row(main)); }).Click().Frames(3);
        }
        script.Do([&] { shapes.push_back(Shape(list.Get())); });
    });
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0], "Main Set[A B] C (Composite)[(Composite)]");
    EXPECT_EQ(shapes[1], "Main (Composite)[A B] (Composite) (Composite)[(Composite)]");
    EXPECT_EQ(History().GetUndoCount(), 2u);
    // Undo relabels the composite's row, then the folder's.
    ASSERT_TRUE(TestSupport::PressUndo(History()));
    EXPECT_EQ(Shape(list.Get()), "Main (Composite)[A B] C (Composite)[(Composite)]");
    ASSERT_TRUE(TestSupport::PressUndo(History()));
    EXPECT_EQ(Shape(list.Get()), shapes[0]);
}

TEST_F(CompositeListTest, ARenameIsOneStepAndUndoRelabelsTheRow)
{
    TestSupport::SenderLog notices;
    TestSupport::Listener<Project&, const CompositePtr&, const void*> listener(
        [&](Project&, const CompositePtr& changed, const void* sender) {
            if (changed == a)
                notices.Note(sender);
        });
    listener.ListenTo(project->OnCompositeChanged);
    std::vector<uint32_t> steps;
    script.Run([&](RootWindow& root) {
        Build(root);
        // The same text is a step too.
        for (const char* typed : {"", "2"}) {
            script.PointAt([this]() -> Zorbel::Windows::IWindow* { return ClickTarget(Row(a)); }).Click(1).Frames(2);
            ChooseItem(CompositeList::kRename, [this] { return list->GetPopup(); });
            script.Key(kEndKey).Type(typed).Frames(1);
            script.PointAt([this]() -> Zorbel::Windows::IWindow* { return ClickTarget(Row(c)); }).Click().Frames(3);
            script.Do([&] { steps.push_back(History().GetUndoCount()); });
        }
    });
    EXPECT_EQ(steps, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(TestSupport::RowLabel(Row(a)), "A2");
    ASSERT_EQ(notices.senders.size(), 2u);
    EXPECT_EQ(notices.senders, (std::vector<const void*>{nullptr, nullptr}));
    EXPECT_TRUE(notices.AllOn(mainThread));
    ASSERT_TRUE(TestSupport::PressUndo(History()));
    EXPECT_EQ(TestSupport::RowLabel(Row(a)), "A");
    EXPECT_EQ(notices.senders.size(), 3u);
    EXPECT_TRUE(notices.AllOn(mainThread));
}

TEST_F(CompositeListTest, DoubleClickingAFolderChangesNothingAndACompositeBecomesCurrentWithoutAStep)
{
    project->SetCurrentComposite(main, nullptr);
    TestSupport::SenderLog notices;
    TestSupport::Listener<Project&, const CompositePtr&, const void*> listener(
        [&](Project&, const CompositePtr& current, const void* sender) {
            EXPECT_EQ(current, c);
            notices.Note(sender);
        });
    listener.ListenTo(project->OnCurrentCompositeChanged);
    bool folderOpen = true;
    CompositePtr afterFolder;
    script.Run([&](RootWindow& root) {
        Build(root);
        script.PointAt(ClickTarget(Row(set))).DoubleClick().Frames(3).Do([&] {
            folderOpen = static_cast<TreeFolder*>(Row(set))->IsExpanded();
            afterFolder = project->GetCurrentComposite();
        });
        script.PointAt([this]() -> Zorbel::Windows::IWindow* { return ClickTarget(Row(c)); }).DoubleClick().Frames(3);
    });
    EXPECT_FALSE(folderOpen) << "the double click reached the folder, which the tree closed";
    EXPECT_EQ(afterFolder, main);
    EXPECT_EQ(project->GetCurrentComposite(), c);
    EXPECT_EQ(History().GetUndoCount(), 0u);
    EXPECT_FALSE(History().IsModified());
    ASSERT_EQ(notices.senders.size(), 1u);
    EXPECT_EQ(notices.senders[0], list.Get());
    EXPECT_TRUE(notices.AllOn(mainThread));
}

TEST_F(CompositeListTest, RowsFollowMovesAddsAndErasesMadeByUndoAndRedo)
{
    script.Run([&](RootWindow& root) { Build(root); });
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* shape;
    };
    const std::vector<Step> steps = {
        {"B before A", [&] { project->MoveComposite(b.Get(), set.Get(), a.Get(), nullptr); }, "Main Set[B A] C"},
        {"C into the folder", [&] { project->MoveComposite(c.Get(), set.Get(), nullptr, nullptr); }, "Main Set[B A C]"},
        {"Main erased", [&] { project->EraseComposite(main.Get(), nullptr); }, "Set[B A C]"},
        {"the folder erased", [&] { project->EraseComposite(set.Get(), nullptr); }, ""},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(Shape(list.Get()), step.shape) << step.what;
    }
    for (size_t i = steps.size(); i-- > 0;) {
        ASSERT_TRUE(TestSupport::PressUndo(History()));
        if (TreeFolder* folder = static_cast<TreeFolder*>(Row(set)))
            folder->Expand();
        EXPECT_EQ(Shape(list.Get()), i == 0 ? "Main Set[A B] C" : steps[i - 1].shape) << "undo of " << steps[i].what;
    }
    for (const Step& step : steps) {
        ASSERT_TRUE(TestSupport::PressRedo(History()));
        EXPECT_EQ(Shape(list.Get()), step.shape) << "redo of " << step.what;
    }
}

// A damaged file's links: a composite under a composite, and one whose folder comes after it in
// the array. Neither gets a place, so the row made for it is not kept, and the composite must not
// point at it: a rename (which relabels the composite's row) reaches nothing freed.
TEST_F(CompositeListTest, ACompositeWhoseParentHasNoFolderRowKeepsNoPointerToARow)
{
    std::vector<CompositePtr> strays;
    const auto addStrays = [&] {
        strays.push_back(Add<Composite>(c.Get(), u"under C"));
        const CompositePtr late(Qel::MakeCounted<CompositeSet>(project.Get(), nullptr).Get());
        strays.push_back(Add<Composite>(late.Get(), u"before its folder"));
        project->GetComposites().Insert(late, Project::CompositeArray::kEnd, nullptr);
        late->SetName(u"Late");
    };
    // Before the list is built (its first pass), then while it follows the added events.
    addStrays();
    script.Run([&](RootWindow& root) { Build(root); });
    addStrays();
    ASSERT_EQ(strays.size(), 4u);
    for (const CompositePtr& stray : strays) {
        ASSERT_EQ(stray->GetTreeNode(), nullptr) << TestSupport::Utf8(stray->GetName().View());
        stray->SetName(u"renamed");
        EXPECT_EQ(Row(stray), nullptr);
    }
    EXPECT_EQ(Shape(list.Get()), "Main Set[A B] C Late Late");
}

TEST_F(CompositeListTest, InTheExplorerALeftClickShowsTheCompositePanelAndAFolderHidesIt)
{
    Ptr<Ostrel::Windows::ExplorerWindow> explorer;
    std::vector<bool> shown;
    script.Run([&](RootWindow& root) {
        explorer = Qel::MakeCounted<Ostrel::Windows::ExplorerWindow>(project);
        MakeHolder(root)->InsertChild(0xFFFFFFFFu, explorer);
        list = explorer->compositeList;
        ASSERT_TRUE(list && explorer->tabControl);
        explorer->tabControl->Select(Ostrel::Windows::ExplorerWindow::kCompositeTab, true);
        // The panel joins the tab's page under the list while it shows something.
        const auto note = [&] { shown.push_back(TestSupport::PageChildren(*explorer, Ostrel::Windows::ExplorerWindow::kCompositeTab) == 2); };
        script.Frames(2).Do(note);
        script.PointAt([this]() -> Zorbel::Windows::IWindow* { return ClickTarget(Row(c)); }).Click().Frames(2).Do(note);
        script.PointAt([this]() -> Zorbel::Windows::IWindow* { return ClickTarget(Row(set)); }).Click().Frames(2).Do(note);
    });
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false}));
    list.Reset();
    explorer.Reset();
}

} // namespace
