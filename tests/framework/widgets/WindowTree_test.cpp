// The window tree without input: attaching and detaching with their notification order,
// removal and release, activation, focus bookkeeping, raising, the event lists that the base
// operations fire, cloning, and the bind key.
// sanitize: address
#include "framework/widgets/RootWindow.h"
#include "support/RecordingWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Zorbel::Windows;
using TestSupport::EventLog;
using TestSupport::RecordingPtr;
using TestSupport::RecordingWindow;
using Strings = std::vector<std::string>;

constexpr uint32_t kAppend = 0xFFFFFFFFu;

// A window that tells when it is destroyed.
class Probe : public IWindow {
public:
    explicit Probe(bool* destroyed) : destroyed_(destroyed) {}
    ~Probe() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

struct Tree : testing::Test {
    EventLog log;
    RootPtr root = Qel::MakeCounted<RootWindow>();
    RecordingPtr Make(const std::string& name) { return RecordingWindow::Make(name, &log); }
};

TEST_F(Tree, AttachNotifiesParentsFirstInTwoPassesOnlyOnceAttached)
{
    RecordingPtr p = Make("p"), c1 = Make("c1"), c2 = Make("c2"), g = Make("g");
    ASSERT_TRUE(p->InsertChild(kAppend, c1));
    ASSERT_TRUE(p->InsertChild(kAppend, c2));
    ASSERT_TRUE(c1->InsertChild(kAppend, g));
    EXPECT_TRUE(log.entries.empty()) << "a detached subtree hears nothing";
    EXPECT_EQ(g->GetRoot(), nullptr);

    ASSERT_TRUE(root->InsertChild(kAppend, p));
    const Strings expected = {
        "p:attached()",        "p.OnAttached()",        "c1:attached()",        "c1.OnAttached()",
        "g:attached()",        "g.OnAttached()",        "c2:attached()",        "c2.OnAttached()",
        "p:subtreeAttached()", "p.OnSubtreeAttached()", "c1:subtreeAttached()", "c1.OnSubtreeAttached()",
        "g:subtreeAttached()", "g.OnSubtreeAttached()", "c2:subtreeAttached()", "c2.OnSubtreeAttached()"};
    EXPECT_EQ(log.entries, expected);
    EXPECT_EQ(g->GetRoot(), root.Get());
    EXPECT_TRUE(root->IsRelayoutRequested());
}

TEST_F(Tree, DetachRunsChildrenFirstLastChildFirst)
{
    RecordingPtr p = Make("p"), c1 = Make("c1"), c2 = Make("c2"), g = Make("g");
    p->InsertChild(kAppend, c1);
    p->InsertChild(kAppend, c2);
    c1->InsertChild(kAppend, g);
    root->InsertChild(kAppend, p);
    log.Clear();
    const WindowPtr removed = root->RemoveChildAt(0);
    EXPECT_EQ(removed.Get(), p.Get());
    EXPECT_EQ(log.entries, (Strings{"c2:detached()", "c2.OnDetached()", "g:detached()", "g.OnDetached()",
                                    "c1:detached()", "c1.OnDetached()", "p:detached()", "p.OnDetached()"}));
    EXPECT_EQ(g->GetRoot(), nullptr);
    EXPECT_EQ(p->GetParent(), nullptr);
    EXPECT_FALSE(p->HasState(State::kLinked));
    EXPECT_TRUE(c1->HasState(State::kLinked)) << "the subtree stays together";
}

TEST_F(Tree, RemovedWindowLivesUntilTheEndOfTheNextLayout)
{
    bool destroyed = false;
    Probe* raw = nullptr;
    {
        WindowPtr probe(Qel::New<Probe>(&destroyed));
        raw = static_cast<Probe*>(probe.Get());
        root->InsertChild(kAppend, probe);
        root->focus = raw;
        root->hover = raw;
        root->capture = raw;
        root->dragSource = raw;
        root->keyPressWindow = raw;
        root->buttonPressWindow = raw;
        root->DetachChild(raw);
    }
    EXPECT_FALSE(destroyed) << "the root keeps a removed window until its next layout";
    EXPECT_EQ(root->ReleaseListCount(), 1u);
    for (IWindow* field : {root->focus, root->hover, root->capture, root->dragSource, root->keyPressWindow,
                           root->buttonPressWindow})
        EXPECT_EQ(field, nullptr);
    root->Update();
    EXPECT_FALSE(destroyed);
    root->Layout();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(root->ReleaseListCount(), 0u);
}

TEST_F(Tree, InsertRefusesALinkedChildAndAFailedStore)
{
    RecordingPtr a = Make("a"), b = Make("b"), c = Make("c");
    root->InsertChild(kAppend, a);
    root->InsertChild(kAppend, c);
    EXPECT_FALSE(b->InsertChild(kAppend, c)) << "one window in two child arrays";
    EXPECT_EQ(c->GetParent(), root.Get());
    EXPECT_EQ(b->ChildCount(), 0u);
    EXPECT_FALSE(a->InsertChild(kAppend, WindowPtr()));

    RecordingPtr d = Make("d");
    {
        Qel::ScopedAllocationFailure fail(0);
        EXPECT_FALSE(b->InsertChild(kAppend, d));
    }
    EXPECT_EQ(d->GetParent(), nullptr);
    EXPECT_FALSE(d->HasState(State::kLinked));
    EXPECT_TRUE(b->InsertChild(kAppend, d));
}

TEST_F(Tree, UnlinkedChildIsLeftByRemoveChildAtButErasedByRemoveAll)
{
    RecordingPtr p = Make("p"), a = Make("a"), b = Make("b");
    root->InsertChild(kAppend, p);
    p->InsertChild(kAppend, a);
    p->InsertChild(kAppend, b);
    a->SetStateBits(State::kLinked, false);
    EXPECT_FALSE(p->RemoveChildAt(0));
    EXPECT_EQ(p->ChildCount(), 2u);
    EXPECT_FALSE(p->RemoveChildAt(7));
    log.Clear();
    p->RemoveAllChildren(0);
    EXPECT_EQ(p->ChildCount(), 0u);
    EXPECT_EQ(log.entries, (Strings{"b:detached()", "b.OnDetached()"})) << "only the linked child was unlinked";
}

TEST_F(Tree, OwnerHearsOfBindingAndRemoval)
{
    RecordingPtr owner = Make("owner"), row = Make("row"), other = Make("other");
    root->InsertChild(kAppend, owner);
    owner->InsertChild(kAppend, row);
    log.Clear();
    row->SetOwner(owner.Get());
    row->SetOwner(owner.Get());
    row->SetOwner(other.Get());
    row->SetOwner(owner.Get());
    owner->RemoveChildAt(0);
    EXPECT_EQ(log.entries,
              (Strings{"owner:childAdded(row)", "owner.OnChildAdded(row)", "owner:childRemoved(row)",
                       "owner.OnChildRemoved(row)", "other:childAdded(row)", "other.OnChildAdded(row)",
                       "other:childRemoved(row)", "other.OnChildRemoved(row)", "owner:childAdded(row)",
                       "owner.OnChildAdded(row)", "owner:childRemoved(row)", "owner.OnChildRemoved(row)",
                       "row:detached()", "row.OnDetached()"}));
    EXPECT_EQ(row->GetOwner(), nullptr);
}

TEST_F(Tree, WindowsUnderTheRootStartInactiveAndAPressActivatesTheirBranch)
{
    RecordingPtr a = Make("a"), b = Make("b"), group = Make("group"), inGroup = Make("inGroup"), deep = Make("deep");
    group->SetStyleBits(Style::kTransparentGroup, true);
    root->InsertChild(kAppend, a);
    root->InsertChild(kAppend, b);
    group->InsertChild(kAppend, inGroup);
    root->InsertChild(kAppend, group);
    a->InsertChild(kAppend, deep);
    for (IWindow* w : {a.Get(), b.Get(), inGroup.Get(), deep.Get()})
        EXPECT_FALSE(w->HasState(State::kActive)) << RecordingWindow::NameOf(w);
    EXPECT_TRUE(deep->HasState(State::kOwnActive)) << "only units under the root start inactive";

    deep->OnButtonPressed(0);
    EXPECT_TRUE(a->HasState(State::kActive));
    EXPECT_TRUE(deep->HasState(State::kActive));
    EXPECT_FALSE(b->HasState(State::kActive));
    inGroup->OnButtonPressed(0);
    EXPECT_TRUE(inGroup->HasState(State::kActive));
    EXPECT_FALSE(a->HasState(State::kActive)) << "one unit under the root is active at a time";
}

TEST_F(Tree, FocusFollowsHidingShowingAndDisabling)
{
    RecordingPtr parent = Make("parent"), field = Make("field");
    field->SetStyleBits(Style::kFocusable, true);
    root->InsertChild(kAppend, parent);
    parent->InsertChild(kAppend, field);
    field->OnButtonPressed(0);
    ASSERT_EQ(root->focus, field.Get());
    EXPECT_TRUE(parent->IsFocusWithin());

    parent->SetVisible(false);
    EXPECT_EQ(root->focus, nullptr);
    EXPECT_TRUE(field->HasState(State::kPendingFocus));
    parent->SetVisible(true);
    EXPECT_EQ(root->focus, field.Get()) << "showing the ancestor gives the focus back";

    parent->SetDisabled(true);
    EXPECT_EQ(root->focus, field.Get()) << "disabling a parent leaves a focused child focused";
    parent->SetDisabled(false);
    field->SetDisabled(true);
    EXPECT_EQ(root->focus, nullptr);

    // A press on a window without a focusable ancestor clears the focus.
    field->SetDisabled(false);
    field->OnButtonPressed(0);
    ASSERT_EQ(root->focus, field.Get());
    parent->OnButtonPressed(0);
    EXPECT_EQ(root->focus, nullptr);
}

TEST_F(Tree, BringToFrontMovesTheRaisingWindowLast)
{
    RecordingPtr a = Make("a"), b = Make("b"), inner = Make("inner");
    a->SetStyleBits(Style::kRaiseOnClick, true);
    b->SetStyleBits(Style::kRaiseOnClick, true);
    root->InsertChild(kAppend, a);
    root->InsertChild(kAppend, b);
    a->InsertChild(kAppend, inner);
    b->BringToFront();
    EXPECT_EQ(root->ChildAt(0), a.Get());
    inner->BringToFront();
    EXPECT_EQ(root->ChildAt(1), a.Get()) << "the nearest raising ancestor moves";
    EXPECT_EQ(root->ChildAt(0), b.Get());
}

TEST_F(Tree, DestructionDetachesLinkedChildrenLastFirstWithoutTellingTheOwner)
{
    RecordingPtr owner = Make("owner");
    root->InsertChild(kAppend, owner);
    RecordingPtr a = Make("a"), b = Make("b");
    {
        RecordingPtr p = Make("p");
        p->InsertChild(kAppend, a);
        p->InsertChild(kAppend, b);
        a->SetOwner(owner.Get());
        root->InsertChild(kAppend, p);
        root->DetachChild(p.Get());
        root->Layout();
        log.Clear();
    }
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(a->GetOwner(), nullptr);
    EXPECT_FALSE(a->HasState(State::kLinked));
}

// Lists 28-33 are fired by the default operations themselves: an override that skips the base
// silences its list, while the raisers of lists 0-27 fire before the fallback whatever it does.
TEST_F(Tree, FramePassListsFireFromTheBaseOperations)
{
    log.framePasses = true;
    RecordingPtr a = Make("a"), quiet = Make("quiet");
    quiet->skipBaseUpdate = true;
    root->InsertChild(kAppend, a);
    root->InsertChild(kAppend, quiet);
    log.Clear();
    root->Update();
    EXPECT_EQ(log.Count("a:update()"), 1u);
    EXPECT_EQ(log.Count("a:postUpdate()"), 1u);
    EXPECT_EQ(log.Count("quiet.OnUpdate()"), 1u);
    EXPECT_EQ(log.Count("quiet:update()"), 0u);
    EXPECT_EQ(log.Count("quiet:postUpdate()"), 1u);
    root->Layout();
    EXPECT_EQ(log.Count("a:layout()"), 1u);
    EXPECT_EQ(log.Count("a:layoutDone()"), 1u);
    EXPECT_EQ(log.Count("a:geometry()"), 1u);
}

struct FallbackCase {
    const char* list;
    bool answer;
    const char* fallback;
};

// Lists the toolkit raises outside input routing: the fallback runs only after a false fire.
TEST_F(Tree, FallbackRunsOnlyAfterAFalseFire)
{
    const FallbackCase cases[] = {
        {"activate", false, "w.OnActivate(1)"},   {"activate", true, "w.OnActivate(1)"},
        {"keyInput", false, "w.OnKeyInput(65)"},  {"keyInput", true, "w.OnKeyInput(65)"},
        {"drop", false, "w.OnDrop(w,0)"},         {"drop", true, "w.OnDrop(w,0)"},
        {"attached", false, "w.OnAttached()"},    {"attached", true, "w.OnAttached()"},
        {"detached", false, "w.OnDetached()"},    {"detached", true, "w.OnDetached()"},
    };
    for (const FallbackCase& c : cases) {
        EventLog caseLog;
        RecordingPtr w = RecordingWindow::Make("w", &caseLog);
        w->answers[c.list] = c.answer;
        root->InsertChild(kAppend, w);
        const std::string list = c.list;
        if (list == "activate")
            w->OnButtonRepeat(1);
        else if (list == "keyInput")
            w->OnKeyPressed(65);
        else if (list == "drop")
            EXPECT_TRUE(w->Drop(w.Get(), 0));
        else if (list == "detached")
            root->DetachChild(w.Get());
        EXPECT_EQ(caseLog.Count(c.fallback), c.answer ? 0u : 1u) << c.list << " answering " << c.answer;
        bool fired = false;
        for (const std::string& e : caseLog.entries)
            fired |= e.rfind("w:" + list + "(", 0) == 0;
        EXPECT_TRUE(fired) << c.list;
        root->DetachChild(w.Get());
    }
}

// Two listeners, the first answering true and the last false: both run and the default runs.
TEST_F(Tree, OnlyTheLastListenerDecides)
{
    struct Listener {
        std::vector<std::string>* log;
        bool answer;
        const char* name;
        bool On(IWindow*, uint32_t) { return log->push_back(name), answer; }
    };
    RecordingPtr w = Make("w");
    root->InsertChild(kAppend, w);
    w->events.activate.RemoveAll();
    Listener first{&log.entries, true, "first"}, last{&log.entries, false, "last"};
    w->events.activate.Connect(&first, &Listener::On);
    w->events.activate.Connect(&last, &Listener::On);
    log.Clear();
    w->OnButtonRepeat(0);
    EXPECT_EQ(log.entries, (Strings{"w.OnButtonRepeat(0)", "first", "last", "w.OnActivate(0)"}));
}

TEST_F(Tree, CloneTreeCopiesWhatCloneSelfGives)
{
    class Copyable : public IWindow {
    public:
        Copyable() = default;
        Copyable(const Copyable& other) : IWindow(other, 0) {}
        WindowPtr CloneSelf() override { return WindowPtr(Qel::New<Copyable>(*this)); }
    };
    WindowPtr top(Qel::New<Copyable>()), child(Qel::New<Copyable>()), plain(Qel::MakeCounted<IWindow>());
    top->SetSizeSpec(0, {Unit::kAbsolute, 0.25f});
    top->SetColour(0x80112233u);
    top->SetStyleBits(Style::kRowBreak, true);
    top->bindKey.key = 7;
    top->InsertChild(kAppend, child);
    top->InsertChild(kAppend, plain);
    root->InsertChild(kAppend, top);
    const WindowPtr copy = top->CloneTree();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->ChildCount(), 1u) << "a window without CloneSelf is not copied";
    EXPECT_EQ(copy->GetSizeSpec(0).value, 0.25f);
    EXPECT_EQ(copy->GetColour(), 0x80112233u);
    EXPECT_TRUE(copy->HasStyle(Style::kRowBreak));
    EXPECT_EQ(copy->bindKey.key, 7u);
    EXPECT_EQ(copy->GetRoot(), nullptr);
    EXPECT_FALSE(copy->HasState(State::kLinked));
}

TEST_F(Tree, AWindowOutsideItsParentIsNeitherDrawnNorHitButItsChildrenAreVisited)
{
    log.framePasses = true;
    RecordingPtr panel = RecordingWindow::MakeAt("panel", &log, -0.5f, -0.5f, 0.5f, 0.5f);
    RecordingPtr away = RecordingWindow::MakeAt("away", &log, 0.2f, 0.2f, 0.2f, 0.2f);
    RecordingPtr child = RecordingWindow::MakeAt("child", &log, 0.25f, 0.25f, 0.1f, 0.1f);
    root->InsertChild(kAppend, panel);
    panel->InsertChild(kAppend, away);
    away->InsertChild(kAppend, child);
    root->Layout();
    EXPECT_FALSE(away->HasVisibleArea());
    EXPECT_FALSE(child->HasVisibleArea());
    EXPECT_EQ(root->HitTest(0.3f, 0.3f), nullptr);
    EXPECT_EQ(root->HitTest(-0.25f, -0.25f), panel.Get());
    EXPECT_EQ(root->HitTest(-0.5f, 0.0f), panel.Get()) << "bounds are inclusive";
}

TEST_F(Tree, BrightnessFadesInStepsAndStartsAtItsTargetAfterReattaching)
{
    RecordingPtr a = Make("a"), b = Make("b");
    root->InsertChild(kAppend, a);
    root->InsertChild(kAppend, b);
    a->OnButtonPressed(0);
    a->StepBrightness(16);
    ASSERT_EQ(a->GetBrightness(), 128);
    b->OnButtonPressed(0);
    std::vector<int> steps;
    for (int i = 0; i < 20 && a->GetBrightness() != 96; ++i) {
        a->StepBrightness(16);
        steps.push_back(a->GetBrightness());
    }
    EXPECT_EQ(steps.size(), 16u) << "16 ms frames move it by 2";
    EXPECT_EQ(steps.front(), 126);
    a->StepBrightness(100);
    EXPECT_EQ(a->GetBrightness(), 96);
    b->StepBrightness(16);
    root->DetachChild(b.Get());
    root->InsertChild(kAppend, b);
    uint32_t colour = 0;
    b->ModulateColor(colour);
    EXPECT_EQ(b->GetBrightness(), 96) << "reattached under the root: inactive, at its target at once";
    EXPECT_EQ(colour, 0xFFBFBFBFu);
}

// --- Bind keys ------------------------------------------------------------------------------------

class Model : public BindObject {
public:
    explicit Model(int* alive) : alive_(alive) { ++*alive_; }
    ~Model() override { --*alive_; }

private:
    int* alive_;
};

TEST_F(Tree, BindKeysMatchByNumberObjectAndValue)
{
    int alive = 0;
    Qel::IntrusivePtr<BindObject> m1 = Qel::MakeCounted<Model>(&alive), m2 = Qel::MakeCounted<Model>(&alive);
    RecordingPtr rows[4] = {Make("r0"), Make("r1"), Make("r2"), Make("r3")};
    rows[0]->bindKey = BindKey(5, m1.Get());
    rows[1]->bindKey = BindKey(5, m2.Get());
    rows[2]->bindKey = BindKey(5, m1.Get());
    rows[2]->bindKey.SetValue(AnyValue::_IntPtr<BindObject>(m2));
    rows[3]->bindKey = BindKey(6);
    EXPECT_EQ(root->FindChildByKey(BindKey(5, m1.Get())), -1) << "no children";
    for (auto& r : rows)
        root->InsertChild(kAppend, r);

    EXPECT_EQ(root->FindChildByKey(BindKey(5, m1.Get())), 0);
    EXPECT_EQ(root->FindChildByKey(BindKey(5, m2.Get())), 1) << "same number, other object";
    BindKey withValue(5, m1.Get());
    withValue.SetValue(AnyValue::_RawPtr<BindObject>(m2.Get()));
    EXPECT_EQ(root->FindChildByKey(withValue), 2) << "the plain form finds the counted one";
    EXPECT_EQ(root->FindChildByKey(BindKey(6)), 3);

    rows[0]->ClearBindKey();
    EXPECT_EQ(root->FindChildByKey(BindKey(5, m1.Get())), -1);
    EXPECT_EQ(root->FindChildByKey(BindKey()), 0) << "a cleared key matches only the empty one";
}

TEST_F(Tree, BindKeyValueCopiesGiveTheirReferenceBack)
{
    int alive = 0;
    Qel::IntrusivePtr<BindObject> model = Qel::MakeCounted<Model>(&alive);
    {
        BindKey a;
        a.SetValue(AnyValue::_IntPtr<BindObject>(model));
        EXPECT_EQ(model->RefCount(), 2u);
        BindKey b(a);
        EXPECT_EQ(model->RefCount(), 3u);
        b = BindKey(1);
        EXPECT_EQ(model->RefCount(), 2u) << "reassignment destroys the old value copy";
        b = a;
        b = a;
        EXPECT_EQ(model->RefCount(), 3u);
        ASSERT_NE(a.Value(), nullptr);
        EXPECT_EQ(a.Value()->Get<BindObject>(), model.Get());
    }
    EXPECT_EQ(model->RefCount(), 1u) << "destruction destroys the value copies";
    model.Reset();
    EXPECT_EQ(alive, 0);
}

// A holder of its own class, larger than the key's storage, handed over as the plain interface:
// its size is known only when it is cloned.
class WideValue final : public AnyValue {
public:
    explicit WideValue(const void* object) : object_(object) {}
    uint32_t Clone(void* buffer, uint32_t capacity) const override { return this->CloneAs(*this, buffer, capacity); }
    const void* Identity() const override { return object_; }
    const void* TypeTag() const override { return nullptr; }

private:
    const void* object_;
    uint64_t padding_[3] = {0, 0, 0};
};

TEST_F(Tree, BindKeyDropsAValueTooLargeForItsStorageWhenSetThroughTheInterface)
{
    int object = 0;
    const WideValue wide(&object);
    static_assert(sizeof(WideValue) > BindKey::kValueBytes);
    const AnyValue& plain = wide;
    BindKey key(3);
    key.SetValue(AnyValue::_RawPtr<int>(&object));
    key.SetValue(plain);
    EXPECT_EQ(key.Value(), nullptr) << "nothing was copied into the storage";
    EXPECT_EQ(key.ValueIdentity(), nullptr);
    const BindKey copy(key);
    EXPECT_EQ(copy.Value(), nullptr);
    EXPECT_TRUE(copy == BindKey(3));
}

TEST_F(Tree, FlowCountsDuringRemoveAllChildrenMatchTheChildrenLeft)
{
    RecordingPtr box = Make("box");
    root->InsertChild(kAppend, box);
    RecordingPtr c[3] = {Make("0"), Make("1"), Make("2")};
    for (auto& w : c) {
        w->SetStyleBits(Style::kRowBreak, true);
        box->InsertChild(kAppend, w);
    }
    EXPECT_EQ(CountInFlow(c[0].Get(), 1), 3u);
    // The children leave last first; each one's handler asks about the rows still there.
    std::vector<uint32_t> rows;
    for (auto& w : c)
        w->react = [&](RecordingWindow& self, const std::string& entry) {
            if (entry == self.name + ".OnDetached()")
                rows.push_back(CountInFlow(c[0].Get(), 1));
        };
    box->RemoveAllChildren(0);
    EXPECT_EQ(rows, (std::vector<uint32_t>{3u, 2u, 1u}));
}

TEST_F(Tree, ChildWalkSurvivesRemovalDuringTheWalk)
{
    RecordingPtr c[5] = {Make("0"), Make("1"), Make("2"), Make("3"), Make("4")};
    for (auto& w : c)
        root->InsertChild(kAppend, w);
    std::vector<std::string> visited;
    ChildArray::Iterator it, end;
    for (root->BeginChildren(it), root->EndChildren(end); it != end && it.Index() < root->ChildCount(); ++it) {
        auto* w = static_cast<RecordingWindow*>(root->ChildAt(it.Index()));
        visited.push_back(w->name);
        if (w->name == "1") {
            root->DetachChild(c[0].Get());
            root->DetachChild(c[2].Get());
        }
    }
    EXPECT_EQ(visited, (Strings{"0", "1", "3", "4"}));
}

} // namespace
