// The stock controls driven by the scripted input driver without a window: Button presses,
// releases, repeats and keys, Check toggles and clones, the state fades on the 16 ms frame
// clock, Text fit sizes and glyph lifetime, Div parts and scrolling, and the scroll bar's rules.
// sanitize: address
#include "framework/widgets/Button.h"
#include "framework/widgets/Check.h"
#include "framework/widgets/ControlSupport.h"
#include "framework/widgets/Div.h"
#include "framework/widgets/Mark.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/ScrollBar.h"
#include "framework/widgets/Text.h"
#include "support/GlyphCacheTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/InputScript.h"
#include "support/WidgetDrawing.h"

namespace {

using namespace Zorbel::Windows;
using namespace Zorbel::Windows::Controls;
using Label = Zorbel::Windows::Controls::Text;
using TestSupport::DriverMode;
using TestSupport::InputScript;
using TestSupport::PlaceAt;

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr uint8_t kEnter = 13;

// Counts a Button's reports and the frames they came in.
struct ButtonLog {
    int frame = 0;
    std::vector<std::string> entries;
    bool Push(Button&) { return Add("push"); }
    bool Release(Button&) { return Add("release"); }
    bool Repeat(Button&) { return Add("repeat"); }
    bool Add(const std::string& what)
    {
        entries.push_back(what + "@" + std::to_string(frame));
        return true;
    }
    int Count(const std::string& what) const
    {
        int n = 0;
        for (const std::string& e : entries)
            n += e.rfind(what + "@", 0) == 0 ? 1 : 0;
        return n;
    }
    void Listen(Button& b)
    {
        b.pushEvent.Connect(this, &ButtonLog::Push);
        b.releaseEvent.Connect(this, &ButtonLog::Release);
        b.repeatEvent.Connect(this, &ButtonLog::Repeat);
    }
};

// A Button whose fallbacks say when they ran (the listeners answer false).
struct FallbackButton : Button {
    int pushes = 0;
    void OnPush() override { ++pushes; }
};

struct Controls : testing::Test {
    InputScript script{DriverMode::Headless};
    ButtonLog log;
    // The frame number as the roots see it: bumped by every root update.
    void CountFrames(RootWindow& root)
    {
        root.events.update.Connect(this, &Controls::OnRootUpdate);
    }
    void OnRootUpdate(IWindow*) { ++log.frame; }
};

TEST_F(Controls, ButtonPushesOnPressAndReleasesTheFrameAfter)
{
    Button* button = nullptr;
    Label* label = nullptr;
    int pressFrame = 0;
    script.Run([&](RootWindow& root) {
        CountFrames(root);
        button = PlaceAt(&root, Qel::MakeCounted<Button>(), -0.2f, -0.1f, 0.2f, 0.1f);
        log.Listen(*button);
        TextPtr made = Qel::MakeCounted<Label>(u"OK");
        label = made.Get();
        button->InsertChild(kAppend, made);
        // A press on the label lands on the Button.
        script.PointAt(label).Frames(1).Do([&] { EXPECT_EQ(root.hover, button); });
        script.Press().Do([&] { pressFrame = log.frame + 1; }).Frames(1);
        script.Do([&] {
            EXPECT_EQ(log.entries, std::vector<std::string>{"push@" + std::to_string(pressFrame)});
        });
        script.Frames(3).Release().Frames(1).Do([&] {
            ASSERT_EQ(log.Count("release"), 1);
            EXPECT_EQ(log.Count("repeat"), 0) << "released before the auto-repeat delay";
            EXPECT_EQ(log.entries.back(), "release@" + std::to_string(log.frame)) << "the first frame after";
            log.entries.clear();
        });
        // Held past the delay: repeats; the release comes once.
        script.Press().Frames(27).Release().Frames(2).Do([&] {
            EXPECT_EQ(log.Count("push"), 1);
            EXPECT_EQ(log.Count("repeat"), 2) << "after 20 frames, then every 5";
            EXPECT_EQ(log.Count("release"), 1);
            log.entries.clear();
        });
        // Pressed, then the pointer leaves while the button is still down.
        script.Press().Frames(3).PointAt(0.6f, 0.6f).Frames(1).Do([&] {
            EXPECT_EQ(log.Count("release"), 1) << "released once the Button no longer gets the held button";
        });
        script.Release().Frames(2).Do([&] { EXPECT_EQ(log.Count("release"), 1); });
    });
}

TEST_F(Controls, EnterPushesAndRepeatsOnlyTheFocusedButtonAndOtherInputRunsTheBase)
{
    Button* button = nullptr;
    FallbackButton* fallback = nullptr;
    script.Run([&](RootWindow& root) {
        CountFrames(root);
        button = PlaceAt(&root, Qel::MakeCounted<Button>(), -0.2f, -0.1f, 0.2f, 0.1f);
        fallback = PlaceAt(&root, Qel::MakeCounted<FallbackButton>(), 0.2f, -0.1f, 0.2f, 0.1f);
        log.Listen(*button);
        script.KeyDown(kEnter).Frames(2).KeyUp(kEnter).Frames(2).Do([&] {
            EXPECT_TRUE(log.entries.empty()) << "not focused";
        });
        // Button 1 gives the base handling (focus) and nothing else.
        script.PointAt(button).Press(1).Frames(1).Release(1).Frames(2).Do([&] {
            EXPECT_EQ(root.focus, button);
            EXPECT_TRUE(log.entries.empty());
        });
        script.Key('A').Frames(2).Do([&] { EXPECT_TRUE(log.entries.empty()); });
        script.KeyDown(kEnter).Frames(1).Do([&] { EXPECT_EQ(log.Count("push"), 1); });
        script.Frames(56).Do([&] {
            EXPECT_GE(log.Count("repeat"), 1);
            EXPECT_EQ(log.Count("release"), 0);
        });
        script.KeyUp(kEnter).Frames(1).Do([&] { EXPECT_EQ(log.Count("release"), 1) << "the frame Enter went up"; });
        // No listener handles the push: the fallback runs.
        script.PointAt(fallback).Click().Frames(2).Do([&] { EXPECT_EQ(fallback->pushes, 1); });
    });
}

TEST_F(Controls, DisabledButtonGetsNoInput)
{
    Button* button = nullptr;
    script.Run([&](RootWindow& root) {
        button = PlaceAt(&root, Qel::MakeCounted<Button>(), -0.2f, -0.1f, 0.2f, 0.1f);
        log.Listen(*button);
        button->SetDisabled(true);
        script.PointAt(button).Click().Frames(3).Do([&] {
            EXPECT_TRUE(log.entries.empty());
            EXPECT_EQ(button->GetFaceColour(), Button::kDisabledColour);
        });
    });
}

// One channel per frame of 16 ms moves by 16 × 4096 / 1000 = 65.
TEST_F(Controls, ColoursFadeSixtyFivePerFrameAndStartAtTheTarget)
{
    Button* button = nullptr;
    Button* hidden = nullptr;
    Check* check = nullptr;
    std::vector<uint32_t> alphas, hiddenAlphas, checkAlphas;
    bool reveal = false;
    struct Revealer {
        Button** b;
        bool* on;
        void Post(IWindow*)
        {
            if (*on)
                (*b)->Reveal();
        }
    } revealer{&hidden, &reveal};
    struct Sampler {
        std::vector<uint32_t>* out;
        std::vector<uint32_t>* hiddenOut;
        std::vector<uint32_t>* checkOut;
        Button** b;
        Button** h;
        Check** c;
        void Done(IWindow*)
        {
            out->push_back((*b)->GetFaceColour() >> 24);
            hiddenOut->push_back((*h)->GetFaceColour() >> 24);
            checkOut->push_back((*c)->GetCheckColour() >> 24);
        }
    } sampler{&alphas, &hiddenAlphas, &checkAlphas, &button, &hidden, &check};
    script.Run([&](RootWindow& root) {
        button = PlaceAt(&root, Qel::MakeCounted<Button>(), -0.4f, -0.1f, 0.2f, 0.1f);
        // Clear of the pointer, which starts in the middle of the centre pixel.
        hidden = PlaceAt(&root, Qel::MakeCounted<Button>(uint8_t(Button::kHiddenUntilRevealed), uint8_t(3)), 0.02f, -0.12f,
                       0.2f, 0.1f);
        check = PlaceAt(&root, Qel::MakeCounted<Check>(), 0.3f, -0.1f, 0.2f, 0.1f);
        hidden->events.postUpdate.Connect(&revealer, &Revealer::Post);
        // Sampled at the start of each frame's update pass: the colours of the frame before.
        root.events.update.Connect(&sampler, &Sampler::Done);
        script.Frames(3).Do([&] {
            EXPECT_EQ(button->GetFaceColour(), 0xFFFFFFFFu) << "the target at once";
            EXPECT_EQ(hidden->GetFaceColour() >> 24, 0u);
            button->SetDisabled(true);
            check->SetDisabled(true);
        });
        script.Frames(1).Do([&] {
            alphas.clear();
            hiddenAlphas.clear();
            checkAlphas.clear();
        });
        script.Frames(3).Do([&] {
            ASSERT_GE(alphas.size(), 3u);
            EXPECT_EQ(alphas[0], 0xFFu - 65);
            EXPECT_EQ(alphas[1], 0x80u) << "lands on the target when closer than a step";
            EXPECT_EQ(checkAlphas[0], 0xFFu - 65);
            EXPECT_EQ(checkAlphas[1], 0x80u);
            for (uint32_t a : hiddenAlphas)
                EXPECT_EQ(a, 0u) << "hidden in every frame without reveal";
            reveal = true;
        });
        script.Frames(1).Do([&] { hiddenAlphas.clear(); });
        script.Frames(6).Do([&] {
            ASSERT_GE(hiddenAlphas.size(), 5u);
            EXPECT_EQ(hiddenAlphas[0], 65u);
            EXPECT_EQ(hiddenAlphas[1], 130u);
            EXPECT_EQ(hiddenAlphas[2], 195u);
            EXPECT_EQ(hiddenAlphas[3], 255u);
        });
        // Attached while disabled: the first frame shows the disabled colour, no fade.
        script.Do([&] {
            ButtonPtr late = Qel::MakeCounted<Button>();
            late->SetDisabled(true);
            button = PlaceAt(&root, late, -0.4f, 0.3f, 0.2f, 0.1f);
        });
        script.Frames(1).Do([&] { alphas.clear(); });
        script.Frames(1).Do([&] {
            ASSERT_FALSE(alphas.empty());
            EXPECT_EQ(alphas[0], 0x80u);
        });
    });
}

// --- Check ------------------------------------------------------------------------------------------

struct ChangeLog {
    std::vector<bool> states;
    bool On(Check&, bool checked)
    {
        states.push_back(checked);
        return true;
    }
};

TEST_F(Controls, CheckTogglesOncePerPressAndTheApplicationSetsSilently)
{
    Check* check = nullptr;
    ChangeLog changes;
    script.Run([&](RootWindow& root) {
        check = PlaceAt(&root, Qel::MakeCounted<Check>(), -0.2f, -0.1f, 0.3f, 0.1f);
        check->GetLabel()->SetText(u"Snap");
        check->changeEvent.Connect(&changes, &ChangeLog::On);
        script.PointAt(check).Press().Frames(5).Release().Frames(2).Do([&] {
            EXPECT_EQ(changes.states, std::vector<bool>{true});
            EXPECT_TRUE(check->IsChecked());
        });
        script.Press(1).Frames(1).Release(1).Frames(1).Do([&] {
            EXPECT_EQ(changes.states.size(), 1u) << "button 1 only focuses";
            EXPECT_EQ(root.focus, check);
        });
        script.Click().Frames(1).Key(kEnter).Frames(2).Do([&] {
            EXPECT_EQ(changes.states, (std::vector<bool>{true, false, true}));
            check->SetChecked(false);
        });
        script.Frames(2).Do([&] {
            EXPECT_EQ(changes.states.size(), 3u) << "no event for the application's change";
            EXPECT_FALSE(check->IsChecked());
        });
    });
}

TEST_F(Controls, CheckCloneHasOneBoxAndOneLabel)
{
    TestSupport::TestFontConfig fonts{{TestSupport::GothicFontFile()}};
    CheckPtr check = Qel::MakeCounted<Check>();
    check->GetLabel()->SetText(u"Mirror");
    check->SetChecked(true);
    for (const WindowPtr& copy : {check->CloneTree(), check->CloneSelf()}) {
        Check* c = WindowCast<Check>(copy.Get());
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->ChildCount(), 2u);
        EXPECT_NE(WindowCast<CheckBox>(c->ChildAt(0)), nullptr);
        Label* label = WindowCast<Label>(c->ChildAt(1));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(c->GetLabel(), label);
        EXPECT_TRUE(label->GetText().Equals(u"Mirror"));
        EXPECT_TRUE(c->IsChecked());
    }
}

// --- Text -------------------------------------------------------------------------------------------

struct TextControl : Controls {
    void SetUp() override { Zorbel::GlyphCache::Global().Configure(TestSupport::TableSettings(fonts)); }
    void TearDown() override
    {
        Zorbel::GlyphCache::Global().Stop();
        Zorbel::GlyphCache::Global().Configure(Zorbel::GlyphCacheSettings{});
    }
    static uint32_t SlotReferences()
    {
        uint32_t n = 0;
        Zorbel::GlyphCache& cache = Zorbel::GlyphCache::Global();
        for (uint32_t p = 0; p < cache.PageCount(); ++p)
            for (const Zorbel::GlyphSlot& slot : cache.Page(p)->slots)
                n += slot.references;
        return n;
    }
    TestSupport::TestFontConfig fonts{{TestSupport::GothicFontFile()}};
};

TEST_F(TextControl, FitSizesHoldBeforeAndAfterTheGlyphs)
{
    struct Case {
        const char16_t* text;
        float width, height;
    };
    const Case cases[] = {{u"", 0, 0}, {u"ab", 0.024f, 0.024f}, {u"a\nb", 0.012f, 0.048f}, {u"字x", 0.036f, 0.024f}};
    std::vector<TextPtr> texts;
    script.Run([&](RootWindow& root) {
        float y = 0.3f;
        for (const Case& c : cases) {
            TextPtr t = Qel::MakeCounted<Label>(c.text);
            t->SetPositionSpec(0, {Unit::kAt, -0.5f});
            t->SetPositionSpec(1, {Unit::kAt, y -= 0.1f});
            EXPECT_NEAR(t->GetFitSize(0), c.width, 1e-6);
            EXPECT_NEAR(t->GetFitSize(1), c.height, 1e-6);
            root.InsertChild(kAppend, t);
            texts.push_back(t);
        }
        script.Frames(2);
    });
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(texts[i]->IsLaidOut()) << i;
        EXPECT_NEAR(texts[i]->GetFitSize(0), cases[i].width, 1e-6) << i;
        EXPECT_NEAR(texts[i]->GetFitSize(1), cases[i].height, 1e-6) << i;
        EXPECT_FALSE(texts[i]->HasState(State::kReceivesPointer));
    }
}

TEST_F(TextControl, SameLabelKeepsTheGlyphsAndHiddenOrScrolledOutGivesThemBack)
{
    Label* text = nullptr;
    Div* scroller = nullptr;
    Label* far = nullptr;
    script.Run([&](RootWindow& root) {
        text = PlaceAt(&root, Qel::MakeCounted<Label>(u"Depth"), -0.5f, 0.2f, 0.3f, 0.05f);
        script.Frames(2).Do([&] {
            ASSERT_TRUE(text->IsLaidOut());
            EXPECT_GT(SlotReferences(), 0u);
            root.Layout();
            text->SetText(u"Depth");
            EXPECT_FALSE(root.IsRelayoutRequested()) << "the same label again";
            EXPECT_TRUE(text->IsLaidOut());
            text->SetVisible(false);
        });
        script.Frames(1).Do([&] {
            EXPECT_FALSE(text->IsLaidOut());
            EXPECT_EQ(text->GetLayout()->records.Count(), 0u);
            EXPECT_EQ(SlotReferences(), 0u) << "glyph references given back";
            text->SetVisible(true);
        });
        script.Frames(1).Do([&] {
            EXPECT_TRUE(text->IsLaidOut());
            EXPECT_GT(SlotReferences(), 0u);
            text->SetText(u"Relief");
            EXPECT_FALSE(text->IsLaidOut());
        });
        // A label below a scrolling Div's viewport holds no glyphs until scrolled to.
        script.Do([&] {
            scroller = PlaceAt(&root, Qel::MakeCounted<Div>(Div::kVerticalScroll), 0.0f, -0.4f, 0.4f, 0.2f);
            for (int i = 0; i < 12; ++i) {
                TextPtr row = Qel::MakeCounted<Label>(i == 11 ? u"last" : u"row");
                row->SetStyleBits(Style::kRowBreak, true);
                if (i == 11)
                    far = row.Get();
                scroller->AddChild(kAppend, row);
            }
        });
        script.Frames(2).Do([&] {
            EXPECT_FALSE(far->IsLaidOut());
            scroller->GetVerticalBar()->SetValue(1000.0f);
        });
        script.Frames(2).Do([&] { EXPECT_TRUE(far->IsLaidOut()); });
    });
}

// --- Div ----------------------------------------------------------------------------------------------

TEST_F(Controls, PlainDivIsNeverHitAndPadsByTheFrame)
{
    script.Run([&](RootWindow& root) {
        Div* div = PlaceAt(&root, Qel::MakeCounted<Div>(0u), -0.2f, -0.2f, 0.4f, 0.4f);
        EXPECT_EQ(div->ChildCount(), 0u);
        EXPECT_EQ(div->GetClientWindow(), div);
        EXPECT_FALSE(div->HasStyle(Style::kDrawsItself));
        EXPECT_FLOAT_EQ(div->GetPadding(0), 0.003f);
        EXPECT_FLOAT_EQ(div->GetSpacing(1), 0.003f);
        div->SetLookFlags(Div::kFrame);
        for (uint32_t side = 0; side < 4; ++side)
            EXPECT_FLOAT_EQ(div->GetPadding(side), 0.0042f);
        div->SetStyleBits(Style::kDrawsItself, true);
        script.Frames(2).Do([&] { EXPECT_EQ(root.HitTest(0.0f, 0.0f), nullptr); });
    });
}

TEST_F(Controls, ScrollingDivSetsTheBarFromContentAndKeepsTheTopAnchored)
{
    Div* div = nullptr;
    std::vector<IWindow*> rows;
    const auto addRows = [&](int n) {
        for (int i = 0; i < n; ++i) {
            WindowPtr row = Qel::MakeCounted<Button>();
            row->SetStyleBits(Style::kRowBreak, true);
            div->AddChild(kAppend, row);
            rows.push_back(row.Get());
        }
    };
    script.Run([&](RootWindow& root) {
        div = PlaceAt(&root, Qel::MakeCounted<Div>(Div::kVerticalScroll), -0.2f, -0.3f, 0.4f, 0.3f);
        addRows(2);
        script.Frames(2).Do([&] {
            ASSERT_NE(div->GetContent(), nullptr);
            EXPECT_EQ(rows[0]->GetParent(), div->GetContent());
            const float vh = div->GetViewport()->GetSize(1);
            const ScrollBar::Range& r = div->GetVerticalBar()->GetRange();
            EXPECT_FLOAT_EQ(r.maximum, vh) << "smaller content: the viewport's height";
            EXPECT_FLOAT_EQ(r.page, vh);
            EXPECT_FLOAT_EQ(r.step, 0.033f);
            addRows(14);
        });
        script.Frames(2).Do([&] {
            Div* content = div->GetContent();
            Div* viewport = div->GetViewport();
            const ScrollBar::Range& r = div->GetVerticalBar()->GetRange();
            EXPECT_FLOAT_EQ(r.maximum, content->GetSize(1));
            EXPECT_FLOAT_EQ(r.page, viewport->GetSize(1));
            EXPECT_GT(content->GetSize(1), viewport->GetSize(1));
            EXPECT_NEAR(content->GetPosition(1) + content->GetSize(1), viewport->GetPosition(1) + viewport->GetSize(1),
                        1e-5)
                << "value 0: the tops meet after the content grew";
            // A copy finds its parts again.
            WindowPtr copy = div->CloneTree();
            Div* d = WindowCast<Div>(copy.Get());
            ASSERT_NE(d, nullptr);
            IWindow* client = d->GetClientWindow();
            EXPECT_NE(client, d);
            EXPECT_EQ(client, d->GetContent());
            EXPECT_NE(d->GetVerticalBar(), nullptr);
            EXPECT_EQ(d->GetViewport()->ChildAt(0), d->GetContent());
        });
    });
}

// --- Scroll bar ----------------------------------------------------------------------------------

struct ValueLog {
    std::vector<float> values;
    bool On(IWindow*, float v)
    {
        values.push_back(v);
        return true;
    }
};

ScrollBar::Range MakeRange(float minimum, float maximum, float value, float page, float step)
{
    return {31, minimum, maximum, value, page, step};
}

TEST(ScrollBarRules, ExamplesAsOneTable)
{
    struct Case {
        const char* name;
        ScrollBar::Range range;
        // 0 back arrow, 1 forward arrow, 2 back track, 3 forward track, 4 SetValue(arg),
        // 5 SetRange with a smaller maximum, 6 SetRange with the same bounds.
        int action;
        float expected;
        size_t fires;
        float arg = 0;
    };
    const Case cases[] = {
        {"forward from 0.3 rounds up to the grid", MakeRange(0, 10, 0.3f, 2, 0.5f), 1, 1.0f, 1},
        {"back from 0.3 goes to the minimum", MakeRange(0, 10, 0.3f, 2, 0.5f), 0, 0.0f, 1},
        {"forward from 7.9 stops at maximum - page", MakeRange(0, 10, 7.9f, 2, 0.5f), 1, 8.0f, 1},
        {"page 1 over 0..1: disabled, arrows do nothing", MakeRange(0, 1, 0, 1, 1), 1, 0.0f, 0},
        {"a track press pages", MakeRange(0, 10, 0, 2, 0.5f), 3, 2.0f, 1},
        {"forward from a grid point moves one step", MakeRange(0, 10, 1.5f, 2, 0.5f), 1, 2.0f, 1},
        {"a track press with page 0 does nothing", MakeRange(0, 10, 1, 0, 0.5f), 3, 1.0f, 0},
        {"a track press with step 0 does nothing", MakeRange(0, 10, 1, 2, 0), 2, 1.0f, 0},
        {"SetValue fires even when nothing changed", MakeRange(0, 10, 3, 2, 0.5f), 4, 3.0f, 1, 3.0f},
        {"SetValue clamps", MakeRange(0, 10, 3, 2, 0.5f), 4, 8.0f, 1, 50.0f},
        {"a smaller maximum pulls the value back and fires", MakeRange(0, 10, 7, 2, 0.5f), 5, 4.0f, 1},
        {"the same bounds fire nothing", MakeRange(0, 10, 7, 2, 0.5f), 6, 7.0f, 0},
    };
    for (const Case& c : cases) {
        ScrollBarPtr bar = Qel::MakeCounted<ScrollBar>(ScrollBar::kVertical, 3u);
        bar->SetRange(c.range);
        ValueLog log;
        bar->valueEvent.Connect(&log, &ValueLog::On);
        switch (c.action) {
        case 0: bar->GetArrow(0)->pushEvent.Fire(*bar->GetArrow(0)); break;
        case 1: bar->GetArrow(1)->pushEvent.Fire(*bar->GetArrow(1)); break;
        case 2: bar->GetTrack(0)->events.buttonPressed.Fire(bar->GetTrack(0), 0); break;
        case 3: bar->GetTrack(1)->events.buttonPressed.Fire(bar->GetTrack(1), 0); break;
        case 4: bar->SetValue(c.arg); break;
        case 5: bar->SetRange({ScrollBar::Range::kMaximum, 0, 6, 0, 0, 0}); break;
        case 6: bar->SetRange({27, 0, 10, 0, 2, 0.5f}); break;
        }
        EXPECT_FLOAT_EQ(bar->GetValue(), c.expected) << c.name;
        EXPECT_EQ(log.values.size(), c.fires) << c.name;
        if (!log.values.empty()) {
            EXPECT_FLOAT_EQ(log.values.back(), c.expected) << c.name;
        }
    }
    // Another pointer button on a track is ignored.
    ScrollBarPtr bar = Qel::MakeCounted<ScrollBar>(ScrollBar::kVertical, 3u);
    bar->SetRange(MakeRange(0, 10, 0, 2, 0.5f));
    bar->GetTrack(1)->events.buttonPressed.Fire(bar->GetTrack(1), 1);
    EXPECT_EQ(bar->GetValue(), 0.0f);
}

TEST(ScrollBarRules, ThumbShareAndDisabling)
{
    ScrollBarPtr bar = Qel::MakeCounted<ScrollBar>(ScrollBar::kVertical, 3u);
    bar->SetRange(MakeRange(0, 100, 0, 1, 1));
    EXPECT_FLOAT_EQ(bar->GetThumb()->GetSizeSpec(1).value, 21.0f / 120.0f);
    EXPECT_FLOAT_EQ(bar->GetTrack(1)->GetSizeSpec(1).value, 1.0f - 21.0f / 120.0f);
    EXPECT_FALSE(bar->HasStyle(Style::kDisabled));
    EXPECT_TRUE(bar->GetThumb()->HasStyle(Style::kVisible));
    bar->SetRange(MakeRange(0, 10, 0, 10, 1));
    EXPECT_TRUE(bar->HasStyle(Style::kDisabled)) << "the page covers the range";
    EXPECT_FALSE(bar->GetThumb()->HasStyle(Style::kVisible));
    EXPECT_FLOAT_EQ(ScrollBar::Snap(MakeRange(0, 10, 0, 2, 0.5f), 4.3f, 0.0f), 4.0f) << "delta 0 rounds down";
}

TEST_F(Controls, WheelStepsTwiceWhateverTheDeltaAndPageKeysNeedTheOwnersFocus)
{
    Div* div = nullptr;
    ScrollBar* keyed = nullptr;
    Button* owner = nullptr;
    script.Run([&](RootWindow& root) {
        div = PlaceAt(&root, Qel::MakeCounted<Div>(Div::kVerticalScroll), -0.6f, -0.3f, 0.4f, 0.3f);
        for (int i = 0; i < 30; ++i) {
            WindowPtr row = Qel::MakeCounted<Button>();
            row->SetStyleBits(Style::kRowBreak, true);
            div->AddChild(kAppend, row);
        }
        owner = PlaceAt(&root, Qel::MakeCounted<Button>(), 0.2f, 0.2f, 0.2f, 0.1f);
        keyed = PlaceAt(&root, Qel::MakeCounted<ScrollBar>(ScrollBar::kVertical, 7u), 0.5f, -0.3f, 0.024f, 0.4f);
        keyed->SetScrollOwner(owner);
        keyed->SetRange(MakeRange(0, 10, 0, 2, 0.5f));
        script.PointAt(div->GetViewport()).Wheel(-1).Frames(1).Do([&] {
            EXPECT_NEAR(div->GetVerticalBar()->GetValue(), 0.066f, 1e-6);
        });
        script.Wheel(-3).Frames(1).Do([&] { EXPECT_NEAR(div->GetVerticalBar()->GetValue(), 0.132f, 1e-6); });
        script.Wheel(2).Frames(1).Do([&] { EXPECT_NEAR(div->GetVerticalBar()->GetValue(), 0.066f, 1e-6); });
        script.PointAt(0.9f, 0.9f).Wheel(-1).Frames(1).Do([&] {
            EXPECT_NEAR(div->GetVerticalBar()->GetValue(), 0.066f, 1e-6) << "not over the owner";
        });
        script.Key(Zorbel::Keys::kPageDown).Frames(1).Do([&] { EXPECT_EQ(keyed->GetValue(), 0.0f); });
        script.Do([&] { root.focus = owner; });
        script.Key(Zorbel::Keys::kPageDown).Frames(1).Do([&] { EXPECT_EQ(keyed->GetValue(), 1.0f); });
        script.Key(Zorbel::Keys::kPageUp).Frames(1).Do([&] { EXPECT_EQ(keyed->GetValue(), 0.0f); });
    });
}

TEST_F(Controls, ArrowsShowOnlyWhileAPartOfTheBarIsHovered)
{
    ScrollBar* bar = nullptr;
    script.Run([&](RootWindow& root) {
        bar = PlaceAt(&root, Qel::MakeCounted<ScrollBar>(ScrollBar::kVertical, 3u), 0.3f, -0.3f, 0.024f, 0.5f);
        bar->SetRange(MakeRange(0, 10, 0, 2, 0.5f));
        script.PointAt(-0.5f, 0.0f).Frames(6).Do([&] { EXPECT_EQ(bar->GetArrow(0)->GetFaceColour() >> 24, 0u); });
        script.PointAt(bar->GetTrack(1)).Frames(6).Do([&] {
            EXPECT_GT(bar->GetArrow(0)->GetFaceColour() >> 24, 0u);
            EXPECT_GT(bar->GetArrow(1)->GetFaceColour() >> 24, 0u);
        });
        script.PointAt(-0.5f, 0.0f).Frames(6).Do([&] { EXPECT_EQ(bar->GetArrow(1)->GetFaceColour() >> 24, 0u); });
    });
}

TEST(ScrollBarDrag, ThumbStaysUnderThePointerAndReachesTheEnd)
{
    struct Case {
        float maximum, page;
    };
    for (const Case c : {Case{10, 2}, Case{100, 1}}) {
        InputScript script(DriverMode::Headless);
        ScrollBar* bar = nullptr;
        float grab = 0;
        script.Run([&](RootWindow& root) {
            bar = PlaceAt(&root, Qel::MakeCounted<ScrollBar>(ScrollBar::kVertical, 3u), 0.3f, -0.4f, 0.024f, 0.8f);
            bar->SetRange(MakeRange(0, c.maximum, 0, c.page, 0));
            script.PointAt(bar->GetThumb()).Press().Frames(1).Do([&] {
                ASSERT_EQ(root.capture, bar->GetThumb());
                grab = root.pointer[1] - bar->GetThumb()->GetPosition(1);
            });
            script.PointAt(0.31f, -0.1f).Frames(2).Do([&] {
                EXPECT_NEAR(root.pointer[1] - bar->GetThumb()->GetPosition(1), grab, 1e-3)
                    << "the thumb stays under the pointer, maximum " << c.maximum;
                EXPECT_GT(bar->GetValue(), 0.0f);
            });
            script.PointAt(0.31f, -0.9f).Frames(2).Do([&] {
                EXPECT_FLOAT_EQ(bar->GetValue(), c.maximum - c.page) << "the end of the track";
            });
            script.Release().Frames(2).Do([&] { EXPECT_EQ(root.capture, nullptr); });
        });
    }
}

} // namespace
