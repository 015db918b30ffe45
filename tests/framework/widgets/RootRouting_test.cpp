// The root's routing of a frame's input, driven by the scripted input driver without a window:
// button and key sequences, double clicks and repeats, focus and capture, consumed input,
// windows that leave in their own handlers, hit testing of popups and clipped children, closing
// windows and Ctrl+F12 between the two roots.
// sanitize: address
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

struct Routing : testing::Test {
    EventLog log;
    RecordingPtr a, b;
    InputScript script{DriverMode::Headless};

    // Two windows side by side.
    void Build(RootWindow& root)
    {
        a = RecordingWindow::MakeAt("a", &log, -0.5f, -0.2f, 0.4f, 0.4f);
        b = RecordingWindow::MakeAt("b", &log, 0.1f, -0.2f, 0.4f, 0.4f);
        root.InsertChild(kAppend, a);
        root.InsertChild(kAppend, b);
    }
    // Entries of one window's button lists, without the held ones.
    Strings Buttons(const std::string& name) const
    {
        Strings out;
        for (const std::string& e : log.entries)
            if (e.rfind(name + ":button", 0) == 0 && e.find("Held") == std::string::npos)
                out.push_back(e);
            else if (e.rfind(name + ":doubleClick", 0) == 0)
                out.push_back(e);
        return out;
    }
};

TEST_F(Routing, HeldEveryFramePressedOnceReleasedOnLettingGo)
{
    script.Run([this](RootWindow& root) {
        Build(root);
        script.PointAt(a.Get()).Press().Frames(1).Release().Frames(1);
    });
    EXPECT_EQ(log.Count("a:buttonHeld(0)"), 2u);
    EXPECT_EQ(log.Count("a:buttonPressed(0)"), 1u);
    EXPECT_EQ(log.Count("a:buttonReleased(0)"), 1u);
    EXPECT_TRUE(log.With("b:button").empty());
}

struct DoubleClickCase {
    int apart;
    bool doubleClick;
};

TEST(RoutingTable, DoubleClickNeedsPressesWithinTwentyFrames)
{
    for (const DoubleClickCase c : {DoubleClickCase{19, true}, DoubleClickCase{21, false}, DoubleClickCase{3, true}}) {
        EventLog log;
        RecordingPtr w;
        InputScript script(DriverMode::Headless);
        script.Run([&](RootWindow& root) {
            w = RecordingWindow::MakeAt("w", &log, -0.2f, -0.2f, 0.4f, 0.4f);
            root.InsertChild(kAppend, w);
            script.PointAt(w.Get()).DoubleClick(0, c.apart).Frames(1);
        });
        EXPECT_EQ(log.Count("w:doubleClick(0)"), c.doubleClick ? 1u : 0u) << c.apart << " frames apart";
        EXPECT_EQ(log.Count("w.OnDoubleClick(0)"), c.doubleClick ? 1u : 0u);
        EXPECT_EQ(log.Count("w:buttonPressed(0)"), 2u);
    }
}

TEST_F(Routing, RepeatGoesOnlyToTheWindowThatGotThePress)
{
    script.Run([this](RootWindow& root) {
        Build(root);
        // Held on a: repeats after 20 frames, then every 5.
        script.PointAt(a.Get()).Press().Frames(27).Release().Frames(1);
        script.Do([this] {
            EXPECT_EQ(log.Count("a:buttonRepeat(0)"), 2u);
            EXPECT_EQ(log.Count("a.OnActivate(0)"), 3u) << "the press and each repeat activate";
            log.Clear();
        });
        // Pressed on a, then held over b.
        script.Press().PointAt(b.Get()).Frames(27).Release().Frames(1);
    });
    EXPECT_EQ(log.Count("b:buttonRepeat(0)"), 0u);
    EXPECT_EQ(log.Count("a:buttonRepeat(0)"), 0u);
    EXPECT_GT(log.Count("b:buttonHeld(0)"), 20u);
}

TEST_F(Routing, KeysGoToTheFocusAndTextAfterTheKeys)
{
    script.Run([this](RootWindow& root) {
        Build(root);
        a->SetStyleBits(Style::kFocusable, true);
        script.Key('K');
        script.Do([this] {
            EXPECT_TRUE(log.With("a:key").empty()) << "no focus, no keys";
            log.Clear();
        });
        script.PointAt(a.Get()).Click().PointAt(b.Get());
        script.Do([this] { log.Clear(); });
        script.Send([](TestSupport::InputInjector& in) {
            in.KeyDown('K');
            in.Type("ok");
        });
        script.KeyUp('K').Frames(1);
    });
    const Strings expected = {"a:keyHeld(75)",     "a.OnKeyHeld(75)",   "a:keyPressed(75)",  "a.OnKeyPressed(75)",
                              "a:keyInput(75)",    "a.OnKeyInput(75)",  "a:textInput(ok)",   "a.OnTextInput(ok)",
                              "a:keyReleased(75)", "a.OnKeyReleased(75)"};
    Strings keys;
    for (const std::string& e : log.entries)
        if (e.rfind("a:key", 0) == 0 || e.rfind("a.OnKey", 0) == 0 || e.find("ext") != std::string::npos)
            keys.push_back(e);
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(log.With("b:key").empty());
}

TEST_F(Routing, ConsumedInputStopsButtonsAndKeys)
{
    script.Run([this](RootWindow& root) {
        Build(root);
        a->SetStyleBits(Style::kFocusable, true);
        script.PointAt(a.Get()).Click();
        script.Do([this] {
            log.Clear();
            a->onUpdate = [](RecordingWindow&) { Zorbel::GetFrameState().inputConsumed = true; };
        });
        script.Click().Key('K').Frames(1);
    });
    EXPECT_TRUE(log.With("a:button").empty());
    EXPECT_TRUE(log.With("a:key").empty());
}

TEST_F(Routing, CaptureTakesAllButtonInput)
{
    script.Run([this](RootWindow& root) {
        Build(root);
        script.Do([this] { a->GetRoot()->capture = b.Get(); }).PointAt(a.Get()).Click().Frames(1);
        script.Do([this] { EXPECT_EQ(b->GetRoot()->hover, b.Get()); });
    });
    EXPECT_EQ(log.Count("b:buttonPressed(0)"), 1u);
    EXPECT_TRUE(log.With("a:button").empty());
}

TEST_F(Routing, AWindowThatLeavesInItsPressHandlerHearsNothingMore)
{
    script.Run([this](RootWindow& root) {
        Build(root);
        a->react = [](RecordingWindow& w, const std::string& entry) {
            if (entry == "a:buttonPressed(0)")
                w.RemoveFromParent();
        };
        // The second press comes as a double click, with a repeat due on the same frame.
        script.PointAt(a.Get()).Click().Frames(2).Do([this] {
            GetApplicationRoot()->InsertChild(kAppend, a);
            log.Clear();
        });
        script.Press().Frames(1).Release().Frames(1);
    });
    EXPECT_EQ(log.Count("a:buttonPressed(0)"), 1u);
    EXPECT_EQ(log.Count("a:doubleClick(0)"), 0u);
    EXPECT_EQ(log.Count("a:buttonReleased(0)"), 0u);
    EXPECT_EQ(log.Count("a.OnButtonRepeat(0)"), 0u);
    EXPECT_EQ(log.Count("a.OnDetached()"), 1u);
}

// A recording window that tells when it is destroyed.
class MortalWindow : public RecordingWindow {
public:
    MortalWindow(const std::string& name, EventLog* log, bool* destroyed) : RecordingWindow(name, log), destroyed_(destroyed) {}
    ~MortalWindow() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

// Nothing but the tree holds the window: the root keeps it alive through the rest of the frame.
TEST_F(Routing, AWindowOnlyTheTreeHeldLivesUntilTheLayoutAfterRemovingItself)
{
    bool destroyed = false;
    bool aliveAfterPress = false;
    script.Run([&](RootWindow& root) {
        Build(root);
        {
            Qel::IntrusivePtr<MortalWindow> w = Qel::MakeCounted<MortalWindow>("m", &log, &destroyed);
            w->Place(-0.5f, 0.3f, 0.3f, 0.3f);
            w->react = [&](RecordingWindow& self, const std::string& entry) {
                if (entry == "m:buttonPressed(0)") {
                    self.RemoveFromParent();
                    aliveAfterPress = !destroyed;
                }
            };
            root.InsertChild(kAppend, w);
        }
        // A double click, so that more parts of the routing follow the removal in the frame.
        script.PointAt(-0.35f, 0.45f).DoubleClick().Frames(1);
    });
    EXPECT_EQ(log.Count("m:buttonPressed(0)"), 1u);
    EXPECT_EQ(log.Count("m:doubleClick(0)"), 0u);
    EXPECT_TRUE(aliveAfterPress);
    EXPECT_TRUE(destroyed) << "released by the layout after its removal";
}

TEST_F(Routing, ListsElevenAndTwelveNeverFire)
{
    script.Run([this](RootWindow& root) {
        Build(root);
        a->SetStyleBits(Style::kFocusable, true);
        script.PointAt(a.Get()).DoubleClick().Press().Frames(30).Release().Key('A').Type("x").Wheel(1).Frames(1);
    });
    EXPECT_EQ(log.Count("a:reservedA()"), 0u);
    EXPECT_EQ(log.Count("a:reservedB()"), 0u);
    EXPECT_EQ(log.Count("a.OnReservedA()"), 0u);
    EXPECT_EQ(log.Count("a.OnReservedB()"), 0u);
    EXPECT_GT(log.entries.size(), 40u);
}

struct RoutedFallback {
    const char* list;
    const char* fallback;
};

// The routed lists fire first and their virtual operation runs only after a false fire.
TEST(RoutingTable, RoutedFallbacksRunOnlyAfterAFalseFire)
{
    const RoutedFallback cases[] = {
        {"buttonHeld", "w.OnButtonHeld(0)"},     {"buttonPressed", "w.OnButtonPressed(0)"},
        {"buttonReleased", "w.OnButtonReleased(0)"}, {"doubleClick", "w.OnDoubleClick(0)"},
        {"buttonRepeat", "w.OnButtonRepeat(0)"}, {"keyHeld", "w.OnKeyHeld(75)"},
        {"keyPressed", "w.OnKeyPressed(75)"},    {"keyReleased", "w.OnKeyReleased(75)"},
        {"textInput", "w.OnTextInput(q)"},
    };
    for (const bool answer : {false, true}) {
        for (const RoutedFallback& c : cases) {
            EventLog log;
            RecordingPtr w;
            InputScript script(DriverMode::Headless);
            script.Run([&](RootWindow& root) {
                w = RecordingWindow::MakeAt("w", &log, -0.2f, -0.2f, 0.4f, 0.4f);
                w->SetStyleBits(Style::kFocusable, true);
                w->answers[c.list] = answer;
                root.InsertChild(kAppend, w);
                root.focus = w.Get();
                script.PointAt(w.Get()).DoubleClick().Press().Frames(22).Release();
                script.KeyDown('K').KeyUp('K').Type("q").Frames(1);
            });
            EXPECT_GT(log.Count(std::string("w:") + c.list + (std::string(c.list) == "textInput" ? "(q)" : "") +
                                (std::string(c.list).rfind("key", 0) == 0 ? "(75)" : "") +
                                (std::string(c.list).rfind("key", 0) != 0 && std::string(c.list) != "textInput"
                                     ? "(0)"
                                     : "")),
                      0u)
                << c.list;
            EXPECT_EQ(log.Count(c.fallback) == 0, answer) << c.list << " answering " << answer;
        }
    }
}

TEST(HitTest, PopupsFirstInnermostFirstAndOnlyLiveWindows)
{
    EventLog log;
    RootPtr root = Qel::MakeCounted<RootWindow>();
    auto make = [&](const char* name, IWindow* parent, float x, float y, float w, float h) {
        RecordingPtr window = RecordingWindow::MakeAt(name, &log, x, y, w, h);
        parent->InsertChild(kAppend, window);
        return window;
    };
    RecordingPtr panel = make("panel", root.Get(), -0.5f, -0.5f, 1.0f, 1.0f);
    RecordingPtr child = make("child", panel.Get(), -0.5f, -0.5f, 0.5f, 0.5f);
    RecordingPtr wide = make("wide", panel.Get(), 0.4f, 0.0f, 0.5f, 0.2f); // reaches beyond the panel
    RecordingPtr popup = make("popup", child.Get(), -0.3f, -0.3f, 0.4f, 0.4f);
    popup->SetStateBits(State::kPopupLayer, true);
    RecordingPtr inner = make("inner", popup.Get(), -0.2f, -0.2f, 0.1f, 0.1f);
    inner->SetStateBits(State::kPopupLayer, true);
    RecordingPtr spare = make("spare", panel.Get(), 0.2f, -0.45f, 0.1f, 0.1f);
    root->Layout();

    struct Case {
        float x, y;
        const char* hit;
    };
    const Case cases[] = {
        {-0.15f, -0.15f, "inner"},  // a popup nested in a popup, over the tree
        {-0.25f, -0.25f, "popup"},  // outside the nested popup
        {0.05f, 0.05f, "popup"},    // the popup reaches outside its parent
        {-0.45f, -0.45f, "child"},
        {0.45f, 0.1f, "wide"},
        {0.6f, 0.1f, "-"},          // the part of wide beyond the panel
        {0.5f, 0.1f, "wide"},       // the panel's edge: bounds are inclusive
        {0.25f, -0.4f, "spare"},
        {0.3f, -0.35f, "spare"},    // a corner
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordingWindow::NameOf(root->HitTest(c.x, c.y)), c.hit) << c.x << "," << c.y;

    struct Change {
        const char* what;
        std::function<void(bool)> apply;
    };
    const Change changes[] = {
        {"closing", [&](bool on) { spare->SetOwnStateBits(State::kOwnClosing, on); }},
        {"invisible", [&](bool on) { spare->SetVisible(!on); }},
        {"disabled", [&](bool on) { spare->SetDisabled(on); }},
        {"not hit-testable", [&](bool on) {
             spare->SetStyleBits(Style::kHitTestable, !on);
             spare->UpdateState();
         }},
    };
    for (const Change& c : changes) {
        c.apply(true);
        EXPECT_NE(RecordingWindow::NameOf(root->HitTest(0.25f, -0.4f)), "spare") << c.what;
        c.apply(false);
        EXPECT_EQ(RecordingWindow::NameOf(root->HitTest(0.25f, -0.4f)), "spare") << c.what;
    }
}

TEST(Closing, AHiddenClosingWindowStaysLinkedUntilShown)
{
    EventLog log;
    RootPtr root = Qel::MakeCounted<RootWindow>();
    RecordingPtr w = RecordingWindow::Make("w", &log);
    root->InsertChild(kAppend, w);
    w->SetVisible(false);
    w->Close();
    root->Update();
    EXPECT_EQ(w->GetParent(), root.Get());
    w->SetVisible(true);
    root->Update();
    EXPECT_EQ(w->GetParent(), nullptr);
    EXPECT_EQ(log.Count("w.OnDetached()"), 1u);
}

TEST(Overlay, CtrlF12MovesTheInputBetweenTheRoots)
{
    InputScript script(DriverMode::Headless);
    script.Run([&](RootWindow& app) {
        EXPECT_TRUE(GetOverlayRoot()->HasStyle(Style::kDisabled)) << "the overlay starts disabled";
        script.Chord({K::kLeftControl}, K::kF12).Do([&] {
            EXPECT_TRUE(IsOverlayShown());
            EXPECT_FALSE(GetOverlayRoot()->HasState(State::kDisabled));
            EXPECT_TRUE(app.HasState(State::kDisabled));
        });
        script.Key(K::kF12).Do([&] { EXPECT_TRUE(IsOverlayShown()) << "F12 alone does nothing"; });
        script.Chord({K::kRightControl}, K::kF12).Do([&] {
            EXPECT_FALSE(IsOverlayShown());
            EXPECT_TRUE(GetOverlayRoot()->HasState(State::kDisabled));
            EXPECT_FALSE(app.HasState(State::kDisabled));
        });
    });
    EXPECT_FALSE(GetOverlayRoot()) << "released at teardown";
    EXPECT_FALSE(IsOverlayShown());
}

} // namespace
