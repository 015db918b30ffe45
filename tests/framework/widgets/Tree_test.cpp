// The tree view without a window: selection by clicks with Shift and Ctrl, the keyboard, the
// event order of collapsing, moving and removing, Erase, pointers into leaving folders, the
// elements' expander, double click, icons, colours, clones and in-place rename, the clipboard
// and dragging between trees, and the drop-down tree.
// sanitize: address
#include "base/Clipboard.h"
// Edit.h before any header that declares the Text control.
#include "framework/widgets/Edit.h"
#include "framework/widgets/Check.h"
#include "framework/widgets/PopupTree.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/ScrollBar.h"
#include "framework/widgets/Text.h"
#include "framework/widgets/Tree.h"
#include "framework/widgets/TreeClipboardData.h"
#include "support/GlyphCacheTesting.h"
#include "support/Utf16Text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/InputScript.h"

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;
using TestSupport::DriverMode;
using TestSupport::InputScript;
using Strings = std::vector<std::string>;
namespace K = Zorbel::Keys;

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr uint8_t kEnter = 0x0D, kPageUp = 0x21, kPageDown = 0x22, kLeft = 0x25, kUp = 0x26, kRight = 0x27,
                  kDown = 0x28, kDelete = 0x2E, kEscape = 0x1B;

std::string Utf8(Qel::ConstString<char16_t> text) { return TestSupport::Utf8(text.View()); }

std::string NameOf(IWindow* w)
{
    if (!w)
        return "-";
    TreeElement* e = WindowCast<TreeElement>(w);
    WindowPtr label = e ? e->GetLabelWindow() : WindowPtr();
    Controls::Text* text = WindowCast<Controls::Text>(label.Get());
    return text ? Utf8(text->GetText()) : "?";
}

// Every event of a tree, as "k<n> name".
struct Log {
    Strings entries;
    bool E(const char* k, TreeElement* e)
    {
        entries.push_back(std::string(k) + " " + NameOf(e));
        return false;
    }
    bool K0(Tree&, TreeElement* e) { return E("k0", e); }
    bool K1(Tree&, TreeElement* e) { return E("k1", e); }
    bool K2(Tree&, TreeElement* e) { return E("k2", e); }
    bool K3(Tree&, TreeElement* e) { return E("k3", e); }
    bool K4(Tree&, TreeElement* e) { return E("k4", e); }
    bool K5(Tree&, TreeElement* e) { return E("k5", e); }
    bool K6(Tree&, TreeElement* e) { return E("k6", e); }
    bool K7(Tree&, TreeElement* e) { return E("k7", e); }
    bool K8(Tree&, TreeElement* e) { return E("k8", e); }
    bool K9(Tree&, TreeElement* e) { return E("k9", e); }
    bool K10(Tree&, TreeElement* e) { return E("k10", e); }
    bool K11(Tree&, TreeFolder* f) { return E("k11", f); }
    bool K12(Tree&, TreeElement* e, uint32_t b) { return E(("k12/" + std::to_string(b)).c_str(), e); }
    bool K13(Tree&, TreeElement* e, uint32_t b) { return E(("k13/" + std::to_string(b)).c_str(), e); }
    void Listen(Tree* t)
    {
        t->elementAddedEvent.Connect(this, &Log::K0);
        t->elementRemovedEvent.Connect(this, &Log::K1);
        t->elementCopyingEvent.Connect(this, &Log::K2);
        t->elementMovingEvent.Connect(this, &Log::K3);
        t->elementCopiedEvent.Connect(this, &Log::K4);
        t->elementMovedEvent.Connect(this, &Log::K5);
        t->currentSetEvent.Connect(this, &Log::K6);
        t->currentClearedEvent.Connect(this, &Log::K7);
        t->elementSelectedEvent.Connect(this, &Log::K8);
        t->elementDeselectedEvent.Connect(this, &Log::K9);
        t->elementEnteredEvent.Connect(this, &Log::K10);
        t->folderToggledEvent.Connect(this, &Log::K11);
        t->elementPressedEvent.Connect(this, &Log::K12);
        t->elementDoubleClickedEvent.Connect(this, &Log::K13);
    }
    // Only the entries of the given kinds.
    Strings Only(std::initializer_list<const char*> kinds) const
    {
        Strings out;
        for (const std::string& e : entries)
            for (const char* k : kinds)
                if (e.rfind(std::string(k) + " ", 0) == 0)
                    out.push_back(e);
        return out;
    }
};

TreeItemPtr Item(const char* name, uint64_t kind = 0)
{
    TreeItemPtr item = Qel::MakeCounted<TreeItem>();
    item->SetLabel(TestSupport::Utf16(name).c_str());
    item->kind = kind;
    return item;
}

TreeFolderPtr Folder(const char* name, std::initializer_list<const char*> items = {}, uint64_t kind = 0)
{
    TreeFolderPtr folder = Qel::MakeCounted<TreeFolder>();
    folder->SetLabel(TestSupport::Utf16(name).c_str());
    folder->kind = kind;
    for (const char* i : items)
        folder->AddChild(kAppend, Item(i, kind));
    return folder;
}

TreePtr MakeTree(IWindow* parent, uint32_t flags, float x = -0.5f, float w = 0.45f)
{
    TreePtr tree = Qel::MakeCounted<Tree>(flags);
    tree->SetPositionSpec(0, {Unit::kAt, x});
    tree->SetPositionSpec(1, {Unit::kAt, -0.5f});
    tree->SetSizeSpec(0, {Unit::kAbsolute, w});
    tree->SetSizeSpec(1, {Unit::kAbsolute, 1.0f});
    if (parent)
        parent->InsertChild(kAppend, tree);
    return tree;
}

// Items "r0".."r<n-1>" at the top level.
void AddRows(Tree* tree, int n)
{
    for (int i = 0; i < n; ++i)
        tree->AddChild(kAppend, Item(("r" + std::to_string(i)).c_str()));
}

TreeElement* Row(Tree* tree, uint32_t i) { return i < tree->GetRows().Count() ? tree->GetRows()[i] : nullptr; }

std::string Selected(Tree* tree)
{
    std::string out;
    for (uint32_t i = 0; i < tree->GetRows().Count(); ++i)
        out += tree->GetRows()[i]->IsSelected() ? '1' : '0';
    return out;
}

std::string RowNames(Tree* tree)
{
    std::string out;
    for (uint32_t i = 0; i < tree->GetRows().Count(); ++i)
        out += (i ? " " : "") + NameOf(tree->GetRows()[i]);
    return out;
}

// The window a click on the row lands on: the label, which passes the pointer to its row.
IWindow* Target(TreeElement* e) { return e ? e->GetLabelWindow().Get() : nullptr; }

struct TreeTest : testing::Test {
    TestSupport::TestFontConfig fonts{{TestSupport::GothicFontFile()}};
    void SetUp() override
    {
        Zorbel::GlyphCache::Global().Configure(TestSupport::TableSettings(fonts));
        Zorbel::ClearClipboardData();
    }
    void TearDown() override
    {
        Zorbel::ClearClipboardData();
        Zorbel::GlyphCache::Global().Stop();
        Zorbel::GlyphCache::Global().Configure(Zorbel::GlyphCacheSettings{});
    }
};

// --- Selection by clicks ---------------------------------------------------------------------------

TEST_F(TreeTest, ClicksWithShiftAndCtrlSelectAsAUserExpects)
{
    Log log;
    TreePtr tree;
    std::map<std::string, std::string> seen;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        // Shift and Ctrl with the mouse would move the camera.
        Zorbel::GetFrameState().cameraNavigation = false;
        tree = MakeTree(&root, Tree::kMultiSelect);
        AddRows(tree.Get(), 8);
        log.Listen(tree.Get());
        const auto note = [&](const std::string& step) {
            return [&, step] {
                seen[step] = Selected(tree.Get()) + " cur " + NameOf(tree->GetCurrent()) + " anchor " +
                             NameOf(tree->GetAnchor());
            };
        };
        script.Frames(1).PointAt(Target(Row(tree.Get(), 2))).Click().Frames(1).Do(note("click 2"));
        script.PointAt(Target(Row(tree.Get(), 5))).KeyDown(K::kLeftShift).Click().KeyUp(K::kLeftShift).Frames(1);
        script.Do(note("shift 5"));
        script.PointAt(Target(Row(tree.Get(), 3))).KeyDown(K::kLeftControl).Press().Frames(1).Do(note("ctrl 3 pressed"));
        script.Release().KeyUp(K::kLeftControl).Frames(1).Do(note("ctrl 3"));
        script.PointAt(Target(Row(tree.Get(), 6))).Click().Frames(1).Do(note("plain 6"));
        script.Do([&] { log.entries.clear(); });
        script.PointAt(Target(Row(tree.Get(), 1))).Click(1).Frames(1).Do(note("right 1"));
        script.PointAt(Target(Row(tree.Get(), 1))).Click(2).Frames(1).Do(note("middle 1"));
    });
    EXPECT_EQ(seen["click 2"], "00100000 cur r2 anchor -");
    EXPECT_EQ(seen["shift 5"], "00111100 cur r5 anchor r2");
    EXPECT_EQ(seen["ctrl 3 pressed"], "00111100 cur r5 anchor r2") << "with an anchor a click waits for the release";
    EXPECT_EQ(seen["ctrl 3"], "00101100 cur r3 anchor -");
    EXPECT_EQ(seen["plain 6"], "00000010 cur r6 anchor -");
    EXPECT_EQ(seen["right 1"], "00000010 cur r6 anchor -");
    EXPECT_EQ(seen["middle 1"], "00000010 cur r6 anchor -");
    EXPECT_EQ(log.entries, (Strings{"k12/1 r1"})) << "a right click fires k12 only, a middle click nothing";
}

TEST_F(TreeTest, WithoutMultiSelectAClickOnlyMovesTheCurrentRow)
{
    Log log;
    TreePtr tree;
    std::string bits;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        Zorbel::GetFrameState().cameraNavigation = false;
        tree = MakeTree(&root, 0);
        AddRows(tree.Get(), 4);
        log.Listen(tree.Get());
        script.Frames(1).Do([&] { Row(tree.Get(), 1)->SetSelected(true, true); });
        script.PointAt(Target(Row(tree.Get(), 3))).KeyDown(K::kLeftShift).Click().KeyUp(K::kLeftShift);
        script.PointAt(Target(Row(tree.Get(), 2))).KeyDown(K::kLeftControl).Click().KeyUp(K::kLeftControl).Frames(1);
        script.Do([&] { bits = Selected(tree.Get()) + " cur " + NameOf(tree->GetCurrent()); });
    });
    EXPECT_EQ(bits, "0100 cur r2");
    EXPECT_EQ(log.Only({"k8", "k9"}), Strings{});
    EXPECT_EQ(log.Only({"k12/0"}), (Strings{"k12/0 r3", "k12/0 r2"}));
}

TEST_F(TreeTest, Tree8BehavesAsTree12)
{
    TreePtr a = MakeTree(nullptr, Tree::kMultiSelectToo);
    EXPECT_EQ(a->GetFlags(), Tree::kMultiSelectToo | Tree::kMultiSelect);
    EXPECT_TRUE(a->IsMultiSelect());
}

// --- Keyboard --------------------------------------------------------------------------------------

TEST_F(TreeTest, ArrowsAndPageKeysMoveTheCurrentRow)
{
    Log log;
    TreePtr tree;
    Strings seen;
    float barBefore = -1.0f, barAfter = -1.0f;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        tree = MakeTree(&root, Tree::kVerticalBar);
        tree->GetViewport()->SetSizeSpec(1, {Unit::kAbsolute, 0.3f});
        AddRows(tree.Get(), 30);
        log.Listen(tree.Get());
        const auto note = [&] { seen.push_back(NameOf(tree->GetCurrent())); };
        script.Frames(1).Do([&] { root.focus = tree.Get(); });
        script.Key(kDown).Frames(1).Do(note);
        script.Do([&] { tree->SetCurrent(nullptr, true); }).Key(kPageUp).Frames(1).Do(note);
        script.Do([&] { log.entries.clear(); }).Key(kUp).Frames(1).Do(note);
        script.Do([&] { seen.push_back(std::to_string(log.entries.size())); });
        script.Do([&] { barBefore = tree->GetVerticalBar()->GetValue(); }).Key(kPageDown);
        script.Do([&] { barAfter = tree->GetVerticalBar()->GetValue(); }).Do(note);
        script.Do([&] { tree->SetCurrent(Row(tree.Get(), 29), true); log.entries.clear(); }).Key(kDown).Frames(1).Do(note);
        script.Do([&] { seen.push_back(std::to_string(log.entries.size())); });
        script.Key(kPageDown).Frames(1).Do(note);
    });
    EXPECT_EQ(seen, (Strings{"r0", "r0", "r0", "0", "r5", "r29", "0", "r29"}));
    EXPECT_NEAR(barAfter - barBefore, 2 * Tree::kRowStep, 1e-4) << "the bar scrolls two steps in the frame of the key";
}

// Whether a window lies wholly inside the tree's viewport.
bool InView(Tree* tree, IWindow* w)
{
    const float eps = 1e-3f;
    const float vy = tree->GetViewport()->GetPosition(1), vh = tree->GetViewport()->GetSize(1);
    return w->GetPosition(1) >= vy - eps && w->GetPosition(1) + w->GetSize(1) <= vy + vh + eps;
}

TEST_F(TreeTest, MovingOntoAnOpenFolderShowsItsContentButKeepsItsRow)
{
    TreePtr tree;
    TreeFolderPtr small, tall;
    Strings seen;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        tree = MakeTree(&root, Tree::kVerticalBar);
        tree->GetViewport()->SetSizeSpec(1, {Unit::kAbsolute, 0.3f});
        AddRows(tree.Get(), 10);
        small = Folder("small", {"s0", "s1", "s2"});
        tall = Folder("tall");
        for (int i = 0; i < 20; ++i)
            tall->AddChild(kAppend, Item(("t" + std::to_string(i)).c_str()));
        tree->AddChild(kAppend, small);
        tree->AddChild(kAppend, tall);
        AddRows(tree.Get(), 3);
        small->Expand();
        tall->Expand();
        const auto visible = [&](const char* what, IWindow* w) {
            return [&, what, w] { seen.push_back(std::string(what) + (InView(tree.Get(), w) ? " shown" : " hidden")); };
        };
        TreeElement* lastSmall = WindowCast<TreeElement>(small->GetContent()->ChildAt(2));
        TreeElement* firstTall = WindowCast<TreeElement>(tall->GetContent()->ChildAt(0));
        script.Frames(1).Do([&] {
            root.focus = tree.Get();
            tree->SetCurrent(Row(tree.Get(), 9), true);
        });
        // Down from the last visible row onto a small open folder brings its whole content in.
        script.Key(kDown).Frames(1).Do(visible("small row", small->GetHeader())).Do(visible("small content", lastSmall));
        // Up onto a folder taller than the viewport keeps its row in view.
        script.Do([&, firstTall] { tree->SetCurrent(firstTall, true); tree->EnsureCurrentVisible(); }).Frames(1);
        script.Do(visible("first of tall", firstTall)).Key(kUp).Frames(1).Do(visible("tall row", tall->GetHeader()));
    });
    EXPECT_EQ(seen, (Strings{"small row shown", "small content shown", "first of tall shown", "tall row shown"}));
}

TEST_F(TreeTest, EnterLeftRightAndDeleteActOnTheCurrentRow)
{
    struct Case {
        uint32_t flags;
        bool erased;
    };
    for (const Case& c : {Case{0, false}, Case{Tree::kDeleteKey, true}}) {
        Log log;
        TreePtr tree;
        TreeFolderPtr folder;
        Strings seen;
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            tree = MakeTree(&root, c.flags);
            folder = Folder("f", {"a", "b"});
            tree->AddChild(kAppend, folder);
            AddRows(tree.Get(), 2);
            log.Listen(tree.Get());
            const auto note = [&] { seen.push_back(std::string(folder->IsExpanded() ? "open " : "shut ") + RowNames(tree.Get())); };
            script.Frames(1).Do([&] {
                root.focus = tree.Get();
                tree->SetCurrent(folder.Get(), true);
                log.entries.clear();
            });
            script.Key(kEnter).Frames(1).Do(note).Key(kLeft).Frames(1).Do(note).Key(kRight).Frames(1).Do(note);
            script.Do([&] { tree->SetCurrent(Row(tree.Get(), 3), true); }).Key(kLeft).Frames(1).Do(note);
            script.Key(kDelete).Frames(1).Do(note);
        });
        EXPECT_EQ(log.Only({"k10", "k11"}), (Strings{"k11 f", "k10 f", "k11 f", "k11 f"}));
        EXPECT_EQ(seen, (Strings{"open f a b r0 r1", "shut f r0 r1", "open f a b r0 r1", "open f a b r0 r1",
                                 c.erased ? "open f a b r1" : "open f a b r0 r1"}));
    }
}

// --- Event order -----------------------------------------------------------------------------------

TEST_F(TreeTest, EventLogsOfCollapsingMovingAndRemoving)
{
    Log log;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        TreePtr tree = MakeTree(&root, Tree::kMultiSelect | Tree::kCutKey | Tree::kPasteKey);
        TreeFolderPtr folder = Folder("f", {"a", "b"});
        tree->AddChild(kAppend, folder);
        AddRows(tree.Get(), 4);
        log.Listen(tree.Get());

        folder->Expand();
        static_cast<TreeElement*>(folder->GetContent()->ChildAt(1))->SetSelected(true, true);
        log.entries.clear();
        folder->Collapse();
        EXPECT_EQ(log.entries, (Strings{"k9 b", "k11 f"}));

        // Cut r0 and r1, paste in front of r3.
        tree->Select(Row(tree.Get(), 1));
        Row(tree.Get(), 2)->SetSelected(true, true);
        tree->SetCurrent(Row(tree.Get(), 2), true);
        tree->Cut();
        tree->SetCurrent(Row(tree.Get(), 4), true);
        log.entries.clear();
        EXPECT_TRUE(tree->Paste());
        EXPECT_EQ(log.entries, (Strings{"k3 r0", "k9 r0", "k1 r0", "k0 r0", "k5 r0", "k8 r0", "k7 r3", "k6 r0",
                                        "k3 r1", "k9 r1", "k1 r1", "k0 r1", "k5 r1", "k8 r1"}));
        EXPECT_EQ(RowNames(tree.Get()), "f r2 r0 r1 r3");

        // Removing the current row: the row that took its place, or the last one.
        struct Case {
            uint32_t index;
            const char* after;
            const char* current;
        };
        for (const Case& c : {Case{1, "f r0 r1 r3", "r0"}, Case{3, "f r0 r1", "r1"}}) {
            tree->SetCurrent(Row(tree.Get(), c.index), true);
            log.entries.clear();
            const std::string leaving = NameOf(Row(tree.Get(), c.index));
            Row(tree.Get(), c.index)->RemoveFromParent();
            EXPECT_EQ(RowNames(tree.Get()), c.after);
            EXPECT_EQ(NameOf(tree->GetCurrent()), c.current);
            EXPECT_EQ(log.Only({"k7", "k1", "k6"}), (Strings{"k7 " + leaving, "k1 " + leaving, std::string("k6 ") + c.current}));
        }
        tree->GetContent()->RemoveAllChildren(0);
        EXPECT_EQ(tree->GetCurrent(), nullptr) << "removing the only rows leaves no current row";
        tree.Reset();
    });
}

// --- Erase -----------------------------------------------------------------------------------------

TEST_F(TreeTest, EraseRemovesExactlyTheSelectionAndTheCurrentRow)
{
    struct Case {
        const char* current;
        const char* selected;
        const char* left;
    };
    const Case cases[] = {
        {"r0", "", "f a b r1 r2"},
        {"r1", "", "f a b r0 r2"},
        {"r2", "", "f a b r0 r1"},
        {"a", "", "f b r0 r1 r2"},
        {"r2", "a r0", "f b r1"},
        {"r1", "f", "r0 r2"},
    };
    for (const Case& c : cases) {
        InputScript script(DriverMode::Headless);
        std::string left;
        script.Run([&](RootWindow& root) {
            TreePtr tree = MakeTree(&root, Tree::kMultiSelect | Tree::kDeleteKey);
            TreeFolderPtr folder = Folder("f", {"a", "b"});
            tree->AddChild(kAppend, folder);
            folder->Expand();
            AddRows(tree.Get(), 3);
            for (uint32_t i = 0; i < tree->GetRows().Count(); ++i) {
                TreeElement* row = tree->GetRows()[i];
                if (NameOf(row) == c.current)
                    tree->SetCurrent(row, true);
                if ((" " + std::string(c.selected) + " ").find(" " + NameOf(row) + " ") != std::string::npos)
                    row->SetSelected(true, true);
            }
            tree->Erase();
            left = RowNames(tree.Get());
        });
        EXPECT_EQ(left, c.left) << "current " << c.current << ", selected " << c.selected;
    }
}

// --- Leaving folders and elements outside a tree ----------------------------------------------------

TEST_F(TreeTest, AFolderLeavingClearsPointersInsideIt)
{
    Log log;
    InputScript script(DriverMode::Headless);
    TreePtr tree;
    script.Run([&](RootWindow& root) {
        tree = MakeTree(&root, Tree::kMultiSelect);
        TreeFolderPtr folder = Folder("f", {"a", "b", "c"});
        tree->AddChild(kAppend, folder);
        AddRows(tree.Get(), 2);
        folder->Expand();
        log.Listen(tree.Get());
        script.Frames(1).PointAt(Target(Row(tree.Get(), 3))).Frames(1).Do([&] {
            tree->UpdateHoveredElement();
            EXPECT_EQ(NameOf(tree->GetHovered()), "c");
            tree->SetCurrent(Row(tree.Get(), 1), true);
            tree->SelectRange(true);
            tree->SetCurrent(Row(tree.Get(), 2), true);
            EXPECT_EQ(NameOf(tree->GetAnchor()), "a");
            log.entries.clear();
            TreeFolderPtr gone(WindowCast<TreeFolder>(Row(tree.Get(), 0)));
            gone->RemoveFromParent();
            gone.Reset();
            EXPECT_EQ(tree->GetHovered(), nullptr);
            EXPECT_EQ(tree->GetAnchor(), nullptr);
            EXPECT_EQ(NameOf(tree->GetCurrent()), "r0") << "the row that took the folder's place";
            EXPECT_EQ(log.Only({"k7", "k1", "k6"}), (Strings{"k7 b", "k1 f", "k6 r0"}));
        });
        script.Frames(2);
    });
}

TEST_F(TreeTest, ElementsOutsideAnyTreeDoNothing)
{
    TreeItemPtr item = Item("x");
    TreeFolderPtr folder = Folder("f", {"a"});
    item->OnButtonPressed(0);
    item->OnButtonReleased(0);
    item->OnDoubleClick(0);
    folder->Expand();
    folder->Collapse();
    folder->OnHeaderDoubleClicked(folder->GetHeader(), 0);
    uint32_t colour = 1;
    item->GetRowColour(colour, item.Get());
    EXPECT_EQ(colour, 0x00FFFFFFu);
    // Attached under a root without a tree.
    RootPtr root = Qel::MakeCounted<RootWindow>();
    root->InsertChild(kAppend, folder);
    root->InsertChild(kAppend, item);
    EXPECT_EQ(folder->GetTree(), nullptr);
    item->OnButtonPressed(0);
    folder->Collapse();
    root.Reset();
}

// --- Elements: expander, double click, icons, colours, clones, rename ------------------------------

TEST_F(TreeTest, ExpanderDoubleClickAndIcons)
{
    Log log;
    TreePtr tree;
    TreeFolderPtr folder;
    TreeItemPtr item;
    CheckPtr itemCheck, folderCheck;
    Strings seen;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        tree = MakeTree(&root, Tree::kMultiSelect);
        folder = Folder("folder", {"a"});
        item = Item("item");
        tree->AddChild(kAppend, folder);
        tree->AddChild(kAppend, item);
        itemCheck = Qel::MakeCounted<Check>();
        folderCheck = Qel::MakeCounted<Check>();
        item->SetIcon(WindowPtr(itemCheck.Get()));
        folder->SetIcon(WindowPtr(folderCheck.Get()));
        log.Listen(tree.Get());
        const auto note = [&] { seen.push_back(std::string(folder->IsExpanded() ? "open" : "shut") + " cur " + NameOf(tree->GetCurrent())); };
        script.Frames(1).PointAt(folder->GetExpander()).Click().Frames(1).Do(note);
        script.PointAt(Target(folder.Get())).DoubleClick(0).Frames(2).Do(note);
        script.Do([&] { log.entries.clear(); });
        script.PointAt(Target(folder.Get())).DoubleClick(1).Frames(2).Do(note);
        script.Do([&] { seen.push_back(std::string("item check ") + (itemCheck->IsChecked() ? "1" : "0")); });
        script.PointAt(itemCheck.Get()).Click().Frames(2).Do([&] {
            seen.push_back(std::string("item check ") + (itemCheck->IsChecked() ? "1" : "0") + " root hit " +
                           (root.hover == itemCheck.Get() || (root.hover && root.hover->GetParent() == itemCheck.Get()) ? "check" : "other"));
        });
        script.PointAt(folderCheck.Get()).Frames(1).Do([&] {
            seen.push_back(std::string("folder icon hit ") + (root.hover == folder->GetHeader() ? "header" : "other"));
        });
    });
    EXPECT_EQ(seen[0], "open cur -") << "the expander toggles without moving the current row";
    EXPECT_EQ(seen[1], "shut cur folder");
    EXPECT_EQ(seen[2], "shut cur folder") << "button 1 does not toggle";
    EXPECT_EQ(log.Only({"k13/0", "k13/1", "k11"}), (Strings{"k13/1 folder"}));
    EXPECT_EQ(seen[3], "item check 0");
    EXPECT_EQ(seen[4].substr(0, 12), "item check 1");
    EXPECT_EQ(seen[5], "folder icon hit header");
}

TEST_F(TreeTest, RowColoursFollowStateAndFocus)
{
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        TreePtr tree = MakeTree(&root, Tree::kMultiSelect);
        AddRows(tree.Get(), 4);
        TreeElement* r0 = Row(tree.Get(), 0);
        TreeElement* r1 = Row(tree.Get(), 1);
        TreeElement* r2 = Row(tree.Get(), 2);
        r0->SetSelected(true, true);
        r1->SetSelected(true, true);
        tree->SetCurrent(r0, true);
        uint32_t c = 0;
        struct Case {
            TreeElement* row;
            bool focused;
            uint32_t colour;
        };
        const Case cases[] = {
            {r0, true, 0xF0FFFFFFu}, {r1, true, 0xA0FFFFFFu}, {r2, true, 0x00FFFFFFu},
            {r0, false, 0x80FFFFFFu}, {r1, false, 0x80FFFFFFu},
        };
        for (const Case& k : cases) {
            root.focus = k.focused ? tree.Get() : nullptr;
            k.row->GetRowColour(c, k.row);
            EXPECT_EQ(c, k.colour) << NameOf(k.row) << " focused " << k.focused;
        }
        root.focus = nullptr;
        tree->SetCurrent(r2, true);
        r2->GetRowColour(c, r2);
        EXPECT_EQ(c, 0x78FFFFFFu) << "a current unselected row keeps its colour without the focus";
        r2->SetDisabled(true);
        r2->GetRowColour(c, r2);
        EXPECT_EQ(c, 0x00FFFFFFu);
    });
}

TEST_F(TreeTest, ClonesKeepTheKindAndChooseTheirContent)
{
    TreeFolderPtr folder = Folder("f", {"a", "b", "c"}, 7);
    folder->Expand();
    TreeFolderPtr shallow(WindowCast<TreeFolder>(folder->CloneSelf().Get()));
    TreeFolderPtr deep(WindowCast<TreeFolder>(folder->CloneTree().Get()));
    ASSERT_TRUE(shallow && deep);
    EXPECT_EQ(shallow->GetContent()->ChildCount(), 0u);
    EXPECT_EQ(deep->GetContent()->ChildCount(), 3u);
    EXPECT_EQ(shallow->kind, 7u);
    EXPECT_EQ(deep->kind, 7u);
    EXPECT_TRUE(deep->IsExpanded());
    EXPECT_EQ(NameOf(deep.Get()), "f");
    EXPECT_EQ(NameOf(deep->GetContent()->ChildAt(2)), "c");
    EXPECT_EQ(deep->GetHeader()->ChildCount(), 3u) << "expander, icon, label";
    EXPECT_NE(deep->GetContent(), folder->GetContent());
}

TEST_F(TreeTest, RenameInPlaceHidesTheLabelUntilTheEditorLeaves)
{
    TreePtr tree;
    TreeItemPtr item;
    EditPtr editor;
    Strings seen;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        tree = MakeTree(&root, 0);
        item = Item("old");
        tree->AddChild(kAppend, item);
        editor = Qel::MakeCounted<Edit>(0u);
        const auto note = [&] {
            seen.push_back(std::string(item->GetLabel()->HasStyle(Style::kDrawsItself) ? "label" : "hidden") + " " +
                           (editor->GetParent() ? "editing" : "closed"));
        };
        script.Frames(1).Do([&] {
            item->AttachLabelEditor(editor);
            root.focus = editor.Get();
        });
        script.Frames(1).Do(note).Do([&] {
            Qel::String<char16_t> text;
            editor->GetField()->GetText(text);
            seen.push_back(Utf8(text.AsConstString()));
        });
        script.Key(kEnter).Frames(3).Do(note);
    });
    EXPECT_EQ(seen, (Strings{"hidden editing", "old", "label closed"}));
}

// --- Clipboard and dragging -------------------------------------------------------------------------

TEST_F(TreeTest, ClipboardMarksPastesAndRefusals)
{
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        const uint32_t flags = Tree::kMultiSelect | Tree::kCopyKey | Tree::kCutKey | Tree::kPasteKey;
        TreePtr a = MakeTree(&root, flags, -0.9f);
        TreePtr b = MakeTree(&root, flags, 0.1f);
        AddRows(a.Get(), 3);
        AddRows(b.Get(), 3);
        Log log;
        log.Listen(b.Get());

        // A copy in A, then one in B, clears A's marks.
        a->Select(Row(a.Get(), 0));
        a->Copy();
        EXPECT_TRUE(Row(a.Get(), 0)->HasState(State::kOwnHighlighted));
        b->Select(Row(b.Get(), 1));
        b->Copy();
        EXPECT_FALSE(Row(a.Get(), 0)->HasState(State::kOwnHighlighted));
        EXPECT_TRUE(Row(b.Get(), 1)->HasState(State::kOwnHighlighted));

        // Three copied items pasted in front of X stand in source order, selected, the first current.
        a->Select(Row(a.Get(), 0));
        Row(a.Get(), 1)->SetSelected(true, true);
        Row(a.Get(), 2)->SetSelected(true, true);
        a->Copy();
        b->Select(Row(b.Get(), 2));
        log.entries.clear();
        EXPECT_TRUE(b->Paste());
        EXPECT_EQ(RowNames(b.Get()), "r0 r1 r0 r1 r2 r2");
        EXPECT_EQ(Selected(b.Get()), "001111") << "X keeps its selection";
        EXPECT_EQ(b->GetCurrent(), Row(b.Get(), 2));
        EXPECT_EQ(log.Only({"k2", "k4"}), (Strings{"k2 r0", "k4 r0", "k2 r1", "k4 r1", "k2 r2", "k4 r2"}));
        EXPECT_FALSE(Row(a.Get(), 0)->HasState(State::kOwnHighlighted)) << "the emptied payload cleared A's marks";
        EXPECT_FALSE(b->Paste()) << "a payload is pasted once";

        // Mixed kinds are refused.
        Row(a.Get(), 0)->kind = 1;
        Row(a.Get(), 1)->kind = 2;
        a->Select(Row(a.Get(), 0));
        Row(a.Get(), 1)->SetSelected(true, true);
        a->Copy();
        EXPECT_FALSE(b->Paste());
        uint64_t kind = 0;
        EXPECT_EQ(b->GetCommonKind(kind, a->GetContent(), false), -1);

        // A payload of another kind is ignored.
        Zorbel::ClearClipboardData();
        Qel::IntrusivePtr<Zorbel::ClipboardText> text = Qel::MakeCounted<Zorbel::ClipboardText>();
        Zorbel::SetClipboardData(text.Get());
        EXPECT_FALSE(b->Paste());
    });
}

TEST_F(TreeTest, PasteTargetsFollowTheCurrentFolder)
{
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        const uint32_t flags = Tree::kMultiSelect | Tree::kCopyKey | Tree::kCutKey | Tree::kPasteKey;
        TreePtr a = MakeTree(&root, flags, -0.9f);
        TreePtr b = MakeTree(&root, flags, 0.1f);
        AddRows(a.Get(), 1);
        Row(a.Get(), 0)->kind = 5;
        // Folders of kind 5 take kind 5; the outer folder (kind 9) takes nothing.
        struct Rules {
            bool AcceptsKind(Tree&, uint64_t folderKind, uint64_t, bool* out)
            {
                *out = folderKind == 5;
                return true;
            }
        } rules;
        b->acceptsKindEvent.Connect(&rules, &Rules::AcceptsKind);
        TreeFolderPtr outer = Folder("outer", {}, 9);
        TreeFolderPtr inner = Folder("inner", {}, 5);
        outer->AddChild(kAppend, inner);
        b->AddChild(kAppend, outer);
        outer->Expand();
        for (bool expanded : {false, true}) {
            if (expanded)
                inner->Expand();
            a->Select(Row(a.Get(), 0));
            a->Copy();
            b->Select(inner.Get());
            EXPECT_TRUE(b->Paste()) << "expanded " << expanded;
            EXPECT_EQ(inner->GetContent()->ChildCount(), expanded ? 2u : 1u);
        }
        // Cutting a folder and pasting while inside it is refused.
        TreeFolderPtr cutFolder = Folder("cut", {"x"});
        b->AddChild(kAppend, cutFolder);
        cutFolder->Expand();
        b->Select(cutFolder.Get());
        b->Cut();
        b->SetCurrent(WindowCast<TreeElement>(cutFolder->GetContent()->ChildAt(0)), true);
        b->acceptsKindEvent.DisconnectObject(&rules);
        EXPECT_FALSE(b->Paste());
    });
}

// Two trees side by side; rows dragged with the pointer.
TEST_F(TreeTest, DraggingMovesWithinATreeAndCopiesAcross)
{
    const uint32_t flags = Tree::kMultiSelect | Tree::kDragOut | Tree::kAcceptsDrops | Tree::kCopyKey | Tree::kCutKey;
    TreePtr a, b;
    TreeFolderPtr folder;
    Strings seen;
    bool acceptsOwnSelection = true;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        a = MakeTree(&root, flags, -0.9f);
        b = MakeTree(&root, flags, 0.1f);
        AddRows(a.Get(), 4);
        AddRows(b.Get(), 2);
        folder = Folder("f", {"fa"});
        b->AddChild(kAppend, folder);
        const auto note = [&] { seen.push_back(RowNames(a.Get()) + " | " + RowNames(b.Get())); };
        // Within A: r0 dragged in front of r3 moves it.
        script.Frames(1).PointAt(Target(Row(a.Get(), 0))).Press().Frames(1);
        script.Do([&] {
            a->UpdateHoveredElement();
            acceptsOwnSelection = a->AcceptsDrop(a.Get());
        });
        script.PointAt(Target(Row(a.Get(), 3))).Frames(1).Release().Frames(2).Do(note);
        // Across: r1 of A dropped on b's r1 is copied.
        // The drag starts where the pointer first leaves the press point: still inside A.
        script.Frames(30).PointAt(Target(Row(a.Get(), 1))).Press().Frames(1).PointAt(Target(Row(a.Get(), 2))).Frames(1);
        script.PointAt(Target(Row(b.Get(), 1))).Frames(1).Release().Frames(2).Do(note);
        // Held over the collapsed folder's expander, the folder opens; off and back, it closes.
        script.Frames(30).PointAt(Target(Row(a.Get(), 0))).Press().Frames(1).PointAt(Target(Row(a.Get(), 2))).Frames(1);
        script.PointAt(Target(Row(b.Get(), 0))).Frames(2);
        script.PointAt(folder->GetExpander()).Frames(2).Do([&] { seen.push_back(folder->IsExpanded() ? "open" : "shut"); });
        script.PointAt(Target(Row(b.Get(), 0))).Frames(2).PointAt(folder->GetExpander()).Frames(2);
        script.Do([&] { seen.push_back(folder->IsExpanded() ? "open" : "shut"); });
        script.Send([](TestSupport::InputInjector& in) { in.Button(1, true); }).Frames(1).Release(0).Release(1).Frames(1);
    });
    EXPECT_FALSE(acceptsOwnSelection) << "nothing is dropped onto a dragged row";
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "r1 r2 r0 r3 | r0 r1 f");
    EXPECT_EQ(seen[1], "r1 r2 r0 r3 | r0 r1 r1 f") << "a copy of r1 in front of the hovered row";
    EXPECT_EQ(seen[2], "open");
    EXPECT_EQ(seen[3], "shut");
}

TEST_F(TreeTest, ADropIntoADraggedFolderIsRefused)
{
    InputScript script(DriverMode::Headless);
    TreePtr tree;
    script.Run([&](RootWindow& root) {
        const uint32_t flags = Tree::kMultiSelect | Tree::kDragOut | Tree::kAcceptsDrops | Tree::kCutKey;
        tree = MakeTree(&root, flags);
        TreeFolderPtr folder = Folder("f", {"a"});
        tree->AddChild(kAppend, folder);
        folder->Expand();
        tree->Select(folder.Get());
        script.Frames(1).PointAt(Target(Row(tree.Get(), 1))).Frames(1).Do([&] {
            EXPECT_FALSE(tree->AcceptsDrop(tree.Get())) << "onto a row inside the dragged folder";
            EXPECT_FALSE(tree->OnDrop(tree.Get(), 0));
            EXPECT_EQ(RowNames(tree.Get()), "f a");
        });
    });
}

TEST_F(TreeTest, DraggingNearTheEdgesScrollsOneStepPerFrame)
{
    const uint32_t flags = Tree::kDragOut | Tree::kCopyKey | Tree::kVerticalBar;
    TreePtr tree;
    std::vector<float> values;
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& root) {
        tree = MakeTree(&root, flags);
        AddRows(tree.Get(), 80);
        script.Frames(1).PointAt(Target(Row(tree.Get(), 3))).Click().Press();
        script.PointAt(-0.3f, -0.49f).Frames(1);
        for (int i = 0; i < 3; ++i)
            script.Do([&] { values.push_back(tree->GetVerticalBar()->GetValue()); }).Frames(1);
        script.Release().Frames(1);
    });
    ASSERT_EQ(values.size(), 3u);
    EXPECT_NEAR(values[1] - values[0], Tree::kRowStep, 1e-4);
    EXPECT_NEAR(values[2] - values[1], Tree::kRowStep, 1e-4);
}

// --- The drop-down tree ------------------------------------------------------------------------------

TEST_F(TreeTest, PopupTreeTakesTheFocusAndClosesAsExpected)
{
    struct Case {
        const char* what;
        bool disabled;
    };
    for (const Case& c : {Case{"escape", false}, Case{"click elsewhere", false}, Case{"ctrl keys", false},
                          Case{"disabled", true}}) {
        PopupTreePtr popup;
        Qel::IntrusivePtr<Tree> other;
        Strings seen;
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            other = MakeTree(&root, 0, 0.3f, 0.3f);
            AddRows(other.Get(), 2);
            popup = Qel::MakeCounted<PopupTree>();
            popup->SetPositionSpec(0, {Unit::kAt, -0.8f});
            popup->SetPositionSpec(1, {Unit::kAt, -0.5f});
            popup->SetSizeSpec(1, {Unit::kAbsolute, 0.1f});
            AddRows(popup.Get(), 20);
            popup->Select(Row(popup.Get(), 15));
            if (c.disabled)
                popup->SetStyleBits(Style::kDisabled, true);
            const auto note = [&] {
                seen.push_back(std::string(popup->GetParent() ? "shown" : "gone") + " " +
                               (root.focus == popup.Get() ? "focus" : "nofocus"));
            };
            script.Frames(1).Do([&] { root.InsertChild(kAppend, popup); }).Do(note).Frames(2).Do(note);
            script.Do([&] { seen.push_back(popup->GetScrollOffset() >= 0.0f ? "" : "?"); });
            if (std::string(c.what) == "escape")
                script.Send([](TestSupport::InputInjector& in) { in.Type("x"); }).Key(kEscape).Frames(3).Do(note);
            else if (std::string(c.what) == "click elsewhere")
                script.PointAt(Target(Row(other.Get(), 0))).Click().Frames(3).Do(note);
            else if (std::string(c.what) == "ctrl keys")
                script.Chord({K::kLeftControl}, 'C').Chord({K::kLeftControl}, 'X').Frames(2).Do(note);
            else
                script.Frames(1).Do(note);
        });
        if (c.disabled) {
            EXPECT_EQ(seen.front(), "shown nofocus");
            EXPECT_EQ(seen.back(), "gone nofocus") << c.what;
        } else {
            EXPECT_EQ(seen.front(), "shown focus") << c.what;
            EXPECT_EQ(seen.back(), std::string(c.what) == "ctrl keys" ? "shown focus" : "gone nofocus") << c.what;
            EXPECT_TRUE(Zorbel::GetClipboardData() == nullptr) << "Ctrl+C does nothing in a drop-down";
        }
    }
}

} // namespace
