// The depth brush settings driven headless by the scripted input driver over a new project: what
// a new project shows, which groups each tool leaves attached and in which order, that every
// user change is one undo step of the record with the panel as sender (which the panel does not
// echo back into its fields), and that changes from elsewhere (undo) are shown again.
#include "support/ToolboxTesting.h"

#include "windows/shell/Localization.h"

#include <cmath>
#include <functional>
#include <thread>

namespace {

using namespace Ostrel::Projects;
using TestSupport::CaptionOf;
using TestSupport::Choose;
using TestSupport::Focus;
using TestSupport::InputScript;
using TestSupport::PressUndo;
using TestSupport::TextOf;
using TestSupport::TitleOf;
using Zorbel::Windows::IWindow;

using Brush = Ostrel::Windows::ToolboxWindow::_2DFootageToolbox::DepthBrush;

constexpr uint8_t kBackspace = 8, kUp = 38, kDown = 40;

struct DepthBrushPanel : TestSupport::ToolboxTest {
    // The panel's groups by title, in their order.
    std::vector<std::string> Groups() const
    {
        std::vector<std::string> titles;
        for (uint32_t i = 0; i < Brush()->ChildCount(); ++i)
            titles.push_back(TitleOf(static_cast<Zorbel::Windows::Controls::Area*>(Brush()->ChildAt(i))));
        return titles;
    }
    bool RuleShown() const { return Brush()->ruleCombo->GetParent() == Brush()->toolGroup->GetClientWindow(); }

    // Every notice of the depth tool record, where it ran and with which sender.
    TestSupport::NoticeLog notices;
    void ListenToRecord()
    {
        tools->PropertyChanged.Connect(&notices, &TestSupport::NoticeLog::OnChanged<_2DFootageToolbox>);
    }
    void ExpectNotices(const std::vector<const void*>& senders)
    {
        ASSERT_EQ(notices.entries.size(), senders.size());
        for (size_t i = 0; i < senders.size(); ++i) {
            EXPECT_EQ(notices.entries[i].sender, senders[i]) << "notice " << i;
            EXPECT_EQ(notices.entries[i].thread, std::this_thread::get_id()) << "notice " << i;
        }
    }
};

TEST_F(DepthBrushPanel, ANewProjectShowsThePenWithItsDefaults)
{
    Run([&] {
        script.Do([&] {
            DepthBrush* brush = Brush();
            EXPECT_EQ(CaptionOf(brush->toolCombo.Get()), "Pen");
            EXPECT_EQ(CaptionOf(brush->ruleCombo.Get()), "List");
            EXPECT_FALSE(RuleShown());
            EXPECT_EQ(TextOf(brush->sizeEdit.Get()), "32");
            EXPECT_TRUE(brush->sizePowCheck->IsChecked());
            EXPECT_EQ(brush->sizeEdit->GetField()->integerFilter.isPow2, 1);
            // The toolkit prints the shortest form, cut to the field's three decimals.
            EXPECT_EQ(TextOf(brush->powerEdit.Get()), "128.0");
            EXPECT_EQ(brush->powerEdit->GetField()->floatFilter.decimals, 3u);
            EXPECT_TRUE(brush->powerDoubleCheck->IsChecked());
            EXPECT_EQ(brush->powerEdit->GetField()->floatFilter.isDoubling, 1);
            EXPECT_EQ(TextOf(brush->valueEdit.Get()), "0.0");
            EXPECT_EQ(Groups(), (std::vector<std::string>{"Tool", "Size", "Power"}));
            EXPECT_EQ(brush->valueGroup->GetParent(), nullptr) << "\"Value\" is hidden";
            EXPECT_EQ(TitleOf(brush->valueGroup.Get()), "Value");
            EXPECT_EQ(TestSupport::Narrow(brush->sizePowCheck->GetLabel()->GetText()), "Fix pow 2");
            EXPECT_EQ(TestSupport::Narrow(brush->powerDoubleCheck->GetLabel()->GetText()), "Fix doubled");
            EXPECT_EQ(brush->sizeEdit->GetFlags(), 0x10u);
            EXPECT_EQ(brush->powerEdit->GetFlags(), 0x20u);
            EXPECT_EQ(brush->valueEdit->GetFlags(), 0x20u);
            EXPECT_EQ(History().GetUndoCount(), 0u) << "showing the record records nothing";
        });
    });
}

// --- Which groups each tool leaves --------------------------------------------------------------

struct VisibilityCase {
    const char* name;
    std::vector<uint32_t> tools; // chosen one after the other
    std::vector<std::string> groups;
    bool ruleShown;
};

const VisibilityCase kVisibilityCases[] = {
    {"Pen", {kDepthBrushEraser, kDepthBrushPen}, {"Tool", "Size", "Power"}, false},
    {"Eraser", {kDepthBrushEraser}, {"Tool", "Size"}, false},
    {"Spoit", {kDepthBrushSpoit}, {"Tool", "Size", "Value"}, false},
    {"Setter", {kDepthBrushSetter}, {"Tool", "Size", "Value"}, false},
    {"VertexAddAfterPen", {kDepthBrushVertexAdd}, {"Tool", "Size", "Power"}, true},
    {"VertexMoveAfterVertexAdd", {kDepthBrushVertexAdd, kDepthBrushVertexMove}, {"Tool", "Size", "Power"}, false},
    {"VertexAddAfterSetter", {kDepthBrushSetter, kDepthBrushVertexAdd}, {"Tool", "Size", "Value"}, true},
    {"VertexMoveAfterEraser", {kDepthBrushEraser, kDepthBrushVertexMove}, {"Tool", "Size"}, false},
    {"PenAgainAfterSpoit", {kDepthBrushSpoit, kDepthBrushVertexAdd, kDepthBrushPen}, {"Tool", "Size", "Power"}, false},
};

void PrintTo(const VisibilityCase& c, std::ostream* os) { *os << c.name; }

struct ToolGroups : DepthBrushPanel, testing::WithParamInterface<VisibilityCase> {};

TEST_P(ToolGroups, EachChoiceIsOneStepAndLeavesTheGroupsOfTheTable)
{
    const VisibilityCase& c = GetParam();
    Run([&] {
        for (uint32_t tool : c.tools)
            Choose(script, Brush()->toolCombo.Get(), tool);
        script.Do([&] {
            EXPECT_EQ(tools->GetProperty().depthBrushOperation, c.tools.back());
            EXPECT_EQ(History().GetUndoCount(), c.tools.size());
            EXPECT_EQ(CaptionOf(Brush()->toolCombo.Get()),
                      TestSupport::Narrow(Ostrel::Localization::GetDepthBrushOperationText(
                                              static_cast<DepthBrushOperation>(c.tools.back()))
                                              .AsConstString()));
            EXPECT_EQ(Groups(), c.groups);
            EXPECT_EQ(RuleShown(), c.ruleShown);
            if (c.ruleShown) {
                EXPECT_EQ(Brush()->toolGroup->GetClientWindow()->IndexOfChild(Brush()->ruleCombo.Get()), 1)
                    << "right after the tool combo";
            }
        });
    });
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolGroups, testing::ValuesIn(kVisibilityCases),
                         [](const testing::TestParamInfo<VisibilityCase>& info) { return std::string(info.param.name); });

TEST_F(DepthBrushPanel, TheRuleChoiceIsOneStep)
{
    Run([&] {
        Choose(script, Brush()->toolCombo.Get(), kDepthBrushVertexAdd);
        Choose(script, Brush()->ruleCombo.Get(), kVertexAddFan);
        script.Do([&] {
            EXPECT_EQ(tools->GetProperty().vertexAddRule, uint32_t(kVertexAddFan));
            EXPECT_EQ(CaptionOf(Brush()->ruleCombo.Get()), "Fan");
            EXPECT_EQ(History().GetUndoCount(), 2u);
        });
    });
}

TEST_F(DepthBrushPanel, UndoingAToolChangeBringsItsGroupsBack)
{
    ListenToRecord();
    Run([&] {
        Choose(script, Brush()->toolCombo.Get(), kDepthBrushSpoit);
        script.Do([&] {
            EXPECT_EQ(Groups(), (std::vector<std::string>{"Tool", "Size", "Value"}));
            ASSERT_TRUE(PressUndo(History()));
        });
        script.Frames(1).Do([&] {
            EXPECT_EQ(tools->GetProperty().depthBrushOperation, uint32_t(kDepthBrushPen));
            EXPECT_EQ(CaptionOf(Brush()->toolCombo.Get()), "Pen");
            EXPECT_EQ(Groups(), (std::vector<std::string>{"Tool", "Size", "Power"}));
        });
    });
    ExpectNotices({Brush(), nullptr});
}

// --- The size, power and value fields -------------------------------------------------------------

TEST_F(DepthBrushPanel, FixPow2TurnedOnAt100StoresTheRaisedSizeInOneStep)
{
    ListenToRecord();
    Run([&] {
        script.Do([&] {
            _2DFootageToolboxProperty record = tools->GetProperty();
            record.size = 100;
            record.isSizePow = false;
            tools->SetProperty(record, nullptr);
        });
        script.Frames(1).Do([&] {
            EXPECT_EQ(TextOf(Brush()->sizeEdit.Get()), "100") << "a change from elsewhere is shown";
            EXPECT_FALSE(Brush()->sizePowCheck->IsChecked());
        });
        script.PointAt(Brush()->sizePowCheck.Get()).Click().Frames(2).Do([&] {
            EXPECT_EQ(TextOf(Brush()->sizeEdit.Get()), "128");
            EXPECT_EQ(tools->GetProperty().size, 128u);
            EXPECT_TRUE(tools->GetProperty().isSizePow);
            EXPECT_EQ(History().GetUndoCount(), 2u) << "the code's change and the check's";
            ASSERT_TRUE(PressUndo(History()));
        });
        script.Frames(1).Do([&] {
            EXPECT_EQ(tools->GetProperty().size, 100u);
            EXPECT_EQ(TextOf(Brush()->sizeEdit.Get()), "100") << "the unlocked size is shown as stored";
            EXPECT_FALSE(Brush()->sizePowCheck->IsChecked());
            EXPECT_EQ(Brush()->sizeEdit->GetField()->integerFilter.isPow2, 0);
        });
    });
    ExpectNotices({nullptr, Brush(), nullptr});
}

// Each key that changes a field's text is one change of the record, and the panel leaves the
// text as the user typed it (a refresh would print the value again, cut to three decimals).
struct KeyCase {
    const char* name;
    uint32_t tool; // chosen first, so that the field's group shows
    Zorbel::Windows::Controls::EditPtr Brush::*field;
    std::vector<uint8_t> keys;
    std::vector<std::string> texts; // after each key
    std::function<double(const _2DFootageToolboxProperty&)> stored;
    std::vector<double> values; // stored after each key
};

double StoredSize(const _2DFootageToolboxProperty& r) { return double(r.size); }
double StoredPower(const _2DFootageToolboxProperty& r) { return r.power; }
double StoredValue(const _2DFootageToolboxProperty& r) { return r.value; }

const KeyCase kKeyCases[] = {
    {"SizeUpAndDownStepPowersOfTwo", kDepthBrushPen, &Brush::sizeEdit, {kUp, kUp, kDown}, {"64", "128", "64"},
     StoredSize, {64, 128, 64}},
    // The field never stays empty: the filter falls back to the range's lower end.
    {"SizeErasedFallsToItsMinimum", kDepthBrushPen, &Brush::sizeEdit, {kBackspace, kBackspace}, {"3", "1"},
     StoredSize, {3, 1}},
    {"PowerUpAndDownDoubleAndHalve", kDepthBrushPen, &Brush::powerEdit, {kUp, kDown, kDown},
     {"256.0", "128.0", "64.0"}, StoredPower, {256, 128, 64}},
    // A refresh would print the value again without the trailing zero.
    {"PowerTypedDigitsStayAsTyped", kDepthBrushPen, &Brush::powerEdit, {'1', '0'}, {"128.01", "128.010"},
     StoredPower, {128.01, 128.01}},
    {"ValueTypedAndErased", kDepthBrushSetter, &Brush::valueEdit, {'7', kBackspace, kBackspace},
     {"0.07", "0.0", "0."}, StoredValue, {0.07, 0.0, 0.0}},
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

struct FieldKeys : DepthBrushPanel, testing::WithParamInterface<KeyCase> {};

TEST_P(FieldKeys, EachKeyIsOneStepAndTheTextStaysAsTheUserLeftIt)
{
    const KeyCase& c = GetParam();
    const uint32_t before = c.tool == kDepthBrushPen ? 0u : 1u;
    Run([&] {
        if (before)
            Choose(script, Brush()->toolCombo.Get(), c.tool);
        script.Do([&] { ListenToRecord(); });
        Zorbel::Windows::Controls::Edit* field = (Brush()->*c.field).Get();
        Focus(script, field);
        for (size_t i = 0; i < c.keys.size(); ++i) {
            const uint8_t key = c.keys[i];
            if (key >= '0' && key <= '9')
                script.Type(std::string(1, char(key)));
            else
                script.Key(key);
            script.Frames(1).Do([&, i, field] {
                EXPECT_EQ(TextOf(field), c.texts[i]) << "after key " << i;
                EXPECT_NEAR(c.stored(tools->GetProperty()), c.values[i], 1e-9) << "after key " << i;
                EXPECT_EQ(History().GetUndoCount(), before + i + 1) << "after key " << i;
            });
        }
    });
    ExpectNotices(std::vector<const void*>(c.keys.size(), Brush()));
}

INSTANTIATE_TEST_SUITE_P(Keys, FieldKeys, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// A field reports every frame that had typed text, also when a key left the text as it was; such
// a key is no change of the record. The field's own report shows that the key arrived.
struct StillKeyCase {
    const char* name;
    Zorbel::Windows::Controls::EditPtr Brush::*field;
    std::function<void(InputScript&)> press;
    std::string text; // still shown
};

constexpr uint8_t kCtrl = 0xA2, kEnter = 13;

const StillKeyCase kStillKeyCases[] = {
    {"RefusedLetterInSize", &Brush::sizeEdit, [](InputScript& s) { s.Type("x"); }, "32"},
    {"RefusedLetterInPower", &Brush::powerEdit, [](InputScript& s) { s.Type("q"); }, "128.0"},
    {"EnterInPower", &Brush::powerEdit, [](InputScript& s) { s.Key(kEnter); }, "128.0"},
    {"CopyInSize", &Brush::sizeEdit, [](InputScript& s) { s.Chord({kCtrl}, 'C'); }, "32"},
    {"SelectAllInSize", &Brush::sizeEdit, [](InputScript& s) { s.Chord({kCtrl}, 'A'); }, "32"},
};

void PrintTo(const StillKeyCase& c, std::ostream* os) { *os << c.name; }

struct StillKeys : DepthBrushPanel, testing::WithParamInterface<StillKeyCase> {
    int reports = 0;
    bool Reported(Zorbel::Windows::Controls::Edit&, const Zorbel::Windows::Text&)
    {
        ++reports;
        return false;
    }
};

TEST_P(StillKeys, AKeyThatLeavesTheTextRecordsNothing)
{
    const StillKeyCase& c = GetParam();
    ListenToRecord();
    Run([&] {
        Zorbel::Windows::Controls::Edit* field = (Brush()->*c.field).Get();
        Focus(script, field);
        script.Do([&, field] { field->changedEvent.Connect(this, &StillKeys::Reported); });
        c.press(script);
        script.Frames(1).Do([&, field] {
            EXPECT_GE(reports, 1) << "the field reported the key";
            EXPECT_EQ(TextOf(field), c.text);
            EXPECT_EQ(History().GetUndoCount(), 0u);
        });
        // A digit afterwards is still one step.
        script.Type("1").Frames(1).Do([&] { EXPECT_EQ(History().GetUndoCount(), 1u); });
        script.Do([&, field] { field->changedEvent.DisconnectObject(this); });
    });
    ExpectNotices({Brush()});
}

INSTANTIATE_TEST_SUITE_P(Keys, StillKeys, testing::ValuesIn(kStillKeyCases),
                         [](const testing::TestParamInfo<StillKeyCase>& info) { return std::string(info.param.name); });

TEST_F(DepthBrushPanel, WithoutFixDoubledUpAndDownStepTheDigitAtTheCaret)
{
    ListenToRecord();
    Run([&] {
        script.PointAt(Brush()->powerDoubleCheck.Get()).Click().Frames(2).Do([&] {
            EXPECT_FALSE(tools->GetProperty().isPowerDouble);
            EXPECT_EQ(History().GetUndoCount(), 1u);
        });
        Focus(script, Brush()->powerEdit.Get());
        script.Key(kUp).Frames(1).Do([&] {
            EXPECT_NEAR(tools->GetProperty().power, 128.1, 1e-9) << "no doubling";
            EXPECT_EQ(TextOf(Brush()->powerEdit.Get()), "128.1");
        });
        script.Key(kDown).Key(kDown).Frames(1).Do([&] {
            EXPECT_NEAR(tools->GetProperty().power, 127.9, 1e-9) << "no halving";
            EXPECT_EQ(History().GetUndoCount(), 4u);
        });
        // Checked again, the steps double once more.
        script.PointAt(Brush()->powerDoubleCheck.Get()).Click().Frames(2);
        Focus(script, Brush()->powerEdit.Get());
        script.Key(kUp).Frames(1).Do([&] {
            EXPECT_TRUE(tools->GetProperty().isPowerDouble);
            EXPECT_NEAR(tools->GetProperty().power, 2 * 127.9, 1e-9);
        });
    });
    ASSERT_EQ(notices.entries.size(), 6u);
    for (const auto& entry : notices.entries) {
        EXPECT_EQ(entry.sender, Brush());
        EXPECT_EQ(entry.thread, std::this_thread::get_id());
    }
}

// A panel without a project's toolbox shows what it was built with and records nothing; the
// user's choice still reaches its combo.
TEST_F(DepthBrushPanel, WithoutAToolboxTheControlsOnlyShowTheUsersInput)
{
    Ptr<DepthBrush> orphan;
    script.Run([&](Zorbel::Windows::RootWindow& root) {
        orphan = Qel::MakeCounted<DepthBrush>(nullptr, Qel::IntrusivePtr<Project>());
        TestSupport::PlaceAt(&root, orphan, -0.9f, -0.5f, 0.8f, 1.2f);
        script.Frames(1);
        Choose(script, orphan->toolCombo.Get(), kDepthBrushSpoit);
        script.Do([&] {
            EXPECT_EQ(CaptionOf(orphan->toolCombo.Get()), "Spoit") << "the choice arrived";
            EXPECT_EQ(orphan->ChildCount(), 4u) << "nothing was shown or hidden";
            orphan->Refresh();
            EXPECT_EQ(CaptionOf(orphan->toolCombo.Get()), "Spoit");
        });
    });
    EXPECT_EQ(History().GetUndoCount(), 0u);
}

} // namespace
