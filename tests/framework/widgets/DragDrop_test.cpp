// Dragging one window onto another, dropped files, shortcuts and the two keyboard navigations,
// driven by the scripted input driver without a window.
// sanitize: address
#include "framework/app/DroppedFiles.h"
#include "framework/widgets/DragDrop.h"
#include "framework/widgets/RootWindow.h"
#include "support/RecordingWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/InputScript.h"

namespace {

using namespace Zorbel::Windows;
using TestSupport::DriverMode;
using TestSupport::EventLog;
using TestSupport::InputScript;
using TestSupport::RecordingPtr;
using TestSupport::RecordingWindow;
using Strings = std::vector<std::string>;
namespace K = Zorbel::Keys;

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr uint8_t kF1 = 0x70, kF2 = 0x71;
constexpr uint8_t kUp = 0x26, kDown = 0x28;

// Listeners that answer the out-value lists.
struct Rules {
    bool canDrag = true;
    bool acceptDrop = true;
    bool CanDrag(IWindow*, bool* out)
    {
        *out = canDrag;
        return true;
    }
    bool AcceptsDrop(IWindow*, IWindow*, bool* out)
    {
        *out = acceptDrop;
        return true;
    }
    // Only ".png" files.
    bool AcceptsFiles(IWindow*, Text path, bool* out)
    {
        *out = path.Length() > 4 && path.Text()[path.Length() - 1] == u'g';
        return true;
    }
};

// What the root saw at the end of each frame's update.
struct FrameWatch {
    RootWindow* root = nullptr;
    std::vector<uint32_t> cursors;
    std::vector<bool> consumedWhileDragging;
    std::vector<std::string> filesLeft;
    void Post(IWindow*)
    {
        const Zorbel::FrameState& frame = Zorbel::GetFrameState();
        cursors.push_back(frame.requestedCursor);
        if (root->dragSource)
            consumedWhileDragging.push_back(frame.inputConsumed);
        // The list as the last frame that had files left it.
        if (Zorbel::DroppedFiles::GetCount() != 0)
            filesLeft.clear();
        for (uint32_t i = 0; i < Zorbel::DroppedFiles::GetCount(); ++i)
            filesLeft.push_back(RecordingWindow::Utf8(Zorbel::DroppedFiles::GetPath(i)));
    }
};

// A source unit at the left whose leaf is owned by a token window, a target unit at the right
// with a leaf covering it.
struct Dragging : testing::Test {
    EventLog log;
    Rules rules;
    FrameWatch watch;
    RecordingPtr src, srcLeaf, token, dst, dstLeaf;
    InputScript script{DriverMode::Headless};

    void Build(RootWindow& root)
    {
        watch.root = &root;
        root.events.postUpdate.Connect(&watch, &FrameWatch::Post);
        src = RecordingWindow::MakeAt("src", &log, -0.6f, -0.2f, 0.4f, 0.4f);
        src->SetStyleBits(Style::kDragArea | Style::kDragUnit, true);
        srcLeaf = RecordingWindow::MakeAt("srcLeaf", &log, -0.6f, -0.2f, 0.4f, 0.4f);
        srcLeaf->SetStyleBits(Style::kDragArea, true);
        src->InsertChild(kAppend, srcLeaf);
        token = RecordingWindow::Make("token", &log);
        token->events.canDrag.Connect(&rules, &Rules::CanDrag);
        srcLeaf->SetOwner(token.Get());
        dst = RecordingWindow::MakeAt("dst", &log, 0.2f, -0.2f, 0.4f, 0.4f);
        dst->SetStyleBits(Style::kDragUnit, true);
        dst->events.acceptsDrop.Connect(&rules, &Rules::AcceptsDrop);
        dstLeaf = RecordingWindow::MakeAt("dstLeaf", &log, 0.2f, -0.2f, 0.4f, 0.4f);
        dst->InsertChild(kAppend, dstLeaf);
        root.InsertChild(kAppend, src);
        root.InsertChild(kAppend, dst);
    }
    Strings Drops() const
    {
        Strings out;
        for (const std::string& e : log.entries)
            if (e.find("rop") != std::string::npos && e.find("acceptsDrop") == std::string::npos)
                out.push_back(e);
        return out;
    }
};

TEST(DragResolution, SourcesAndTargetsResolveThroughOwnersAndUnits)
{
    EventLog log;
    RecordingPtr top = RecordingWindow::Make("top", &log);
    RecordingPtr unit = RecordingWindow::Make("unit", &log);
    RecordingPtr mid = RecordingWindow::Make("mid", &log);
    RecordingPtr leaf = RecordingWindow::Make("leaf", &log);
    RecordingPtr owner = RecordingWindow::Make("owner", &log);
    top->InsertChild(kAppend, unit);
    unit->InsertChild(kAppend, mid);
    mid->InsertChild(kAppend, leaf);
    unit->SetStyleBits(Style::kDragUnit | Style::kDragArea, true);
    mid->SetStyleBits(Style::kDragArea, true);
    leaf->SetStyleBits(Style::kDragArea, true);

    EXPECT_EQ(GetDragSource(leaf.Get()), unit.Get()) << "the nearest drag unit";
    EXPECT_EQ(GetDropTarget(leaf.Get()), unit.Get());
    EXPECT_EQ(GetDropTarget(top.Get()), top.Get()) << "the top of the tree";
    mid->SetOwner(owner.Get());
    EXPECT_EQ(GetDragSource(leaf.Get()), owner.Get()) << "an owner stands in for its window";
    EXPECT_EQ(GetDropTarget(leaf.Get()), owner.Get());
    mid->SetOwner(nullptr);
    mid->SetStyleBits(Style::kDragArea, false);
    EXPECT_EQ(GetDragSource(leaf.Get()), nullptr) << "a parent outside the drag area";
    leaf->SetStyleBits(Style::kDragArea, false);
    EXPECT_EQ(GetDragSource(leaf.Get()), nullptr) << "no drag area";
    EXPECT_EQ(GetDropTarget(leaf.Get()), unit.Get()) << "targets need no drag area";
}

TEST(DragThreshold, MovesAtOrBelowTwoHundredthsStartNoDrag)
{
    struct Case {
        float distance;
        bool starts;
    };
    for (const Case c : {Case{0.0199f, false}, Case{0.0201f, true}}) {
        EventLog log;
        Rules rules;
        RecordingPtr src;
        IWindow* started = nullptr;
        bool armed = false;
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            src = RecordingWindow::MakeAt("src", &log, -0.4f, -0.4f, 0.8f, 0.8f);
            src->SetStyleBits(Style::kDragArea | Style::kDragUnit, true);
            src->events.canDrag.Connect(&rules, &Rules::CanDrag);
            root.InsertChild(kAppend, src);
            script.PointAt(0.0f, 0.0f).Press().Frames(1).Do([&] { armed = root.flags_ & RootWindow::kDragArmed; });
            script.PointAt(c.distance * 0.6f, c.distance * 0.8f).Frames(1).Do([&] { started = root.dragSource; });
            script.Release().Frames(1);
        });
        EXPECT_TRUE(armed) << c.distance;
        EXPECT_EQ(started, c.starts ? src.Get() : nullptr) << c.distance;
    }
}

TEST_F(Dragging, DropsGoThroughTheListOfTheirButton)
{
    struct Case {
        int button;
        Strings drops;
    };
    const Case cases[] = {
        {0, {"dst:drop(token,0)", "dst.OnDrop(token,0)"}},
        {1, {"dst:dropAlt(token)", "dst.OnDropAlt(token)"}},
    };
    for (const Case& c : cases) {
        log.Clear();
        watch = FrameWatch();
        IWindow* during = nullptr;
        InputScript run(DriverMode::Headless);
        run.Run([&](RootWindow& root) {
            Build(root);
            // The drag starts over the source (its first move), then goes to the target.
            run.PointAt(srcLeaf.Get()).Press(c.button).PointAt(-0.35f, 0.0f).PointAt(dstLeaf.Get()).Frames(1);
            run.Do([&] { during = root.dragSource; });
            run.Release(c.button).Frames(1).Do([&] {
                EXPECT_EQ(root.dragSource, nullptr);
                EXPECT_EQ(root.flags_ & 7u, 0u);
            });
        });
        EXPECT_EQ(during, token.Get()) << c.button;
        EXPECT_EQ(Drops(), c.drops) << c.button;
        // Allowed over the accepting target, and the input is the drag's.
        EXPECT_NE(std::find(watch.cursors.begin(), watch.cursors.end(), Zorbel::Windows::Cursor::kDropAllowed), watch.cursors.end());
        ASSERT_FALSE(watch.consumedWhileDragging.empty());
        for (bool consumed : watch.consumedWhileDragging)
            EXPECT_TRUE(consumed);
        EXPECT_TRUE(log.With("dstLeaf:buttonReleased").empty()) << "the drop consumed the release";
    }
}

TEST_F(Dragging, RefusingTargetGetsNoDropAndShowsRefusal)
{
    rules.acceptDrop = false;
    script.Run([&](RootWindow& root) {
        Build(root);
        script.PointAt(srcLeaf.Get()).Press().PointAt(-0.35f, 0.0f).PointAt(dstLeaf.Get()).Frames(1);
        script.Release().Frames(1).Do([&] { EXPECT_EQ(root.dragSource, nullptr); });
    });
    EXPECT_TRUE(Drops().empty());
    EXPECT_FALSE(log.With("dst:acceptsDrop(token)").empty());
    EXPECT_NE(std::find(watch.cursors.begin(), watch.cursors.end(), Zorbel::Windows::Cursor::kDropRefused), watch.cursors.end());
    EXPECT_EQ(std::find(watch.cursors.begin(), watch.cursors.end(), Zorbel::Windows::Cursor::kDropAllowed), watch.cursors.end());
}

TEST_F(Dragging, OtherButtonCancelsWithoutDrop)
{
    IWindow* before = nullptr;
    IWindow* after = nullptr;
    script.Run([&](RootWindow& root) {
        Build(root);
        script.PointAt(srcLeaf.Get()).Press(0).PointAt(-0.35f, 0.0f).PointAt(dstLeaf.Get()).Frames(1).Do([&] { before = root.dragSource; });
        script.Press(1).Frames(1).Do([&] { after = root.dragSource; });
        script.Release(0).Release(1).Frames(1);
    });
    EXPECT_EQ(before, token.Get());
    EXPECT_EQ(after, nullptr);
    EXPECT_TRUE(Drops().empty());
}

TEST_F(Dragging, SourceThatCannotDragArmsNothing)
{
    rules.canDrag = false;
    script.Run([&](RootWindow& root) {
        Build(root);
        script.PointAt(srcLeaf.Get()).Press().Frames(1).Do([&] { EXPECT_EQ(root.flags_ & 7u, 0u); });
        script.PointAt(-0.35f, 0.0f).PointAt(dstLeaf.Get()).Frames(1).Do([&] { EXPECT_EQ(root.dragSource, nullptr); });
        script.Release().Frames(1);
    });
    EXPECT_TRUE(Drops().empty());
}

// A drag that found no source under the pointer leaves no button kind behind: a right-button
// drag after it drops through the drop-alt list instead of being cancelled by its own button.
TEST_F(Dragging, DragWithoutSourceLeavesNoButtonKindForTheNext)
{
    uint32_t flagsAfterMiss = 0xFF;
    script.Run([&](RootWindow& root) {
        Build(root);
        script.PointAt(srcLeaf.Get()).Press(0).PointAt(dstLeaf.Get()).Frames(1);
        script.Release(0).Frames(1).Do([&] { flagsAfterMiss = root.flags_ & 7u; });
        script.PointAt(srcLeaf.Get()).Press(1).PointAt(-0.35f, 0.0f).PointAt(dstLeaf.Get()).Frames(1);
        script.Release(1).Frames(1);
    });
    EXPECT_EQ(flagsAfterMiss, 0u);
    EXPECT_EQ(Drops(), (Strings{"dst:dropAlt(token)", "dst.OnDropAlt(token)"}));
}

// The source of a running drag is the token, an owner outside the tree. Destroyed mid-drag it
// ends the drag, and neither the root nor the leaf it owned keeps a pointer to it: the release
// drops nothing, and the next drag starts from the leaf's own unit.
TEST_F(Dragging, OwnerDestroyedMidDragEndsItAndTheNextDragWorks)
{
    bool tokenDragged = false;
    IWindow* afterDestroy = reinterpret_cast<IWindow*>(1);
    uint32_t flagsAfterDestroy = 0xFF;
    IWindow* leafOwnerAfter = reinterpret_cast<IWindow*>(1);
    IWindow* secondDuring = nullptr;
    script.Run([&](RootWindow& root) {
        Build(root);
        src->events.canDrag.Connect(&rules, &Rules::CanDrag);
        script.PointAt(srcLeaf.Get()).Press(0).PointAt(-0.35f, 0.0f).PointAt(dstLeaf.Get()).Frames(1);
        script.Do([&] {
            tokenDragged = root.dragSource && root.dragSource == token.Get();
            token.Reset();
            afterDestroy = root.dragSource;
            flagsAfterDestroy = root.flags_ & 7u;
            leafOwnerAfter = srcLeaf->GetOwner();
        });
        script.Frames(1).Release(0).Frames(1);
        script.PointAt(srcLeaf.Get()).Press(0).PointAt(-0.35f, 0.0f).PointAt(dstLeaf.Get()).Frames(1);
        script.Do([&] { secondDuring = root.dragSource; });
        script.Release(0).Frames(1).Do([&] { EXPECT_EQ(root.dragSource, nullptr); });
    });
    EXPECT_TRUE(tokenDragged) << "the first drag ran from the token";
    EXPECT_EQ(afterDestroy, nullptr);
    EXPECT_EQ(flagsAfterDestroy, 0u);
    EXPECT_EQ(leafOwnerAfter, nullptr);
    EXPECT_EQ(secondDuring, src.Get());
    EXPECT_EQ(Drops(), (Strings{"dst:drop(src,0)", "dst.OnDrop(src,0)"})) << "only the second drag dropped";
}

// --- Dropped files --------------------------------------------------------------------------------------

struct Files : testing::Test {
    EventLog log;
    Rules rules;
    FrameWatch watch;
    RecordingPtr unit, leaf, greedy;
    bool consume = false;
    InputScript script{DriverMode::Headless};

    void Build(RootWindow& root)
    {
        watch.root = &root;
        root.events.postUpdate.Connect(&watch, &FrameWatch::Post);
        unit = RecordingWindow::MakeAt("unit", &log, -0.4f, -0.4f, 0.8f, 0.8f);
        unit->SetStyleBits(Style::kDragUnit, true);
        unit->events.acceptsFiles.Connect(&rules, &Rules::AcceptsFiles);
        leaf = RecordingWindow::MakeAt("leaf", &log, -0.3f, -0.3f, 0.4f, 0.4f);
        leaf->shortcutKey = Shortcut::kF1 + 1; // F2
        unit->InsertChild(kAppend, leaf);
        // Takes the whole input in its update when asked to.
        greedy = RecordingWindow::MakeAt("greedy", &log, 0.6f, 0.6f, 0.1f, 0.1f);
        greedy->onUpdate = [this](RecordingWindow&) {
            if (consume)
                Zorbel::GetFrameState().inputConsumed = true;
        };
        root.InsertChild(kAppend, greedy);
        root.InsertChild(kAppend, unit);
    }
};

TEST_F(Files, OfferedInOrderAcceptedOnesLeaveTheList)
{
    script.Run([&](RootWindow& root) {
        Build(root);
        script.PointAt(leaf.Get()).DropFiles({"/tmp/a.png", "/tmp/b.txt", "/tmp/c.png"}).Frames(1);
    });
    Strings offers;
    for (const std::string& e : log.With("unit:"))
        if (e.find("iles") != std::string::npos)
            offers.push_back(e);
    EXPECT_EQ(offers, (Strings{"unit:acceptsFiles(/tmp/a.png)", "unit:filesDropped(/tmp/a.png)",
                                          "unit:acceptsFiles(/tmp/b.txt)", "unit:acceptsFiles(/tmp/c.png)",
                                          "unit:filesDropped(/tmp/c.png)"}));
    EXPECT_EQ(log.Count("unit.OnFilesDropped(/tmp/c.png)"), 1u);
    EXPECT_TRUE(log.With("leaf:acceptsFiles").empty()) << "the drop target is the unit";
    EXPECT_EQ(watch.filesLeft, Strings{"/tmp/b.txt"}) << "the refused path stays for the frame";
}

// Listeners that take paths out of the list themselves: the offer neither erases a path that
// moved into the taken one's place nor skips it.
TEST_F(Files, ListenersErasingPathsThemselvesLoseNoOtherPath)
{
    struct Taker {
        bool Dropped(IWindow*, Text path)
        {
            for (uint32_t i = 0; i < Zorbel::DroppedFiles::GetCount(); ++i)
                if (Zorbel::DroppedFiles::GetPath(i) == path) {
                    Zorbel::DroppedFiles::Erase(i, 1);
                    break;
                }
            return true;
        }
    } taker;
    script.Run([&](RootWindow& root) {
        Build(root);
        unit->events.filesDropped.Connect(&taker, &Taker::Dropped);
        script.PointAt(leaf.Get()).DropFiles({"/tmp/a.png", "/tmp/b.png", "/tmp/c.txt"}).Frames(1);
    });
    Strings offers;
    for (const std::string& e : log.With("unit:acceptsFiles"))
        offers.push_back(e);
    EXPECT_EQ(offers, (Strings{"unit:acceptsFiles(/tmp/a.png)", "unit:acceptsFiles(/tmp/b.png)",
                               "unit:acceptsFiles(/tmp/c.txt)"}));
    EXPECT_EQ(watch.filesLeft, Strings{"/tmp/c.txt"});
}

TEST_F(Files, ConsumedInputStopsShortcutsAndFiles)
{
    script.Run([&](RootWindow& root) {
        Build(root);
        script.PointAt(leaf.Get()).Do([&] { consume = true; });
        script.Send([](TestSupport::InputInjector& in) {
            in.KeyDown(kF2);
            in.DropFiles({"/tmp/a.png"});
        });
        script.Frames(1).Do([&] { consume = false; }).KeyUp(kF2).Frames(1);
    });
    EXPECT_TRUE(log.With("unit:acceptsFiles").empty());
    EXPECT_TRUE(log.With("leaf:shortcut").empty());
    EXPECT_EQ(watch.filesLeft, Strings{"/tmp/a.png"}) << "left for the frame to discard";
}

// --- Shortcuts ----------------------------------------------------------------------------------------

struct Shortcuts : testing::Test {
    EventLog log;
    RecordingPtr p, c, q;
    InputScript script{DriverMode::Headless};

    // p (with child c) and its later sibling q, all on F2.
    void Build(RootWindow& root, uint8_t code)
    {
        p = RecordingWindow::MakeAt("p", &log, -0.6f, -0.2f, 0.4f, 0.4f);
        c = RecordingWindow::MakeAt("c", &log, 0.0f, 0.0f, 0.2f, 0.2f);
        q = RecordingWindow::MakeAt("q", &log, 0.2f, -0.2f, 0.4f, 0.4f);
        p->InsertChild(kAppend, c);
        root.InsertChild(kAppend, p);
        root.InsertChild(kAppend, q);
        for (IWindow* w : {p.Get(), c.Get(), q.Get()})
            w->shortcutKey = code;
        // Top-level windows are attached inactive; these two are as if clicked.
        p->SetOwnStateBits(State::kOwnActive, true);
        q->SetOwnStateBits(State::kOwnActive, true);
    }
};

TEST_F(Shortcuts, FirstWindowOfTheWalkOnlyAndSkippedOnes)
{
    struct Case {
        const char* name;
        void (*change)(IWindow* p);
        const char* fires;
    };
    const Case cases[] = {
        {"plain", [](IWindow*) {}, "p"},
        {"closing", [](IWindow* w) { w->Close(); }, "q"},
        {"invisible", [](IWindow* w) { w->SetVisible(false); }, "q"},
        {"inactive", [](IWindow* w) { w->SetOwnStateBits(State::kOwnActive, false); }, "q"},
    };
    for (const Case& k : cases) {
        log.Clear();
        IWindow* focus = nullptr;
        InputScript run(DriverMode::Headless);
        run.Run([&](RootWindow& root) {
            Build(root, Shortcut::kF1 + 1);
            k.change(p.Get());
            run.Key(kF2).Frames(1).Do([&] { focus = root.focus; });
        });
        const std::string fires = k.fires;
        EXPECT_EQ(log.With(fires + ":shortcut"), Strings{fires + ":shortcut()"}) << k.name;
        EXPECT_EQ(log.Count(fires + ".OnShortcut()"), 1u) << k.name;
        size_t all = 0;
        for (const std::string& e : log.entries)
            all += e.find(":shortcut") != std::string::npos;
        EXPECT_EQ(all, 1u) << k.name;
        EXPECT_EQ(RecordingWindow::NameOf(focus), fires) << k.name << ": the window takes the focus";
        EXPECT_TRUE(log.With(fires + ":keyPressed").empty()) << k.name << ": the key was consumed";
    }
}

TEST_F(Shortcuts, ControlVariantsNeedTheControlKey)
{
    script.Run([&](RootWindow& root) {
        Build(root, Shortcut::kCtrlF1);
        script.Key(kF1).Frames(1).Do([&] { EXPECT_TRUE(log.With("p:shortcut").empty()); });
        script.Chord({K::kLeftControl}, kF1).Frames(1);
    });
    EXPECT_EQ(log.Count("p:shortcut()"), 1u);
}

TEST_F(Shortcuts, OwnDisabledBitFiresWithoutTakingFocus)
{
    IWindow* focus = reinterpret_cast<IWindow*>(1);
    script.Run([&](RootWindow& root) {
        Build(root, Shortcut::kF1 + 1);
        p->SetDisabled(true);
        script.Key(kF2).Frames(1).Do([&] { focus = root.focus; });
    });
    EXPECT_EQ(log.Count("p:shortcut()"), 1u);
    EXPECT_EQ(focus, nullptr);
}

// --- Navigation codes -------------------------------------------------------------------------------------

TEST(NavigationCodes, KeysAnswerDirections)
{
    struct Case {
        uint8_t code;
        std::vector<uint8_t> down;       // held since the previous frame
        std::vector<uint8_t> pressed;    // went down this frame
        std::vector<uint8_t> repeating;  // held, with a repeat this frame
        int direction;
    };
    const Case cases[] = {
        {Navigation::kTab, {}, {K::kTab}, {}, 1},
        {Navigation::kTab, {K::kLeftShift}, {K::kTab}, {}, -1},
        {Navigation::kTab, {K::kRightShift}, {K::kTab}, {}, -1},
        {Navigation::kTab, {K::kLeftControl}, {K::kTab}, {}, 1},
        {Navigation::kTab, {}, {}, {K::kTab}, 1},
        {Navigation::kTab, {K::kTab}, {}, {}, 0},
        {Navigation::kCtrlTab, {}, {K::kTab}, {}, 0},
        {Navigation::kCtrlTab, {K::kRightControl}, {K::kTab}, {}, 1},
        {Navigation::kCtrlUpDown, {K::kLeftControl}, {kDown}, {}, 1},
        {Navigation::kCtrlUpDown, {K::kLeftControl}, {kUp}, {}, -1},
        {Navigation::kCtrlUpDown, {K::kLeftControl}, {}, {kDown}, 1},
        {Navigation::kCtrlUpDown, {}, {kDown}, {}, 0},
        {Navigation::kCtrlLeftRight, {K::kLeftControl}, {0x25}, {}, -1},
        {Navigation::kCtrlLeftRight, {K::kRightControl}, {0x27}, {}, 1},
        {0, {K::kLeftControl}, {K::kTab}, {}, 0},
        {5, {K::kLeftControl}, {K::kTab}, {}, 0},
    };
    Zorbel::FrameState saved = Zorbel::GetFrameState();
    for (const Case& c : cases) {
        Zorbel::InputSample& in = Zorbel::GetFrameState().input;
        in = Zorbel::InputSample();
        uint8_t* now = in.keys[in.currentTable];
        uint8_t* before = in.keys[in.currentTable ^ 1u];
        for (uint8_t k : c.down)
            now[k] = before[k] = Zorbel::InputSample::kDown;
        for (uint8_t k : c.repeating) {
            now[k] = before[k] = Zorbel::InputSample::kDown;
            in.repeatFired[k] = 1;
        }
        for (uint8_t k : c.pressed)
            now[k] = Zorbel::InputSample::kDown;
        EXPECT_EQ(NavigationDirection(c.code), c.direction) << int(c.code) << " case " << (&c - cases);
    }
    Zorbel::GetFrameState() = saved;
}

// --- Navigation ------------------------------------------------------------------------------------------

struct Navigating : testing::Test {
    EventLog log;
    RecordingPtr box, group, u1, u2, u3, inner, outside;
    InputScript script{DriverMode::Headless};

    // box holds u1, then a transparent group with u2 and u3; u1 holds a focusable inner window.
    void Build(RootWindow& root)
    {
        box = RecordingWindow::MakeAt("box", &log, -0.6f, -0.6f, 1.2f, 1.2f);
        box->activeChildKey = Navigation::kCtrlUpDown;
        box->focusKey = Navigation::kTab;
        group = RecordingWindow::MakeAt("group", &log, 0.0f, 0.0f, 1.2f, 1.2f);
        group->SetStyleBits(Style::kTransparentGroup, true);
        u1 = RecordingWindow::MakeAt("u1", &log, 0.0f, 0.0f, 0.3f, 0.3f);
        u2 = RecordingWindow::MakeAt("u2", &log, 0.4f, 0.0f, 0.3f, 0.3f);
        u3 = RecordingWindow::MakeAt("u3", &log, 0.8f, 0.0f, 0.3f, 0.3f);
        inner = RecordingWindow::MakeAt("inner", &log, 0.0f, 0.0f, 0.1f, 0.1f);
        outside = RecordingWindow::MakeAt("outside", &log, 0.7f, 0.7f, 0.1f, 0.1f);
        u1->InsertChild(kAppend, inner);
        box->InsertChild(kAppend, u1);
        group->InsertChild(kAppend, u2);
        group->InsertChild(kAppend, u3);
        box->InsertChild(kAppend, group);
        root.InsertChild(kAppend, box);
        root.InsertChild(kAppend, outside);
        box->SetOwnStateBits(State::kOwnActive, true);
        outside->SetOwnStateBits(State::kOwnActive, true);
        for (IWindow* u : {u1.Get(), u2.Get(), u3.Get(), inner.Get()})
            u->SetStyleBits(Style::kFocusable, true);
    }
    static std::string Active(std::initializer_list<IWindow*> units)
    {
        std::string out;
        for (IWindow* u : units)
            out += u->HasState(State::kActive) ? RecordingWindow::NameOf(u) : std::string("-");
        return out;
    }
    void Deactivate()
    {
        for (IWindow* u : {u1.Get(), u2.Get(), u3.Get()})
            u->SetOwnStateBits(State::kOwnActive, false);
    }
};

TEST_F(Navigating, ControlArrowsMoveTheActiveUnitAndItsFocus)
{
    std::vector<std::string> states;
    std::vector<std::string> focus;
    script.Run([&](RootWindow& root) {
        Build(root);
        Deactivate();
        const auto note = [&] {
            states.push_back(Active({u1.Get(), u2.Get(), u3.Get()}));
            focus.push_back(RecordingWindow::NameOf(root.focus));
        };
        script.Chord({K::kLeftControl}, kDown).Frames(1).Do(note);
        script.Do([&] { root.focus = inner.Get(); });
        script.Chord({K::kLeftControl}, kDown).Frames(1).Do(note);
        script.Chord({K::kLeftControl}, kUp).Frames(1).Do(note);
        script.Do([&] { Deactivate(); });
        script.Chord({K::kLeftControl}, kUp).Frames(1).Do(note);
    });
    EXPECT_EQ(states, (Strings{"u1--", "-u2-", "u1--", "--u3"}));
    EXPECT_EQ(focus, (Strings{"-", "-", "inner", "inner"})) << "pending while u1 was left, back when entered";
    EXPECT_EQ(log.With("box:activeChildChanged"),
              (Strings{"box:activeChildChanged(u1)", "box:activeChildChanged(u2)", "box:activeChildChanged(u1)",
                       "box:activeChildChanged(u3)"}));
}

TEST_F(Navigating, TabCyclesFocusAmongUnits)
{
    std::vector<std::string> focus;
    script.Run([&](RootWindow& root) {
        Build(root);
        const auto note = [&] { focus.push_back(RecordingWindow::NameOf(root.focus)); };
        script.Do([&] { root.focus = u1.Get(); });
        script.Key(K::kTab).Frames(1).Do(note);
        script.Key(K::kTab).Frames(1).Do(note);
        script.Key(K::kTab).Frames(1).Do(note);
        script.Chord({K::kLeftShift}, K::kTab).Frames(1).Do(note);
        // Outside the container's units nothing moves.
        script.Do([&] { root.focus = outside.Get(); });
        script.Key(K::kTab).Frames(1).Do(note);
        // Inside a unit but not a unit itself: nothing either.
        script.Do([&] { root.focus = inner.Get(); });
        script.Key(K::kTab).Frames(1).Do(note);
    });
    EXPECT_EQ(focus, (Strings{"u2", "u3", "u1", "u3", "outside", "inner"}));
    EXPECT_EQ(log.With("box:focusNavigated").size(), 4u);
}

TEST_F(Navigating, SecondActiveUnitMakesTheScanFail)
{
    script.Run([&](RootWindow& root) {
        Build(root);
        script.Chord({K::kLeftControl}, kDown).Frames(1);
    });
    EXPECT_TRUE(log.With("box:activeChildChanged").empty()) << "every unit starts active";
}

} // namespace
